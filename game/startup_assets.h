// Start-up asset registration: the texture names of the match, the
// animation list of the sprite effects, the scenery and the model templates
// with their mount points, and the sound samples. Everything lands in the
// global indices that the match draws and plays with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/asset_indices.h"

// Registers every texture, builds anim_list and its frames, loads the
// planet layers, the atmosphere, the sun sprite and the model templates.
// Runs between the display set-up and the font.
void RegisterStartupAssets();

// Registers the frames of every animation of anim_list in texture_cache,
// consecutively, and stores each animation's first texture index.
void RegisterAnimFrames();

// Whether any start-up picture or model came from the pack: a texture or
// HUD picture with its surface, or a model template with a mesh or a part.
bool AnyStartupAssetLoaded();

// The names the game asks the pack for, each once: the pictures loaded at
// start (keep 1), those loaded when first drawn (keep 0), the models, and
// the samples once LoadStartupSamples has run.
struct AskedAssets {
    std::vector<std::string> pictures_at_start, pictures_later, models, samples;
};
AskedAssets AskedStartupAssets();

// Loads the eight sound samples (only when sound is on and started).
void LoadStartupSamples();
