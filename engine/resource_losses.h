// What the game asked of the resource pack and did not get: entries that
// could not be copied out, and models, pictures and sounds that would not
// load. Each name is kept once, with why; the game says them to the player
// once, and a loss after that goes to the sink the moment it happens.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

struct LostResource {
    std::string name;
    std::string why;
};

// Keeps the loss unless that name (in any case, as the pack finds names)
// is already kept; hands it to the sink
// when one is set.
void NoteLostResource(const char *name, const std::string &why);

// Every loss kept so far, in the order they happened.
const std::vector<LostResource> &LostResources();

// Where later losses go (null: only kept).
void SetLostResourceSink(void (*sink)(const LostResource &loss));

// Forgets every loss and the sink (a test's fresh start).
void ForgetLostResources();

// The words for why a file would not open, as the player meets it. What
// stands at the path when it is not a file: "a directory" or "a device,
// FIFO or socket"; empty for a file or nothing.
std::string NotAFileAt(const char *path);
// A failed open's error, with its number: "no such file (error 2)".
std::string OpenErrorWords(DWORD error);
// Why an entry of a pack whose directory was read is lost when the pack at
// `path` no longer opens (with `error`): it was removed or replaced.
std::string PackLostWords(const char *path, DWORD error);
