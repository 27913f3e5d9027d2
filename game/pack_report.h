// What the player is told about the resource pack: that it gives the game
// nothing (no Windows directory, missing, unreadable, empty, damaged), what
// a damaged one lost of what the game asks for, and, once the match runs,
// each new cause of a loss as it happens. One line each, on stderr.
#pragma once

class ResourcePack;

// The pack's name in the Windows directory.
extern const char *const kPackFileName;

// Right after the pack is opened: says why it gives the game nothing, when
// it does not. True when something was said.
bool ReportUnusablePack(const ResourcePack &pack);

// After the start-up loads: a damaged directory with what the game asked
// for that it took along, and the entries that could not be read, each
// said once; when not one picture or model came, all of it in one line.
void ReportPackLosses(const ResourcePack &pack);

// From now on a loss is said as it happens, unless one of its cause was
// said already (the losses of start-up count as said).
void SayLossesAsTheyHappen(const ResourcePack &pack);
