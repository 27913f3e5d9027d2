#include <set>

#include "combat/chase_camera.h"
#include "combat/ship_fixtures.h"
#include "engine/sound_manager_3d.h"
#include "platform/d3dutil.h"

namespace {

class CameraTest : public ShipTest {
protected:
    ChaseCamera &cam = game_world.camera;
    int Views() const { return static_cast<int>(device.Find("transform VIEW").size()); }
};

void ExpectNear(const D3DVECTOR &a, const D3DVECTOR &b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(CameraTest, TheTurningRadiusIsTheSpeedOverOneTurnStep)
{
    EXPECT_FLOAT_EQ(camera_turn_step, 2.4f);
    EXPECT_NEAR(camera_turning_radius, 2667.5f, 0.5f);
}

TEST_F(CameraTest, RidingInThePlayersShipAndSnappingBackAfterRevival)
{
    player_present = 1;
    Ship *player = Place(0, D3DVECTOR(100, 200, 300), D3DVECTOR(1, 0, 0));
    cam.followed_ship = player;
    cam.Update(1000, &device);
    ExpectNear(cam.eye, player->position, 1e-4f);
    ExpectNear(cam.look_at, D3DVECTOR(2100, 200, 300), 1e-2f);
    ExpectNear(cam.view_dir, D3DVECTOR(1, 0, 0), 1e-6f);
    ExpectNear(cam.view_up, D3DVECTOR(0, 1, 0), 1e-6f);
    EXPECT_EQ(cam.mode, 0);
    EXPECT_EQ(cam.was_following, 1);
    EXPECT_EQ(cam.avoid_timer_ms, 2000);
    ExpectNear(sound_manager.listener_pos, player->position, 1e-4f);
    ExpectNear(sound_manager.listener_front, D3DVECTOR(1, 0, 0), 1e-6f);
    ExpectNear(sound_manager.listener_top, D3DVECTOR(0, 1, 0), 1e-6f);
    ASSERT_EQ(Views(), 1);
    // The view puts the ship's nose on the camera's +z axis.
    const D3DMATRIX view = device.Find("transform VIEW")[0].matrix;
    ExpectNear(Apply(D3DVECTOR(600, 200, 300), view), D3DVECTOR(0, 0, 500), 1e-2f);

    // The same time again changes nothing and sets no view.
    player->position = D3DVECTOR(0, 0, 0);
    cam.Update(1000, &device);
    ExpectNear(cam.eye, D3DVECTOR(100, 200, 300), 1e-4f);
    EXPECT_EQ(Views(), 1);

    // The player dies: one update jumps back 5000 along the view and looks
    // at the point of death.
    player->position = D3DVECTOR(100, 200, 300);
    player->dead = 1;
    player->position = D3DVECTOR(9000, 0, 0);
    cam.Update(1040, &device);
    ExpectNear(cam.eye, D3DVECTOR(-4900, 200, 300), 1e-2f);
    ExpectNear(cam.look_at, D3DVECTOR(100, 200, 300), 1e-2f);
    EXPECT_EQ(cam.was_following, 0);

    // Then the free camera flies on along the dead ship's course.
    for (int i = 1; i <= 10; ++i) {
        const D3DVECTOR before = cam.eye;
        cam.Update(1040 + 40 * i, &device);
        const D3DVECTOR moved = cam.eye - before;
        EXPECT_GT(moved.x, 79.0f) << i;
        EXPECT_NEAR(moved.y, 0.0f, 1e-2f);
        EXPECT_NEAR(moved.z, 0.0f, 1e-2f);
    }
    EXPECT_EQ(cam.mode, 5); // the one ship to pick was dead

    // Revived: back in the ship in one update.
    player->dead = 0;
    cam.Update(2000, &device);
    ExpectNear(cam.eye, D3DVECTOR(9000, 0, 0), 1e-3f);
    EXPECT_EQ(cam.mode, 0);
}

TEST_F(CameraTest, WithoutShipsTheCameraStaysAndTurnsTowardTheOrigin)
{
    // As a previous update would have left it: at (4000, 0, 0) looking
    // along +z, the origin straight to the left.
    cam.eye = D3DVECTOR(4000, 0, 0);
    D3DUtil_SetViewMatrix(cam.view_matrix, cam.eye, cam.eye + cam.view_dir, cam.view_up);
    cam.frame_matrix = cam.view_matrix;
    cam.last_time = 1000;
    float off = Degrees(cam.view_dir, D3DVECTOR(-1, 0, 0));
    for (int i = 1; i <= 20; ++i) {
        cam.Update(1000 + 100 * i, &device);
        const float now = Degrees(cam.view_dir, D3DVECTOR(-1, 0, 0));
        EXPECT_NEAR(off - now, 1.718f, 0.01f) << i; // one turn step, whatever dt
        off = now;
        EXPECT_EQ(cam.mode, 0);
        ExpectNear(cam.eye, D3DVECTOR(4000, 0, 0), 1e-3f);
    }
    // The look-at point leads the view by 2000.
    ExpectNear(cam.look_at, cam.eye + cam.view_dir * 2000.0f, 1e-2f);
    ExpectNear(sound_manager.listener_front, cam.view_dir, 1e-6f);
}

TEST_F(CameraTest, AnAsteroidAheadIsAvoidedOneBehindIgnored)
{
    cam.Update(1000, &device); // frame along +z from (0, 0, -4000)
    SceneNode rock_model;
    rock_model.radius = 300.0f;
    Asteroid *behind = new Asteroid(1.0f, D3DVECTOR(50, 0, -6000), &rock_model);
    game_world.asteroids.Add(behind);
    cam.Update(1040, &device);
    EXPECT_EQ(cam.avoid_timer_ms, 0);
    Asteroid *ahead = new Asteroid(1.0f, D3DVECTOR(50, 0, -2000), &rock_model);
    game_world.asteroids.Add(ahead);
    cam.Update(1080, &device);
    EXPECT_EQ(cam.avoid_timer_ms, 2000);
    ExpectNear(cam.avoid_steer, D3DVECTOR(-1, 0, 0), 1e-3f); // away from it, across the heading
    game_world.asteroids.Clear();
    delete behind;
    delete ahead;
}

TEST_F(CameraTest, ADeadPickIsReleasedAndTheCameraDrifts2000ms)
{
    AiShip *wreck = Place<AiShip>(1, D3DVECTOR(0, 0, 0));
    wreck->dead = 1;
    cam.Update(1000, &device);
    cam.Update(1040, &device);
    EXPECT_EQ(cam.mode, 5);
    EXPECT_EQ(cam.spectator_target, nullptr);
    EXPECT_EQ(cam.spectator_timer_ms, 1960);
    int t = 1040;
    while (cam.mode == 5 && t < 5000) {
        t += 40;
        cam.Update(t, &device);
    }
    EXPECT_EQ(cam.mode, 0);
    EXPECT_EQ(t, 1040 + 40 * 50); // the timer went below 0 after 2000 ms
}

TEST_F(CameraTest, ALivingTargetIsChasedEscortedAndCircled)
{
    Ship *target = Place(1, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 1));
    std::set<int> modes;
    float orbit_distance = -1.0f;
    int t = 1000;
    for (int i = 0; i < 400 && !(modes.count(3) && i > 200); ++i, t += 40) {
        cam.Update(t, &device);
        modes.insert(cam.mode);
        EXPECT_EQ(cam.spectator_target, target);
        if (cam.mode == 3) {
            // The radius is taken each update from the lead point, 2 units
            // ahead of the target, so it creeps by at most that much.
            const float d = Magnitude(cam.eye - target->position);
            if (orbit_distance >= 0) {
                EXPECT_NEAR(d, orbit_distance, 2.01f);
            }
            orbit_distance = d;
            ExpectNear(cam.look_at, target->position, 1e-3f);
        }
    }
    EXPECT_TRUE(modes.count(1));
    EXPECT_TRUE(modes.count(2));
    EXPECT_TRUE(modes.count(3));
    EXPECT_GE(orbit_distance, 1500.0f);
    EXPECT_LE(orbit_distance, 4000.0f);

    // The target dies: released at once, drifting.
    target->dead = 1;
    cam.Update(t + 40, &device);
    EXPECT_EQ(cam.mode, 5);
    EXPECT_EQ(cam.spectator_target, nullptr);
}

TEST_F(CameraTest, AClearedMatchLeavesTheCameraNoShip)
{
    player_present = 1;
    Ship *player = Place(0, D3DVECTOR(0, 0, 0));
    cam.followed_ship = player;
    cam.spectator_target = player;
    game_world.Clear();
    cam.Update(1000, &device);
    EXPECT_EQ(cam.followed_ship, nullptr);
    EXPECT_EQ(cam.spectator_target, nullptr);
    EXPECT_EQ(cam.mode, 0);
}

} // namespace
