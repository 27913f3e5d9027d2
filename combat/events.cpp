#include "combat/events.h"

#include <cstring>

#include "combat/ship.h"
#include "combat/world.h"
#include "engine/numeric.h"

int32_t event_time = 3000;

namespace {

const char *const suicide_phrases[3] = {
    "committed suicide.",
    "joined the Kamikaze ranks.",
    "destroyed himself.",
};

const char *const kill_verbs[5] = {
    "annihilated", "obliterated", "destroyed", "eradicated", "exterminated",
};

const char *const weapon_names[4] = {
    "plasma gun",
    "plasma spray gun",
    "torpedo",
    "missile",
};

// The buffer holds 199 characters; long pilot names are cut rather than
// written past it.
const size_t event_text_capacity = 199;

const char *NameOf(TListMy &ships, int32_t index)
{
    const Ship *ship = static_cast<Ship *>(ships.GetItem(index));
    return ship && ship->pilot_name ? ship->pilot_name : "";
}

void Append(char *text, const char *addition)
{
    const size_t used = std::strlen(text);
    if (used >= event_text_capacity)
        return;
    std::strncat(text, addition, event_text_capacity - used);
}

} // namespace

void World::ReportGroupSuicide(int32_t a, int32_t b)
{
    event_text[0] = 0;
    Append(event_text, NameOf(ships, a));
    Append(event_text, " and ");
    Append(event_text, NameOf(ships, b));
    Append(event_text, " committed group suicide.");
    event_changed = 1;
    event_timer = event_time;
}

void World::ReportSuicide(int32_t index)
{
    event_text[0] = 0;
    Append(event_text, NameOf(ships, index));
    Append(event_text, " ");
    Append(event_text, suicide_phrases[RandomInt(3)]);
    event_changed = 1;
    event_timer = event_time;
}

void World::ReportAsteroidCrash(int32_t index)
{
    event_text[0] = 0;
    Append(event_text, NameOf(ships, index));
    Append(event_text, " crashed into asteroid.");
    event_changed = 1;
    event_timer = event_time;
}

void World::ReportKill(int32_t victim, int32_t killer, int32_t weapon_kind)
{
    event_text[0] = 0;
    Append(event_text, NameOf(ships, victim));
    Append(event_text, " was ");
    Append(event_text, kill_verbs[RandomInt(5)]);
    Append(event_text, " with ");
    Append(event_text, NameOf(ships, killer));
    Append(event_text, "'s ");
    // Only the four weapon kinds reach here; anything else names none.
    Append(event_text, weapon_kind >= 0 && weapon_kind < 4 ? weapon_names[weapon_kind] : "");
    Append(event_text, ".");
    event_changed = 1;
    event_timer = event_time;
}
