/*
 * Moves the match camera once per new time value. While the followed ship lives the camera copies
 * its position and axes. On the first update after that ship dies, it backs off behind the death
 * point. Otherwise a free spectator flies it through the mode switch: SteerTest checks the lead
 * point against frame_matrix and view_matrix, and a swerve from the nearest asteroid on the flight
 * line can replace the target steer. Finish ends every path, feeding the sound listener and
 * rebuilding both matrices, which the next update's tests read.
 */
#include "combat/chase_camera.h"

#include <cmath>

#include "combat/asteroid.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/matrix_math.h"
#include "engine/numeric.h"
#include "engine/sound_manager_3d.h"
#include "platform/d3d.h"
#include "platform/d3dutil.h"

// Constant-initialised: the match object's camera reads them during static
// initialisation, whatever the order of the files.
float camera_speed = 80.0f;
float camera_turn_step = 80.0f * 0.03f;
float camera_turning_radius = 1.0f;
int32_t spectator_drift_ms = 2000;
int32_t avoid_hold_ms = 2000;

static const float min_length = 0.00001f;
static const float look_ahead = 2000.0f;

static D3DMATRIX Identity()
{
    D3DMATRIX m;
    D3DUtil_SetIdentityMatrix(m);
    return m;
}

static D3DVECTOR Apply(const D3DVECTOR &p, const D3DMATRIX &m)
{
    D3DVECTOR out = p;
    TransformPoint(out, p, m);
    return out;
}

static D3DMATRIX Inverse(const D3DMATRIX &m)
{
    D3DMATRIX out = m;
    MatrixInvert(out, m);
    return out;
}

// A look-at view matrix; the old one stays when the look-at is refused.
static void LookAt(D3DMATRIX &m, const D3DVECTOR &from, const D3DVECTOR &at, const D3DVECTOR &up)
{
    D3DMATRIX view;
    if (D3DUtil_SetViewMatrix(view, from, at, up) == S_OK)
        m = view;
}

static bool Gone(const Ship *ship)
{
    return !ship || ship->dead;
}

ChaseCamera::ChaseCamera()
    : mode(0), spectator_target(nullptr), followed_ship(nullptr), was_following(0), heading(0.0f, 0.0f, 1.0f),
      target_offset(0.0f, 0.0f, 0.0f), heading_up(0.0f, 1.0f, 0.0f), view_dir(0.0f, 0.0f, 1.0f),
      frame_matrix(Identity()), view_matrix(Identity()), orbit_matrix(Identity()), spectator_timer_ms(0),
      orbit_angle(0.0f), avoid_timer_ms(0), avoid_steer(0.0f, 0.0f, 0.0f), eye(0.0f, 0.0f, -4000.0f),
      look_at(0.0f, 0.0f, 0.0f), view_up(0.0f, 1.0f, 0.0f), last_time(0)
{
    const D3DVECTOR a(camera_speed, 0.0f, 0.0f);
    const D3DVECTOR b(camera_speed, camera_turn_step, 0.0f);
    // The angle of one full turn step. With the defaults a = (80, 0, 0) and b = (80, 2.4, 0) it is
    // atan(0.03), about 0.03 rad, so the radius becomes about 80 / 0.03 = 2667. Each construction
    // rewrites the global, and a zero angle keeps the old value.
    const float angle = std::acos(DotProduct(a, b) / (Magnitude(a) * Magnitude(b)));
    if (angle > 0.0f)
        camera_turning_radius = camera_speed / angle;
}

ChaseCamera::~ChaseCamera() {}

// P is taken into V's space, where +z is the view axis. On the axis it is aimed at unless behind.
// Ahead and off the axis, t is the direction one turn step toward P would give, and aim holds when
// P is almost straight ahead or its x and y lie between the axis and t's. Behind and off the axis
// gets no aim. On failure the lateral part (z dropped) is taken back to world space, less eye, as
// the sideways steer.
ChaseCamera::SteerResult ChaseCamera::SteerTest(const D3DMATRIX &v, const D3DVECTOR &p, float dt) const
{
    SteerResult r{false, D3DVECTOR(0.0f, 0.0f, 0.0f)};
    const D3DVECTOR l = Apply(p, v);
    const D3DVECTOR lateral(l.x, l.y, 0.0f);
    const float m = Magnitude(lateral);
    if (m <= min_length) {
        r.aim = l.z >= 0.0f;
    } else if (l.z > min_length) {
        const D3DVECTOR n = Normalize(l);
        const D3DVECTOR t =
            Normalize((dt * camera_turn_step) * lateral / m + D3DVECTOR(0.0f, 0.0f, dt * camera_speed));
        r.aim = n.z >= 0.99984f || (n.x > 0.0f && n.x < t.x) || (n.x < 0.0f && t.x < n.x) ||
                (n.y > 0.0f && n.y < t.y) || (n.y < 0.0f && t.y < n.y);
    }
    if (!r.aim) {
        const D3DVECTOR w = Apply(lateral, Inverse(v)) - eye;
        const float len = Magnitude(w);
        if (len > min_length)
            r.steer = w / len;
    }
    return r;
}

// Weights d by camera_speed and the steer by camera_turn_step, then renormalises: a unit steer at
// right angles turns d by atan(2.4 / 80), about 1.7 degrees per call whatever dt is. A zero steer
// only renormalises, and a near-zero sum leaves d unchanged.
void ChaseCamera::TurnStep(D3DVECTOR &d, const D3DVECTOR &s) const
{
    const D3DVECTOR sum = d * camera_speed + s * camera_turn_step;
    const float len = Magnitude(sum);
    if (len > min_length)
        d = sum / len;
}

void ChaseCamera::Fly(const D3DVECTOR &steer, float dt)
{
    TurnStep(heading, steer);
    heading_up = Normalize(CrossProduct(CrossProduct(heading, heading_up), heading));
    eye = eye + heading * camera_speed * dt;
}

// Needs a non-null spectator_target; mode 2 calls it only after its Gone check. The eye-to-point
// direction is taken into the ship's local space, and orbit_matrix inverts a look-at along it, so
// mode 3 places the eye relative to the ship however it turns.
void ChaseCamera::StartOrbit(const D3DVECTOR &p)
{
    const D3DMATRIX g = Inverse(spectator_target->world);
    const D3DVECTOR p1 = Apply(p, g);
    const D3DVECTOR p2 = Apply(eye, g);
    const D3DVECTOR p3 = Apply(view_up, g);
    D3DMATRIX view = Identity();
    LookAt(view, D3DVECTOR(0.0f, 0.0f, 0.0f), p1 - p2, p3);
    orbit_matrix = Inverse(view);
    orbit_angle = 0.0f;
}

void ChaseCamera::Finish(bool free_camera, const D3DVECTOR &view_steer, const D3DVECTOR &old_view, bool view_aim,
                         const D3DVECTOR &p, IDirect3DDevice7 *device)
{
    if (free_camera) {
        TurnStep(view_dir, view_steer);
        if (Magnitude(view_dir) < min_length)
            view_dir = old_view;
        view_up = Normalize(CrossProduct(CrossProduct(view_dir, view_up), view_dir));
        look_at = eye + Normalize(view_dir) * look_ahead;
        // The orbit looks at the target itself and a view within one turn step at the lead point;
        // otherwise look_at lies look_ahead along view_dir.
        if (mode == 3 && spectator_target)
            look_at = spectator_target->position;
        else if (view_aim)
            look_at = p;
    }
    sound_manager.listener_pos = eye;
    sound_manager.listener_front = view_dir;
    sound_manager.listener_top = view_up;
    // frame_matrix follows the flight heading and view_matrix the gaze; they turn separately, and
    // the next update's SteerTest calls read both.
    LookAt(frame_matrix, eye, eye + heading, heading_up);
    LookAt(view_matrix, eye, look_at, view_up);
    if (device)
        device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view_matrix);
}

void ChaseCamera::Update(int32_t time, IDirect3DDevice7 *device)
{
    const StepTime step = ComputeStepTime(time, last_time);
    const float dt = step.dt;
    const int32_t elapsed = step.elapsed;
    // A repeated time does nothing, so the camera advances once per new time value.
    if (last_time == time)
        return;
    last_time = time;

    const D3DVECTOR none(0.0f, 0.0f, 0.0f);
    Ship *ship = player_present ? followed_ship : nullptr;
    if (ship && !ship->dead) {
        eye = ship->position;
        look_at = ship->position + ship->forward * look_ahead;
        view_up = ship->up;
        view_dir = heading = ship->forward;
        heading_up = ship->up;
        // The forward and a full avoid timer carry over, so the first free updates after the
        // player's death keep steering along the ship's last forward for avoid_hold_ms.
        avoid_steer = ship->forward;
        avoid_timer_ms = avoid_hold_ms;
        mode = 0;
        Finish(false, none, none, false, none, device);
        was_following = 1;
        return;
    }
    if (ship && was_following == 1) {
        // The player's death: look back at the point of death from behind.
        was_following = 0;
        look_at = eye;
        // view_dir still holds the ship's last forward, so the eye goes 5000 units back along it
        // and looks at where the ship was.
        eye = eye - view_dir * 5000.0f;
        mode = 0;
        Finish(false, none, none, false, none, device);
        return;
    }

    // The free camera.
    const D3DVECTOR old_view = view_dir;
    const D3DVECTOR old_heading = heading;
    D3DVECTOR p(0.0f, 0.0f, 0.0f);
    // The lead point is ahead of the target by twice its forward times dt; with no target it is
    // the world origin.
    if (spectator_target)
        p = spectator_target->position + spectator_target->forward * dt * 2.0f;

    D3DVECTOR steer(0.0f, 0.0f, 0.0f);
    const SteerResult toward = SteerTest(frame_matrix, p, dt);
    if (toward.aim) {
        const D3DVECTOR d = p - eye;
        if (Magnitude(d) > min_length)
            heading = Normalize(d);
    } else {
        steer = toward.steer;
    }

    // The nearest asteroid that the flight line meets ahead, within reach.
    float best = 1.0e6f;
    const Asteroid *found = nullptr;
    for (int32_t i = 0; i < game_world.asteroids.GetCount(); ++i) {
        const Asteroid *rock = static_cast<const Asteroid *>(game_world.asteroids.GetItem(i));
        if (!rock)
            continue;
        const float r = rock->scale * rock->model_radius;
        const D3DVECTOR to = rock->position - eye;
        const float d = Magnitude(to);
        if (!(d < best) || !(r + camera_turning_radius >= d) || !(DotProduct(to, heading) > 0.0f))
            continue;
        const D3DVECTOR v = eye - rock->position;
        const float b = 2.0f * DotProduct(v, heading);
        const float c = DotProduct(v, v) - r * r;
        const float h = DotProduct(heading, heading);
        const float disc = b * b - 4.0f * h * c;
        if (!(disc > 0.0f))
            continue;
        const float root = std::sqrt(disc);
        if ((-b + root) / (2.0f * h) > 0.0f || (-b - root) / (2.0f * h) > 0.0f) {
            best = d;
            found = rock;
        }
    }
    if (found) {
        // The rock's sideways offset in the flight frame, negated and normalised, points away from
        // it; a rock dead on the axis gives the frame's +x. That steer is held in avoid_steer for
        // avoid_hold_ms after the rock is no longer found.
        D3DVECTOR q = Apply(found->position, frame_matrix);
        q.z = 0.0f;
        q = -q;
        const float qlen = Magnitude(q);
        q = qlen > min_length ? q / qlen : D3DVECTOR(1.0f, 0.0f, 0.0f);
        const D3DVECTOR w = Apply(q, Inverse(frame_matrix)) - eye;
        const float wlen = Magnitude(w);
        if (wlen > min_length) {
            steer = w / wlen;
            avoid_steer = steer;
            avoid_timer_ms = avoid_hold_ms;
        } else {
            steer = none;
        }
    } else if (avoid_timer_ms > 0) {
        steer = avoid_steer;
        avoid_timer_ms -= elapsed;
    }

    // The gaze is tested on its own: within a turn step it snaps to the point, otherwise
    // view.steer turns it a step in Finish.
    const SteerResult view = SteerTest(view_matrix, p, dt);
    if (view.aim) {
        const D3DVECTOR d = p - eye;
        if (Magnitude(d) > min_length)
            view_dir = Normalize(d);
    }

    // Each step that says "again" lets the new mode run at once; the chain
    // is at most pick, chase, release, drift.
    for (int pass = 0; pass < 6; ++pass) {
        bool again = false;
        switch (mode) {
        case 0:
            // With no ships the camera stays in mode 0 and does not move; a null pick is released
            // on the next pass by Gone.
            if (game_world.ships.GetCount() > 0) {
                spectator_target =
                    static_cast<Ship *>(game_world.ships.GetItem(RandomInt(game_world.ships.GetCount())));
                mode = 1;
                again = true;
            }
            break;
        case 1:
            Fly(steer, dt);
            if (Gone(spectator_target)) {
                mode = 4;
                again = true;
                break;
            }
            target_offset = eye - p;
            if (Magnitude(target_offset) < 2500.0f)
                mode = 2;
            break;
        case 2:
        case 3:
            if (Gone(spectator_target)) {
                mode = 4;
                again = true;
                break;
            }
            if (avoid_timer_ms > 0) {
                Fly(steer, dt);
                mode = 1;
                break;
            }
            if (mode == 2) {
                heading = spectator_target->forward;
                heading_up = spectator_target->up;
                eye = eye + heading * ship_speed * dt;
                if (view.aim) {
                    mode = 3;
                    StartOrbit(p);
                }
            } else {
                // The eye sits at the remeasured offset's length along local −z of the rotated
                // orbit frame, so it circles the ship at the distance the orbit began with.
                orbit_angle += 0.01f * dt;
                D3DMATRIX turn;
                D3DUtil_SetRotateYMatrix(turn, orbit_angle);
                const D3DMATRIX m = turn * orbit_matrix * spectator_target->world;
                eye = Apply(D3DVECTOR(0.0f, 0.0f, -Magnitude(target_offset)), m);
                heading = spectator_target->forward;
                heading_up = spectator_target->up;
            }
            target_offset = eye - p;
            {
                const float len = Magnitude(target_offset);
                // Outside 1500 to 4000 units the spectator picks again, possibly the same ship.
                if (len > 4000.0f || len < 1500.0f)
                    mode = 0;
            }
            break;
        case 4:
            spectator_target = nullptr;
            spectator_timer_ms = spectator_drift_ms;
            mode = 5;
            again = true;
            break;
        case 5:
            spectator_timer_ms -= elapsed;
            if (avoid_timer_ms > 0) {
                Fly(steer, dt);
            } else {
                // Drift keeps the heading from the start of the update, so it flies straight
                // unless a swerve is held.
                heading = old_heading;
                heading_up = Normalize(CrossProduct(CrossProduct(heading, heading_up), heading));
                eye = eye + heading * camera_speed * dt;
            }
            // Only a timer below zero ends the drift, so reaching exactly zero drifts one more
            // update.
            if (spectator_timer_ms < 0)
                mode = 0;
            break;
        default:
            mode = 0;
            break;
        }
        if (!again)
            break;
    }

    Finish(true, view.steer, old_view, view.aim, p, device);
}
