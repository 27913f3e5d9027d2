/*
 * Checks the animated sprite effect and the shock-wave billboard against the fixture's animation
 * records, where animation k has 16 frames starting at texture 100 + 20k. Tests build an effect
 * with MakeEffect, call Update with chosen times on a ViewDevice and read back the frame texture,
 * scale, angle, fade, play count and the device's logged calls. The world's transparent pass is
 * also checked for deleting dead effects.
 */
#include <cmath>

#include "combat/spinning_node.h"
#include "combat/sprite_effect.h"
#include "combat/shots_fixture.h"
#include "combat/tuning.h"

namespace {

using EffectTest = ShotsTest;

SpriteEffect *MakeEffect(int32_t anim, int32_t frame_ms, int32_t fade = 0)
{
    // Colour (0.8, 0.6, 0.4) and radius 50; per tick the effect turns 0.01 and grows 0.02.
    return new SpriteEffect(D3DVECTOR(0, 0, 0), 0.8f, 0.6f, 0.4f, 50.0f, 0.0f, 0.01f, 0.02f, anim, frame_ms, fade);
}

TEST_F(EffectTest, ConstructionFromTheAnimationRecord)
{
    anims[2].play_count = 3;
    SpriteEffect *e = MakeEffect(2, 50);
    EXPECT_EQ(e->dead, 0);
    // Animation 2 starts at 100 + 2 × 20 = 140, and fade_ms is one play: 16 frames × 50 ms = 800.
    EXPECT_EQ(e->first_texture, 140);
    EXPECT_EQ(e->frame_texture, 140);
    EXPECT_EQ(e->frame_count, 16);
    EXPECT_EQ(e->plays_left, 3);
    EXPECT_EQ(e->fade_ms, 800);
    EXPECT_EQ(e->radius, 50.0f);
    EXPECT_EQ(e->material.emissive.g, 0.6f);
    EXPECT_EQ(e->material.diffuse.r, 0.0f);
    EXPECT_EQ(e->material.ambient.a, 1.0f);
    EXPECT_EQ(e->quad[3].x, 50.0f);
    delete e;
}

TEST_F(EffectTest, FirstUpdateShowsFrameZeroGrownOneTick)
{
    ViewDevice device;
    SpriteEffect *e = MakeEffect(0, 50);
    e->Update(5000, &device);
    EXPECT_EQ(e->frame_texture, 100);
    // One tick of growth on the first update: 1 + 0.02.
    EXPECT_NEAR(e->scale, 1.02f, 1e-6f);
    EXPECT_NEAR(e->angle, 0.01f, 1e-6f);
    EXPECT_EQ(device.Find("texture0=")[0].line, "texture0=tex100");
    ASSERT_EQ(device.Draws(), 1);
    EXPECT_EQ(device.Find("draw ")[0].vertices, e->quad);
    delete e;
}

TEST_F(EffectTest, SixteenFramesAtFiftyMsUpdatedEveryTwenty)
{
    ViewDevice device;
    SpriteEffect *e = MakeEffect(0, 50);
    int32_t t = 1000;
    e->Update(t, &device);
    // Each frame is held for three 20 ms updates, 60 ms being the first multiple of 20 to reach
    // 50, so 16 frames take 48 updates after the first and the frame changes 15 times.
    int updates = 1, changes = 0, last_change = 1;
    int32_t shown = e->frame_texture;
    while (!e->dead && updates < 200) {
        t += 20;
        const int draws = device.Draws();
        e->Update(t, &device);
        ++updates;
        if (e->dead) {
            EXPECT_EQ(device.Draws(), draws); // not drawn by the dying update
            break;
        }
        EXPECT_EQ(device.Draws(), draws + 1);
        if (e->frame_texture != shown) {
            EXPECT_EQ(e->frame_texture, shown + 1); // never skips a frame
            EXPECT_EQ(updates - last_change, 3);
            last_change = updates;
            shown = e->frame_texture;
            ++changes;
        }
    }
    EXPECT_EQ(changes, 15);
    EXPECT_EQ(updates, 1 + 16 * 3);
    delete e;
}

TEST_F(EffectTest, PlayCountTwoRestartsOnce)
{
    anims[1].frame_count = 2;
    anims[1].play_count = 2;
    SpriteEffect *e = MakeEffect(1, 10);
    // Two 10 ms frames played twice; the fifth update, past the second play's last frame, kills
    // it.
    const int32_t expected[] = {120, 121, 120, 121};
    ViewDevice device;
    for (int k = 0; k < 4; ++k) {
        e->Update(100 + 10 * k, &device);
        EXPECT_EQ(e->frame_texture, expected[k]) << k;
        EXPECT_EQ(e->dead, 0);
    }
    e->Update(140, &device);
    EXPECT_EQ(e->dead, 1);
    delete e;
}

TEST_F(EffectTest, MissingAnimationIsDeadAndNeverDrawn)
{
    // Index 7 is just past the seven records, -1 is negative and 100000 far beyond; each leaves
    // the effect dead at construction, and Update then issues no device calls.
    for (int32_t index : {7, -1, 100000}) {
        ViewDevice device;
        SpriteEffect *e = MakeEffect(index, 50);
        EXPECT_EQ(e->dead, 1) << index;
        e->Update(1000, &device);
        EXPECT_EQ(device.calls.size(), 0u);
        delete e;
    }
}

TEST_F(EffectTest, MatchPassDeletesDeadEffects)
{
    // Animation 9 has no record, so this effect is dead and removed; the live explosion must
    // survive the pass.
    game_world.effects.Add(MakeEffect(9, 50));
    game_world.explosions.Add(MakeEffect(6, 50));
    ViewDevice device;
    game_world.DrawTransparentPass(1000, &device);
    EXPECT_EQ(game_world.effects.GetCount(), 0);
    EXPECT_EQ(game_world.explosions.GetCount(), 1);
}

TEST_F(EffectTest, OutOfViewIsAdvancedButNotDrawn)
{
    ViewDevice device;
    // The query reports it out of view: nothing is drawn, yet after 60 ms the frame advances and
    // the scale grows by 1.5 ticks: 1 + 0.02 + 0.03.
    device.status = 0x00800000;
    SpriteEffect *e = MakeEffect(0, 50);
    e->Update(1000, &device);
    e->Update(1060, &device);
    EXPECT_EQ(device.Draws(), 0);
    EXPECT_EQ(e->frame_texture, 101);
    EXPECT_NEAR(e->scale, 1.0f + 0.02f + 1.5f * 0.02f, 1e-6f);
    delete e;
}

TEST_F(EffectTest, ColourFadesLinearlyOverOnePlay)
{
    ViewDevice device;
    // Fading over one 800 ms play: 200 ms in, the colour is at 0.75 of its start; 400 ms in, at
    // 0.5.
    SpriteEffect *e = MakeEffect(0, 50, 1);
    e->Update(1000, &device);
    EXPECT_NEAR(e->material.emissive.r, 0.8f, 1e-6f);
    e->Update(1200, &device);
    EXPECT_NEAR(e->material.emissive.r, 0.8f * 0.75f, 1e-5f);
    e->Update(1400, &device);
    EXPECT_NEAR(e->material.emissive.g, 0.6f * 0.5f, 1e-5f);
    delete e;
}

TEST_F(EffectTest, FacesTheCameraAlsoStraightAbove)
{
    for (D3DVECTOR eye : {D3DVECTOR(0, 0, -4000), D3DVECTOR(0, 900, 0), D3DVECTOR(0, -900, 0)}) {
        game_world.camera.eye = eye;
        ViewDevice device;
        SpriteEffect *e = MakeEffect(0, 50);
        e->Update(1000, &device);
        const D3DVECTOR normal = Apply(D3DVECTOR(0, 1, 0), e->world) - Apply(D3DVECTOR(0, 0, 0), e->world);
        ASSERT_TRUE(std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z));
        EXPECT_NEAR(AngleBetween(normal, eye), 0.0f, 1e-3f);
        // Scaled in the square's plane only.
        EXPECT_NEAR(Magnitude(normal), 1.0f, 1e-4f);
        const D3DVECTOR side = Apply(D3DVECTOR(1, 0, 0), e->world) - Apply(D3DVECTOR(0, 0, 0), e->world);
        // Only the side axis carries the 1.02 growth of the first update.
        EXPECT_NEAR(Magnitude(side), 1.02f, 1e-4f);
        delete e;
    }
}

TEST_F(EffectTest, FadedDrawScalesTheMaterial)
{
    ViewDevice device;
    SpriteEffect *e = MakeEffect(0, 50);
    // Half strength: emissive red 0.8 × 0.5 = 0.4 while diffuse alpha stays 1; start_time is left
    // at 0.
    e->UpdateAndDrawFaded(1000, &device, 0.5f);
    const std::vector<DeviceCall> m = device.Find("material");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NEAR(m[0].material.emissive.r, 0.4f, 1e-6f);
    EXPECT_EQ(m[0].material.diffuse.a, 1.0f);
    EXPECT_EQ(e->start_time, 0);
    delete e;
}

// The shock-wave billboard steps through animation 6 as an effect does:
// one frame each billboard_frame_ms, back to the first frame while plays
// are left, dead after the last frame of the last play. Without a model it
// draws nothing, so no device is needed.
TEST_F(EffectTest, WaveBillboardReplaysItsAnimationWhilePlaysAreLeft)
{
    ASSERT_EQ(billboard_model, nullptr);
    anims[6].play_count = 2;
    WaveBillboard wave(0, 0, 0);
    ASSERT_EQ(wave.dead, 0);
    // Animation 6 starts at 220; 15 steps reach its last frame, 235.
    EXPECT_EQ(wave.first_texture, 220);
    EXPECT_EQ(wave.frame_count, 16);
    int32_t t = 1000;
    wave.Update(t, nullptr); // the first update only starts the clock
    EXPECT_EQ(wave.frame_texture, 220);
    for (int step = 1; step <= 15; ++step)
        wave.Update(t += billboard_frame_ms, nullptr);
    EXPECT_EQ(wave.frame_texture, 235);
    // One ms short of a frame's time changes nothing; the next ms wraps to the first frame and
    // uses up a play.
    wave.Update(t += billboard_frame_ms - 1, nullptr); // not yet a frame's time
    EXPECT_EQ(wave.frame_texture, 235);
    wave.Update(t += 1, nullptr);
    EXPECT_EQ(wave.frame_texture, 220);
    EXPECT_EQ(wave.plays_left, 1);
    EXPECT_EQ(wave.dead, 0);
    for (int step = 1; step <= 15; ++step)
        wave.Update(t += billboard_frame_ms, nullptr);
    EXPECT_EQ(wave.dead, 0);
    // The step past the last frame of the last play kills it.
    wave.Update(t += billboard_frame_ms, nullptr);
    EXPECT_EQ(wave.dead, 1);
}

// Whatever its frame count, the billboard ends when it reaches its 34th
// frame (33 past the first); a missing record leaves it dead from the start.
TEST_F(EffectTest, WaveBillboardEndsAtFrame33OrWithoutItsRecord)
{
    // With 40 frames, the 33rd step still ends the billboard, at texture 220 + 33 = 253.
    anims[6].frame_count = 40;
    WaveBillboard wave(0, 0, 0);
    int32_t t = 1000;
    wave.Update(t, nullptr);
    for (int step = 1; step <= 32; ++step)
        wave.Update(t += billboard_frame_ms, nullptr);
    EXPECT_EQ(wave.dead, 0);
    wave.Update(t += billboard_frame_ms, nullptr);
    EXPECT_EQ(wave.frame_texture, 220 + 33);
    EXPECT_EQ(wave.dead, 1);

    // Without record 6 the billboard is dead from construction and has no frame texture.
    anim_list.SetItem(6, nullptr);
    WaveBillboard orphan(0, 0, 0);
    EXPECT_EQ(orphan.dead, 1);
    EXPECT_EQ(orphan.frame_texture, -1);
}

} // namespace
