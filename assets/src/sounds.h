// The eight sound samples of the pack: mono 16-bit PCM WAV files.
#pragma once

#include <string>
#include <vector>

// Writes every sample into dir; the names written are appended. False on a
// write failure.
bool MakeSounds(const std::string &dir, std::vector<std::string> &written);
