#include "combat/events.h"

#include <cstring>
#include <initializer_list>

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

// The event line becomes the texts one after the other, shown anew for
// event_time ms.
void Announce(World &world, std::initializer_list<const char *> texts)
{
    world.event_text[0] = 0;
    for (const char *text : texts)
        Append(world.event_text, text);
    world.event_changed = 1;
    world.event_timer = event_time;
}

} // namespace

void World::ReportGroupSuicide(int32_t a, int32_t b)
{
    Announce(*this, {NameOf(ships, a), " and ", NameOf(ships, b), " committed group suicide."});
}

void World::ReportSuicide(int32_t index)
{
    Announce(*this, {NameOf(ships, index), " ", suicide_phrases[RandomInt(3)]});
}

void World::ReportAsteroidCrash(int32_t index)
{
    Announce(*this, {NameOf(ships, index), " crashed into asteroid."});
}

void World::ReportKill(int32_t victim, int32_t killer, int32_t weapon_kind)
{
    // Only the four weapon kinds reach here; anything else names none.
    const char *weapon = weapon_kind >= 0 && weapon_kind < 4 ? weapon_names[weapon_kind] : "";
    Announce(*this, {NameOf(ships, victim), " was ", kill_verbs[RandomInt(5)], " with ", NameOf(ships, killer), "'s ",
                     weapon, "."});
}
