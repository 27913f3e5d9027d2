// Lens flare and status-display drawing, checked through the recorded device calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "combat/asteroid.h"
#include "combat/hud.h"
#include "combat/scenery.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/sky_sprites.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/numeric.h"
#include "platform/ddraw.h"
#include "engine/recording_device.h"
#include "engine/scene_node.h"
#include "engine/texture_surface.h"

namespace {

// Each test gets a fresh world whose camera sits at the origin looking straight at a sun sprite,
// with the flare at full level; the global texture hook and flare texture index are swapped here
// and put back in TearDown, so later tests see their old values.
class FlareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = std::make_unique<World>();
        // Texture lookups go to FakeTextureSurface, so drawing needs no real surfaces until a test
        // routes an index elsewhere.
        texture_surface_hook = FakeTextureSurface;
        // The fixture owns the sun sprite, and TearDown deletes it after the world has been reset.
        sun_sprite = new SunSprite(900.0f, D3DVECTOR(4000, 2000, -4000));
        world->camera.eye = D3DVECTOR(0, 0, 0);
        // Looking along the sun's own position vector puts the sun in the middle of the view,
        // inside the cone that the flare needs.
        world->camera.look_at = sun_sprite->position;
        world->flare_level = 1.0f;
        saved_flare_ = flare_texture;
        // Element textures count up from this base: element 7 has kind 2 and is expected on tex42,
        // which is 40 + 2.
        flare_texture = 40;
        // One node serves as the shape of every rock that AddRock makes, and the dimming test
        // reckons each rock's radius as this 100.
        rock.radius = 100.0f;
    }
    void TearDown() override
    {
        world.reset();
        delete sun_sprite;
        sun_sprite = nullptr;
        texture_surface_hook = nullptr;
        flare_texture = saved_flare_;
    }
    void AddRock(D3DVECTOR where)
    {
        // The rock is built with 1.0 and the shared node and handed to the world's asteroid list.
        world->asteroids.Add(new Asteroid(1.0f, where, &rock));
    }
    // In these tests each flare element and each HUD quad ends in one triangle-strip draw, so this
    // count is the number of things drawn.
    size_t Draws() const { return device.Find("draw TRIANGLESTRIP").size(); }

    std::unique_ptr<World> world;
    RecordingDevice device;
    SceneNode rock;

private:
    int32_t saved_flare_ = 0;
};

TEST_F(FlareTest, SunAheadDrawsAllElementsFullSize)
{
    world->DrawLensFlare(&device);
    // All 12 elements are drawn, and a clear view leaves the level at 1, so each is drawn at three
    // times its base size.
    EXPECT_EQ(Draws(), 12u);
    EXPECT_EQ(world->flare_level, 1.0f);
    for (const LensFlareElement &e : world->flares)
        EXPECT_NEAR(e.drawn_size, 3.0f * e.size, 1e-4f);
    // Element 7 (kind 2, axis -0.12, colour 0.6): emissive at full level, texture flare + 2.
    const std::vector<DeviceCall> materials = device.Find("material");
    ASSERT_EQ(materials.size(), 12u);
    // Only the emissive part carries the colour; diffuse stays black with alpha 1.
    EXPECT_FLOAT_EQ(materials[6].material.emissive.r, 0.6f);
    EXPECT_EQ(materials[6].material.diffuse.r, 0.0f);
    EXPECT_EQ(materials[6].material.diffuse.a, 1.0f);
    EXPECT_EQ(device.Find("texture0=")[6].line, "texture0=tex42");
    // A = 2020 along the view; negative axis positions lie before it, away from the sun.
    const D3DVECTOR dir = Normalize(sun_sprite->position);
    EXPECT_LT(DotProduct(world->flares[6].position, dir), 2020.0f);
    EXPECT_GT(DotProduct(world->flares[0].position, dir), 2020.0f);
}

TEST_F(FlareTest, SunOutsideTheConeDrawsNothingAndKeepsTheLevel)
{
    // A level below 1 shows that a sun outside the view leaves the level as it was, rather than
    // resetting or fading it.
    world->flare_level = 0.4f;
    // Looking at right angles to the sun.
    world->camera.look_at = D3DVECTOR(1, 0, 1);
    world->DrawLensFlare(&device);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(world->flare_level, 0.4f);
}

TEST_F(FlareTest, CoveredCorePutsTheFlareOut)
{
    // Halfway along the ray, the ray passes through the rock's centre, well inside the core, so
    // the flare goes fully out and nothing is drawn.
    AddRock(0.5f * sun_sprite->position);
    world->DrawLensFlare(&device);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(world->flare_level, 0.0f);
}

TEST_F(FlareTest, RockBehindTheEyeDoesNotDim)
{
    // The mirrored rock lies on the line through the sun but behind the eye, not between eye and
    // sun, so it must not count.
    AddRock(-0.5f * sun_sprite->position);
    world->DrawLensFlare(&device);
    EXPECT_EQ(Draws(), 12u);
    EXPECT_EQ(world->flare_level, 1.0f);
}

TEST_F(FlareTest, RockEdgeDimsTheFlare)
{
    // The ray passes 90 units from the centre of a rock of radius 100:
    // inside 0.99 R but outside the core 0.79 R.
    const D3DVECTOR s = sun_sprite->position;
    // The cross product with the up axis is perpendicular to the sun direction, so the 90-unit
    // offset is exactly the ray's closest distance to the rock centre.
    const D3DVECTOR side = Normalize(CrossProduct(s, D3DVECTOR(0, 1, 0)));
    AddRock(0.5f * s + 90.0f * side);
    world->DrawLensFlare(&device);
    // The level rises linearly from 0 at the core edge 79 to 1 at 99: (90 - 79) / 20 = 0.55.
    EXPECT_NEAR(world->flare_level, (90.0f - 79.0f) / 20.0f, 0.02f);
    EXPECT_EQ(Draws(), 12u);
    // The dimmed level scales the colour, so element 1's 0.6 becomes about 0.6 × 0.55 = 0.33.
    EXPECT_NEAR(device.Find("material")[0].material.emissive.r, 0.6f * world->flare_level, 1e-5f);
}

// On top of the flare setup, this adds a living player ship, a forward-looking camera, the three
// HUD quads and crosshair texture 200; the life texture is off, so status drawing paints no
// surface.
class HudTest : public FlareTest {
protected:
    void SetUp() override
    {
        // The base setup must run first, since it creates the world that the ship and the quads go
        // into.
        FlareTest::SetUp();
        saved_cross_ = crosshair_texture;
        saved_life_ = life_texture;
        crosshair_texture = 200;
        life_texture = -1; // no painting
        player_present = 1;
        show_score = 1;
        keep_informed = 1;
        ship = new Ship(0, "Pilot");
        // The ship keeps the index that the ship list returns for it.
        ship->list_index = world->ships.Add(ship);
        ship->dead = 0;
        world->camera.look_at = D3DVECTOR(0, 0, 1);
        world->camera.view_up = D3DVECTOR(0, 1, 0);
        // MakeHudQuad takes a centre x and z, then the extents in x and z, then the texture range;
        // HudQuadTest below checks the corners it makes.
        world->status_quad = MakeHudQuad(0.0f, -170.0f, 128.0f, 128.0f, 0.0f, 1.0f);
        world->crosshair_quad = MakeHudQuad(0.0f, 0.0f, 200.0f, 200.0f, 0.0f, 1.0f);
        world->respawn_quad = MakeHudQuad(100.0f, 0.0f, 37.0f, 296.0f, 0.0f, 1.0f);
    }
    void TearDown() override
    {
        crosshair_texture = saved_cross_;
        life_texture = saved_life_;
        player_present = 0;
        // The base TearDown runs last, because it resets the world that this fixture's ship was
        // added to.
        FlareTest::TearDown();
    }
    Ship *ship = nullptr;

private:
    int32_t saved_cross_ = 0, saved_life_ = 0;
};

TEST_F(HudTest, CrosshairTurnsYellowWithTheLock)
{
    ship->lock_level = 0.5f;
    ship->crosshair_frame = 7;
    world->DrawPlayerStatus(&device);
    const std::vector<DeviceCall> materials = device.Find("material");
    ASSERT_EQ(materials.size(), 2u);
    // The status picture is drawn first, in plain HUD green.
    EXPECT_EQ(materials[0].material.emissive.g, hud_green);
    EXPECT_EQ(materials[0].material.emissive.r, 0.0f);
    // A lock of 0.5 shows as emissive red 0.5 over full diffuse green, tinting the crosshair
    // toward yellow.
    EXPECT_EQ(materials[1].material.emissive.r, 0.5f);
    EXPECT_EQ(materials[1].material.diffuse.g, 1.0f);
    EXPECT_EQ(materials[1].material.emissive.a, 0.0f);
    const std::vector<DeviceCall> textures = device.Find("texture0=");
    ASSERT_EQ(textures.size(), 2u);
    // The crosshair texture is the base 200 plus animation frame 7.
    EXPECT_EQ(textures[1].line, "texture0=tex207");
    const std::vector<DeviceCall> draws = device.Find("draw TRIANGLESTRIP");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].vertices, world->crosshair_quad);
    // Drawing the status also copies the ship's health into shown_health.
    EXPECT_EQ(world->shown_health, ship->health);
}

TEST_F(HudTest, DeadPlayerSeesTheRespawnPicture)
{
    // A dead ship replaces both the status and the crosshair with a single respawn draw on texture
    // 199, one below crosshair_texture.
    ship->dead = 1;
    world->DrawPlayerStatus(&device);
    const std::vector<DeviceCall> draws = device.Find("draw TRIANGLESTRIP");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices, world->respawn_quad);
    EXPECT_EQ(device.Find("texture0=")[0].line, "texture0=tex199");
}

TEST_F(HudTest, EventLineFadesWithItsTimer)
{
    world->event_texture = 300;
    world->event_quad = MakeHudQuad(240.0f, 70.0f, 16.0f, 512.0f, 0.0f, 1.0f);
    // With 1500 left of the 3000 that a report sets, the line is drawn at half brightness, 0.5.
    world->event_timer = 1500;
    world->DrawLastEvent(&device);
    const std::vector<DeviceCall> materials = device.Find("material");
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_FLOAT_EQ(materials[0].material.emissive.g, 0.5f);
    EXPECT_EQ(Draws(), 1u);
    // With keep_informed off, the draw count stays at 1, so nothing more is drawn; the flag is set
    // back for later tests.
    keep_informed = 0;
    world->DrawLastEvent(&device);
    EXPECT_EQ(Draws(), 1u);
    keep_informed = 1;
}

TEST_F(HudTest, ScoreBoardsFollowTheSettings)
{
    world->top_scorers_quad = MakeHudQuad(-210.0f, 245.0f, 128.0f, 256.0f, 0.01f, 0.99f);
    world->team_score_quad = MakeHudQuad(-130.0f, 245.0f, 128.0f, 256.0f, 0.01f, 0.99f);
    // The counts add up over the calls: game type 0 draws only the top-scorers board, type 1 draws
    // it and the team board for 3 in all, and show_score 0 draws neither.
    game_type = 0;
    world->DrawScoreBoard(&device);
    EXPECT_EQ(Draws(), 1u);
    game_type = 1;
    world->DrawScoreBoard(&device);
    EXPECT_EQ(Draws(), 3u);
    show_score = 0;
    world->DrawScoreBoard(&device);
    EXPECT_EQ(Draws(), 3u);
    show_score = 1;
    game_type = 0;
}

// The status texture as a real surface, so the GDI painting leaves pixels.
IDirectDrawSurface7 *status_surface = nullptr;
// Index 60 goes to the real surface and every other index to the fake, so only the texture that a
// test sets to 60 gets painted.
LPDIRECTDRAWSURFACE7 StatusSurface(int32_t index)
{
    return index == 60 ? status_surface : FakeTextureSurface(index);
}

// A DirectDraw object and, as `status_surface`, a 32-bit off-screen
// surface of the size that the texture hook hands out.
void MakeStatusSurface(IDirectDraw7 **dd, DWORD width, DWORD height)
{
    // An ASSERT failure in this void helper only returns from the helper, so callers check
    // status_surface afterwards.
    ASSERT_TRUE(SUCCEEDED(DirectDrawCreateEx(nullptr, reinterpret_cast<LPVOID *>(dd), IID_IDirectDraw7, nullptr)));
    ASSERT_TRUE(SUCCEEDED((*dd)->SetCooperativeLevel(nullptr, DDSCL_NORMAL)));
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    // The 32-bit format with 8 bits per channel lets Pixel read each pixel as one DWORD and
    // compare it with 0xFFFFFF for white.
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0x00FF00;
    desc.ddpfPixelFormat.dwBBitMask = 0x0000FF;
    ASSERT_TRUE(SUCCEEDED((*dd)->CreateSurface(&desc, &status_surface, nullptr)));
}

DWORD Pixel(IDirectDrawSurface7 *surface, int x, int y)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // On a failed lock this returns 0xDEADBEEF, which no masked 24-bit pixel can equal, so any
    // comparison with it fails.
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return 0xDEADBEEF;
    // Rows are stepped by the surface pitch, which can be wider than 4 × width.
    const uint8_t *row = static_cast<const uint8_t *>(desc.lpSurface) + size_t(y) * size_t(desc.lPitch);
    // The top byte is masked off, so only the red, green and blue bytes are compared.
    const DWORD value = reinterpret_cast<const DWORD *>(row)[x] & 0xFFFFFF;
    surface->Unlock(nullptr);
    return value;
}

TEST_F(HudTest, LifeBarShowsOneLinePerFiftiethOfFullHealth)
{
    IDirectDraw7 *dd = nullptr;
    MakeStatusSurface(&dd, 128, 128);
    ASSERT_NE(status_surface, nullptr);
    texture_surface_hook = StatusSurface;
    // Setting life_texture to 60 makes PaintPlayerStatus paint onto the real surface through the
    // hook.
    life_texture = 60;
    ship->bonus_health = 100;
    ship->health = 150; // half of 300: step 6, lines 0 to 24
    world->PaintPlayerStatus();
    EXPECT_EQ(Pixel(status_surface, 11, 95), 0xFFFFFFu);
    EXPECT_EQ(Pixel(status_surface, 11 + 2 * 24, 95), 0xFFFFFFu);
    EXPECT_EQ(Pixel(status_surface, 12, 95), 0u);
    EXPECT_EQ(Pixel(status_surface, 11 + 2 * 25, 95), 0u);
    ship->health = 0;
    world->PaintPlayerStatus();
    // With no health even the first line is black, so painting the bar again also clears lines
    // painted before.
    EXPECT_EQ(Pixel(status_surface, 11, 95), 0u);
    life_texture = -1;
    texture_surface_hook = FakeTextureSurface;
    status_surface->Release();
    status_surface = nullptr;
    dd->Release();
}

TEST_F(HudTest, ScoreOrderIsDescendingAndStable)
{
    Ship *b = new Ship(1, "B");
    b->list_index = world->ships.Add(b);
    Ship *c = new Ship(0, "C");
    c->list_index = world->ships.Add(c);
    // Ships are added in the order player, B, C, and the player ties with C at 5.
    ship->score = 5;
    b->score = 7;
    c->score = 5;
    world->PaintScoreBoard();
    ASSERT_EQ(world->score_order.size(), 3u);
    // B leads with 7, and the tie keeps list order, so the player comes before C.
    EXPECT_EQ(world->score_order[0], b);
    EXPECT_EQ(world->score_order[1], ship);
    EXPECT_EQ(world->score_order[2], c);
}

// The top-scorers board as a real surface with font 0, as start-up makes it.
class ScoreBoardTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        // A 256 by 128 real surface takes the top-scorers board through texture 60.
        MakeStatusSurface(&dd, 256, 128);
        ASSERT_NE(status_surface, nullptr);
        saved_dpi_ = screen_dpi;
        screen_dpi = 96; // the back buffer's
        // The font must land at index 0, the index that the board and Unclipped draw with.
        ASSERT_EQ(font_list.AddGdiFont(status_surface, "Arial", 9, FONT_BOLD), 0);
        texture_surface_hook = StatusSurface;
        saved_board_ = top_scorers_texture;
        top_scorers_texture = 60;
        game_type = 0;
    }
    void TearDown() override
    {
        top_scorers_texture = saved_board_;
        texture_surface_hook = FakeTextureSurface;
        // The font list is cleared before the surface it was made on is released.
        font_list.Clear();
        screen_dpi = saved_dpi_;
        if (status_surface)
            status_surface->Release();
        status_surface = nullptr;
        if (dd)
            dd->Release();
        HudTest::TearDown();
    }
    // The board's pixels, row by row.
    std::vector<DWORD> Board() const
    {
        // Pixels are stored row by row, so pixel (x, y) sits at y × 256 + x, which is how the
        // tests below look them up.
        std::vector<DWORD> pixels;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 256; ++x)
                pixels.push_back(Pixel(status_surface, x, y));
        return pixels;
    }
    static void Clear()
    {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        // A colour fill with a zeroed effect block fills the whole surface with 0, which is black.
        status_surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    // The board with these texts (x, y, text) drawn on it without a clip.
    std::vector<DWORD> Unclipped(const std::vector<std::tuple<int, int, std::string>> &texts) const
    {
        // The reference starts from black, so its only pixels are the texts' ink.
        Clear();
        for (const auto &[x, y, text] : texts)
            font_list.DrawText(0, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, status_surface, x, y, text.c_str(), 0xFFFFFF);
        return Board();
    }
    IDirectDraw7 *dd = nullptr;

private:
    int32_t saved_board_ = 0, saved_dpi_ = 0;
};

// Names that fit their cells are drawn whole, the accents that reach above
// the cells with them: the board is what the same texts drawn without a
// clip give.
TEST_F(ScoreBoardTest, ANameThatFitsIsDrawnWhole)
{
    const std::string names[] = {"\xC9ric", "\xC5sa", "\xD6rjan"}; // Latin-1, as the settings file holds them
    std::snprintf(ship->pilot_name, pilot_name_size, "%s", names[0].c_str());
    ship->score = 30;
    // Players 1 and 2 alternate sides and score 20 and 10, below the player's 30, so the rows come
    // out in name order.
    for (int i = 1; i < 3; ++i) {
        Ship *other = new Ship(i % 2, names[i].c_str());
        other->list_index = world->ships.Add(other);
        other->score = 30 - 10 * i;
    }
    Clear();
    world->PaintScoreBoard();
    const std::vector<DWORD> painted = Board();
    std::vector<std::tuple<int, int, std::string>> texts;
    for (int r = 0; r < 3; ++r) {
        // The expected rows are 21 pixels apart starting at y 25, with names at x 10 and scores at
        // x 190.
        texts.emplace_back(10, 21 * r + 25, names[r]);
        texts.emplace_back(190, 21 * r + 25, std::to_string(30 - 10 * r));
    }
    const std::vector<DWORD> whole = Unclipped(texts);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(names[r]);
        int above = 0;
        // Rows 21r+18 to 21r+25 lie above the cell, which starts at 21r+26 in the name column, so
        // ink there proves that the accents rise out of the cell and are still drawn.
        for (int y = 21 * r + 18; y < 21 * r + 26; ++y)
            for (int x = 10; x < 182; ++x)
                above += whole[size_t(y) * 256 + size_t(x)] != 0;
        EXPECT_GT(above, 0) << "the accent reaches above the cell";
    }
    // The painted board must match the reference pixel for pixel.
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(painted[i], whole[i]) << "at " << i % 256 << "," << i / 256;
}

// In a team match both team names are drawn on the team board, each in its
// row, as they are without a clip.
TEST_F(ScoreBoardTest, BothTeamsAreNamedOnTheTeamBoard)
{
    // In this test only the team board is routed to surface 60.
    top_scorers_texture = -1;
    const int32_t saved_teams = team_score_texture;
    team_score_texture = 60;
    game_type = 1;
    Ship *blue = new Ship(1, "Wasp");
    blue->list_index = world->ships.Add(blue);
    ship->score = 7;
    blue->score = 12;
    Clear();
    world->PaintScoreBoard();
    const std::vector<DWORD> painted = Board();
    const std::vector<DWORD> whole =
        Unclipped({{10, 25, "Red Team"}, {190, 25, "7"}, {10, 46, "Blue Team"}, {190, 46, "12"}});
    int blue_ink = 0;
    // The Blue row band, y 46 to 61 in the name column, must hold real ink and not just match an
    // empty reference.
    for (int y = 46; y < 62; ++y)
        for (int x = 10; x < 182; ++x)
            blue_ink += painted[size_t(y) * 256 + size_t(x)] != 0;
    EXPECT_GT(blue_ink, 50) << "Blue Team is drawn";
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(painted[i], whole[i]) << "at " << i % 256 << "," << i / 256;
    team_score_texture = saved_teams;
    game_type = 0;
}

// The longest name the settings file holds in practice, 94 bytes: it runs
// past its cell, which holds it, and what the rows painted before leave
// is cleared by the next painting.
TEST_F(ScoreBoardTest, EachNameIsHeldToItsCell)
{
    const std::string long_name =
        "Captain Longname-of-the-Outer-Rim-Fleet-and-Protector-of-the-Seven-Moons-of-the-Kelvara-Belt-I";
    ASSERT_EQ(long_name.size(), 94u);
    std::snprintf(ship->pilot_name, pilot_name_size, "%s", long_name.c_str());
    Ship *b = new Ship(1, "Wasp");
    b->list_index = world->ships.Add(b);
    ship->score = 12345;
    b->score = 3;
    // The cells are five rows from y 21r+26 to 21r+38, each with a name column from x 10 to 181
    // and a score column from x 190 to 243; no ink may fall outside them.
    const auto in_a_cell = [](int x, int y) {
        for (int r = 0; r < 5; ++r)
            if (y >= 21 * r + 26 && y < 21 * r + 39 && ((x >= 10 && x < 182) || (x >= 190 && x < 244)))
                return true;
        return false;
    };
    Clear();
    world->PaintScoreBoard();
    std::vector<DWORD> painted = Board();
    int name_ink = 0, at_the_edge = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            const DWORD p = painted[size_t(y) * 256 + size_t(x)];
            EXPECT_TRUE(!p || in_a_cell(x, y)) << x << "," << y;
            // name_ink counts ink in the first row's name column, and at_the_edge counts ink in
            // that column's last 12 pixels.
            name_ink += p && x < 182 && y < 39;
            at_the_edge += p && x >= 170 && x < 182 && y < 39;
        }
    EXPECT_GT(name_ink, 200);
    EXPECT_GT(at_the_edge, 0) << "the name is drawn up to its cell's edge";

    // The rows change places: what is left equals a fresh painting.
    b->score = 99999;
    world->PaintScoreBoard();
    ASSERT_EQ(world->score_order[0], b);
    // Painting again without clearing must equal a painting on a cleared board, so any leftover of
    // the long name would show here.
    const std::vector<DWORD> repainted = Board();
    Clear();
    world->PaintScoreBoard();
    const std::vector<DWORD> fresh = Board();
    for (size_t i = 0; i < fresh.size(); ++i)
        ASSERT_EQ(repainted[i], fresh[i]) << "left behind at " << i % 256 << "," << i / 256;
    // The board must have changed at all, or the comparison above would prove nothing.
    EXPECT_NE(repainted, painted);
}

TEST(HudQuadTest, TextureStandsUpright)
{
    // Returns a new array of four vertices, which the caller frees with delete[].
    D3DVERTEX *q = MakeHudQuad(100.0f, 0.0f, 37.0f, 296.0f, 0.0f, 1.0f);
    // Vertex 0 sits at the centre x minus half the 37 width and the centre z minus half the 296
    // height, with texture corner (1, 1).
    EXPECT_EQ(q[0].x, 100.0f - 18.5f);
    EXPECT_EQ(q[0].z, -148.0f);
    EXPECT_EQ(q[0].tu, 1.0f);
    EXPECT_EQ(q[0].tv, 1.0f);
    // Vertex 1 lies on the far z edge with tu 0 and vertex 2 on the far x edge with tv 0.
    EXPECT_EQ(q[1].z, 148.0f);
    EXPECT_EQ(q[1].tu, 0.0f);
    EXPECT_EQ(q[2].x, 100.0f + 18.5f);
    EXPECT_EQ(q[2].tv, 0.0f);
    EXPECT_EQ(q[3].tu, 0.0f);
    // Vertex 3's normal points along +y.
    EXPECT_EQ(q[3].ny, 1.0f);
    delete[] q;
}

} // namespace
