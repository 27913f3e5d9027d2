/*
 * Turns key presses and releases into inputs of the player's ship. Arrow keys hold yaw and pitch
 * at -1 or 1 while down, and space holds the fire flag. Releases also cycle the weapon, toggle the
 * pause and clear inputs. Both handlers take the first ship in the list as the player's, which
 * NewMatch adds before any AI ship, and do nothing without one.
 */
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/world.h"

namespace {

enum : int32_t {
    key_return = 0x0D,
    key_pause = 0x13,
    key_space = 0x20,
    key_left = 0x25,
    key_up = 0x26,
    key_right = 0x27,
    key_down = 0x28,
};

} // namespace

// Returns null when no player takes part or the list is empty.
static Ship *PlayerShip(TListMy &ships)
{
    if (!player_present || ships.GetCount() < 1)
        return nullptr;
    return static_cast<Ship *>(ships.GetItem(0));
}

void World::OnKeyDown(int32_t key)
{
    Ship *ship = PlayerShip(ships);
    if (!ship)
        return;
    // Only the low 16 bits are compared, so flags in the upper bits never change the match.
    switch (key & 0xFFFF) {
    case key_space:
        if (!ship->dead)
            ship->fire = 1;
        break;
    case key_left:
        ship->yaw = -1.0f;
        break;
    case key_up:
        ship->pitch = -1.0f;
        break;
    case key_right:
        ship->yaw = 1.0f;
        break;
    case key_down:
        ship->pitch = 1.0f;
        break;
    default:
        break;
    }
}

void World::OnKeyUp(int32_t key)
{
    Ship *ship = PlayerShip(ships);
    if (!ship)
        return;
    switch (key & 0xFFFF) {
    case key_return:
        // Cycles 0, 1, 2, 3 and back: from 3, 3 + 1 > 3 wraps to 0.
        ship->weapon = ship->weapon + 1 > 3 ? 0 : ship->weapon + 1;
        break;
    case key_pause:
        paused = paused == 0 ? 1 : 0;
        break;
    case key_space:
        // Releasing the trigger over a wreck revives it, without a shot.
        if (ship->dead)
            ship->dead = 0;
        else
            ship->fire = 0;
        break;
    case key_left:
        // Only the key's own turn is cleared, so the opposite held key keeps turning.
        if (ship->yaw == -1.0f)
            ship->yaw = 0.0f;
        break;
    case key_up:
        if (ship->pitch == -1.0f)
            ship->pitch = 0.0f;
        break;
    case key_right:
        if (ship->yaw == 1.0f)
            ship->yaw = 0.0f;
        break;
    case key_down:
        if (ship->pitch == 1.0f)
            ship->pitch = 0.0f;
        break;
    default:
        break;
    }
}
