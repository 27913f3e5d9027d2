// ChaseCamera: the one camera of the match, embedded in the match object.
// While the player's ship lives it rides in it; otherwise it is a free
// spectator that picks a random ship, chases, escorts and circles it, lets
// it go, drifts and picks again, turning by a limited step per update and
// swerving past asteroids ahead. The match frame updates it once per frame,
// on the last step. Other code reads eye, view_dir, look_at and view_up.
#pragma once

#include <cstdint>

#include "platform/d3dtypes.h"

struct IDirect3DDevice7;
class Ship;

// Free-camera speed per tick, and the forward weight of a turn step.
extern float camera_speed;
// Lateral weight of a turn step: camera_speed x 0.03.
extern float camera_turn_step;
// camera_speed over the angle of one turn step (set by the constructor);
// how far beyond an asteroid's radius the camera looks for it.
extern float camera_turning_radius;
extern int32_t spectator_drift_ms;
extern int32_t avoid_hold_ms;

class ChaseCamera {
public:
    ChaseCamera();
    ~ChaseCamera();

    void Update(int32_t time, IDirect3DDevice7 *device);

    // Free-camera modes: 0 pick, 1 chase, 2 escort, 3 orbit, 4 release,
    // 5 drift.
    int32_t mode;
    Ship *spectator_target;
    // The player's ship; set by the new match.
    Ship *followed_ship;
    int32_t was_following;
    D3DVECTOR heading;
    D3DVECTOR target_offset;
    D3DVECTOR heading_up;
    D3DVECTOR view_dir;
    D3DMATRIX frame_matrix;
    D3DMATRIX view_matrix;
    D3DMATRIX orbit_matrix;
    int32_t spectator_timer_ms;
    float orbit_angle;
    int32_t avoid_timer_ms;
    D3DVECTOR avoid_steer;
    D3DVECTOR eye;
    D3DVECTOR look_at;
    D3DVECTOR view_up;
    int32_t last_time;

private:
    struct SteerResult {
        bool aim;
        D3DVECTOR steer;
    };
    // Whether one turn step from the view V reaches P (aim), else the
    // world direction to steer toward it.
    SteerResult SteerTest(const D3DMATRIX &v, const D3DVECTOR &p, float dt) const;
    void TurnStep(D3DVECTOR &d, const D3DVECTOR &s) const;
    void Fly(const D3DVECTOR &steer, float dt);
    void StartOrbit(const D3DVECTOR &p);
    // The end of every update: view, listener and matrices.
    void Finish(bool free_camera, const D3DVECTOR &view_steer, const D3DVECTOR &old_view, bool view_aim,
                const D3DVECTOR &p, IDirect3DDevice7 *device);
};
