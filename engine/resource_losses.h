// What the game asked of the resource pack and did not get: entries that
// could not be copied out, and models, pictures and sounds that would not
// load. Each name is kept once, with why; the game says them to the player
// once, and a loss after that goes to the sink the moment it happens.
#pragma once

#include <string>
#include <vector>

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
