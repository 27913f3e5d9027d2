// Weapon choice by firing solution and the firing of the chosen weapon,
// shared by the player's ship and the computer pilots.
#include <cmath>

#include "combat/missile.h"
#include "combat/plasma_bolt.h"
#include "combat/projectile.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/torpedo.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/app.h"
#include "engine/asset_indices.h"
#include "engine/numeric.h"
#include "engine/sound_manager_3d.h"

namespace {

// Whether a shot fired now from `muzzle` at speed v meets an enemy of the
// shooter within `limit_ms`. The plain test widens the distance term by k;
// the spray test subtracts k from the relative-speed term, which makes it
// a narrow cone around the shot's motion.
bool InterceptTest(const Ship *shooter, const D3DVECTOR &muzzle, float v, float k, float limit_ms, bool spray)
{
    // The code solves |d + rel·t|² = k for t in ticks, the moment the gap between shot and target
    // equals sqrt(k). For example, d = (100, 0, 0), rel = (-10, 0, 0) and k = 400 give a = 100, b
    // = -2000, c = 9600 and disc = 160000, so the roots are t = 12 and t = 8.
    for (int32_t i = 0; i < game_world.ships.GetCount(); ++i) {
        const Ship *ship = static_cast<const Ship *>(game_world.ships.GetItem(i));
        // Only live ships of another side are tested.
        if (!ship || ship == shooter || ship->dead || ship->side == shooter->side)
            continue;
        const D3DVECTOR d = ship->position - muzzle;
        const D3DVECTOR rel = ship_speed * ship->forward - v * shooter->forward;
        float a, b, c;
        if (spray) {
            a = DotProduct(rel, rel) - k;
            b = 2.0f * DotProduct(d, rel);
            c = DotProduct(d, d);
        } else {
            a = DotProduct(rel, rel);
            b = 2.0f * DotProduct(d, rel);
            c = DotProduct(d, d) - k;
        }
        // A non-positive or near-zero a is skipped, since a is the divisor below. The negated test
        // also drops NaN.
        if (!(a > 0.00001f))
            continue;
        const float disc = b * b - 4.0f * a * c;
        if (!(disc >= 0.0f))
            continue;
        const float r = std::sqrt(disc);
        const float t1 = (-b + r) / (2.0f * a);
        const float t2 = (-b - r) / (2.0f * a);
        // Either positive root counts. t is in ticks, so it is scaled by tick_ms before it is
        // compared with limit_ms.
        if (t1 > 0.0f && t1 * tick_ms < limit_ms)
            return true;
        if (t2 > 0.0f && t2 * tick_ms < limit_ms)
            return true;
    }
    return false;
}

// This repeats the test in LaunchSoundAllowed. The sound plays at the ship's position, not at the
// muzzle. Flagging the shot lets ReleaseSoundCount lower the counter for it later.
void PlayLaunchSound(int32_t sample, const D3DVECTOR &where, Projectile *shot)
{
    if (!sound_enabled || !sound_ready || shot_sounds_playing >= max_shot_sounds || sample < 0)
        return;
    sound_manager.PlayAt(sample, where.x, where.y, where.z, 0);
    shot->sound_counted = 1;
    ++shot_sounds_playing;
}

} // namespace

D3DVECTOR Ship::GunInWorld() const
{
    return model ? SocketInWorld(model->gun_pos) : position;
}

D3DVECTOR Ship::LauncherInWorld(int32_t n) const
{
    return model ? SocketInWorld(model->launcher_pos[n]) : position;
}

bool Ship::ChooseWeapon(float radius_factor)
{
    // weapon is reset first, so with no solution it falls back to the plasma gun. The order is
    // missile, torpedo from launcher 0 then 1, gun, then spray, and the first that passes wins.
    weapon = 0;
    // A bolt is tested over its whole life, flight plus fade.
    const float shot_time = static_cast<float>(bolt_flight_ms + bolt_fade_ms);

    // The missile needs no intercept, only its timer, one ready launcher and an enemy reported by
    // FindNearestEnemy.
    if (missile_ms <= 0 && (launcher_ms[0] <= 0 || launcher_ms[1] <= 0) &&
        game_world.FindNearestEnemy(side, position)) {
        weapon = 3;
        return true;
    }
    for (int32_t n = 0; n < 2; ++n) {
        if (torpedo_ms > 0 || launcher_ms[n] > 0)
            continue;
        // radius_factor scales the squared aim radius; the player's 2 doubles k.
        if (InterceptTest(this, LauncherInWorld(n), torpedo_speed, radius_factor * torpedo_aim_radius_sq,
                          static_cast<float>(torpedo_flight_ms), false)) {
            weapon = 2;
            return true;
        }
    }
    const D3DVECTOR g = GunInWorld();
    if (gun_ms <= 0 && InterceptTest(this, g, bolt_speed, radius_factor * gun_aim_radius_sq, shot_time, false)) {
        weapon = 0;
        return true;
    }
    if (spray_ms <= 0 && InterceptTest(this, g, bolt_speed, radius_factor * spray_aim_radius_sq, shot_time, true)) {
        weapon = 1;
        return true;
    }
    return false;
}

void Ship::FireWeapon(bool with_sound)
{
    switch (weapon) {
    case 0: {
        // Each case re-checks its own timer, so a weapon still reloading fires nothing this step.
        if (gun_ms > 0)
            break;
        const D3DVECTOR g = GunInWorld();
        // Gun bolts are green-cyan (0, 1, 0.5) with kind 0. No target is set; the shooter becomes
        // the owner.
        PlasmaBolt *bolt = new PlasmaBolt(g.x, g.y, g.z, forward, up, nullptr, this, 0.0f, 1.0f, 0.5f, 0);
        game_world.projectiles.Add(bolt);
        gun_ms = gun_refire_ms;
        if (with_sound)
            PlayLaunchSound(fire_sound_first, position, bolt);
        break;
    }
    case 1: {
        if (spray_ms > 0)
            break;
        const D3DVECTOR g = GunInWorld();
        const D3DVECTOR f = Normalize(forward);
        const D3DVECTOR u = Normalize(up);
        // s is the side axis, perpendicular to both up and forward.
        const D3DVECTOR s = Normalize(CrossProduct(u, f));
        // Two draws, in this order: across, then up.
        const float across = RandomFloat(spray_width) - spray_spread;
        const float upward = RandomFloat(spray_width) - spray_spread;
        D3DVECTOR o = (bolt_speed * s) * across + (bolt_speed * u) * upward;
        const float len = Magnitude(o);
        if (len > 0.0f)
            o = o * (RandomFloat(spray_spread) * bolt_speed * len);
        const D3DVECTOR direction = bolt_speed * f + o;
        PlasmaBolt *bolt = new PlasmaBolt(g.x, g.y, g.z, direction, up, nullptr, this, 1.0f, 1.0f, 0.0f, 1);
        game_world.projectiles.Add(bolt);
        if (with_sound)
            PlayLaunchSound(fire_sound_first >= 0 ? fire_sound_first + 1 : -1, position, bolt);
        // Each spray shot waits spray_refire_ms. The spray_burst_shots-th shot in a row resets the
        // count and waits spray_pause_ms instead. Every shot refreshes spray_window_ms, and
        // CountDownTimers clears spray_count when that window runs out.
        spray_ms = spray_refire_ms;
        ++spray_count;
        if (spray_count >= spray_burst_shots) {
            spray_count = 0;
            spray_ms = spray_pause_ms;
        }
        spray_window_ms = spray_pause_ms;
        break;
    }
    case 2:
    case 3: {
        if (weapon == 2 ? torpedo_ms > 0 : missile_ms > 0)
            break;
        // Launcher 0 is preferred. With both launchers reloading nothing fires, and no timer
        // changes.
        int32_t launcher = -1;
        if (launcher_ms[0] <= 0)
            launcher = 0;
        else if (launcher_ms[1] <= 0)
            launcher = 1;
        if (launcher < 0)
            break;
        const D3DVECTOR p = LauncherInWorld(launcher);
        // The rockets play their own launch sound.
        if (weapon == 2) {
            game_world.projectiles.Add(new Torpedo(p.x, p.y, p.z, forward, up, nullptr, this));
            torpedo_ms = torpedo_refire_ms;
        } else {
            game_world.projectiles.Add(new Missile(p.x, p.y, p.z, forward, up, nullptr, this, side));
            missile_ms = missile_refire_ms;
        }
        // Only the launcher used reloads; the other stays ready, subject to the torpedo or missile
        // timer.
        launcher_ms[launcher] = launcher_reload_ms;
        break;
    }
    default:
        break;
    }
}
