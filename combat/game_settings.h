// The game's reader of the minigame's settings file "\vx_mg_settings.dat"
// in the Windows directory; the settings globals it fills are declared in
// combat/settings.h.
#pragma once

#include <cstdint>

// Longest player name taken from the file (a pilot keeps 99 characters; the
// setup form allows 20). A longer length counts as a damaged file.
const int32_t kMaxPlayerNameLength = 99;

// Most ships the setup programs offer (20 in a free-for-all, 10 a side in
// teams). The file is read on: a larger count is not one they wrote, and
// would stall the match in placing and naming its ships, so the default
// stays.
const int32_t kMaxShipCount = 20;

// Sets player_present and the defaults, then overwrites them with the
// fields the file holds whole, in file order, up to the first short one.
// The body of World::LoadSettings.
void LoadGameSettings();
