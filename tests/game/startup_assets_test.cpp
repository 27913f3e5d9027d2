// Start-up asset registration: the texture table, the animation frames, the
// model templates and scenery, the samples, and the default pack holding
// every name that start-up registers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "combat/scenery.h"
#include "combat/spinning_node.h"
#include "engine/anim_desc.h"
#include "engine/app.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/material.h"
#include "engine/model_loader.h"
#include "engine/resource_pack.h"
#include "engine/scene_node.h"
#include "game/startup_assets.h"
#include "engine/surface_cache.h"

namespace {

// Single-precision pi, used to turn the expected spin speeds, given in degrees, into radians.
const float pi = 3.14159265358979f;

// Reads an entry's name by index, giving an empty string when there is no entry or the entry has
// no name, so comparisons never dereference null.
std::string Name(SurfaceCache &cache, int32_t index)
{
    const SurfaceCacheEntry *e = cache.GetEntry(index);
    return e && e->name ? e->name : "";
}

// The fixed texture_cache entries as the table gives them, in order.
std::vector<std::string> FixedTextures()
{
    // The six named textures take indices 0 to 5: life.jpg at 0, the planet map at 3 and the
    // second cloud map at 5.
    std::vector<std::string> names = {"life.jpg", "topscorers.jpg", "teamscore.jpg", "earthmap.jpg",
                                      "earthcloudmaptrans.jpg", "earthcloudmap.jpg"};
    char buf[32];
    // Ten sun frames, sun00.jpg to sun09.jpg, at indices 6 to 15; "%d" after a literal 0 is enough
    // because only 0 to 9 occur.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(buf, sizeof buf, "sun0%d.jpg", i);
        names.push_back(buf);
    }
    // Ten star frames at indices 16 to 25.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(buf, sizeof buf, "star0%d.jpg", i);
        names.push_back(buf);
    }
    // Nine single names at 26 to 34: the tails at 26 and 27, flare0 at 28, flare1 at 29 (the bolt
    // texture), the flares up to 32, then press02 and press01 at 33 and 34.
    for (const char *n : {"tail01.jpg", "tail02.jpg", "flare0.jpg", "flare1.jpg", "flare2.jpg", "flare3.jpg",
                          "flare4.jpg", "press02.jpg", "press01.jpg"})
        names.push_back(n);
    // 24 crosshair frames, cross00.jpg to cross23.jpg, at 35 to 58, giving 6 + 10 + 10 + 9 + 24 =
    // 59 names.
    for (int i = 0; i < 24; ++i) {
        std::snprintf(buf, sizeof buf, "cross%02d.jpg", i);
        names.push_back(buf);
    }
    return names;
}

// Gives each test a fresh temporary directory and empty global caches, lists and scenery, because
// RegisterStartupAssets writes into process-wide globals that would otherwise carry over between
// tests.
class StartupAssets : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vx_startup_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the path of the
        // directory it created.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Points TMPDIR at the test directory, so temporary files placed through TMPDIR land where
        // TearDown removes them.
        setenv("TMPDIR", dir_.c_str(), 1);
        Reset();
    }
    void TearDown() override
    {
        // Reset frees what the last registration built; the pack is freed separately because Reset
        // leaves it open, which lets a test register twice.
        Reset();
        delete resource_pack;
        resource_pack = nullptr;
        // Removes the directory with everything copied or extracted into it; the quotes keep the
        // mkdtemp path as one shell argument.
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    void Reset()
    {
        texture_cache.Clear();
        hud_images.Clear();
        // The lists hand back untyped items, so each is cast back to the type start-up stored
        // before delete, and the right destructor runs; Clear follows so no freed pointer stays
        // listed.
        for (int32_t i = 0; i < anim_list.GetCount(); ++i)
            delete static_cast<AnimDesc *>(anim_list.GetItem(i));
        anim_list.Clear();
        for (int32_t i = 0; i < model_list.GetCount(); ++i)
            delete static_cast<SceneNode *>(model_list.GetItem(i));
        model_list.Clear();
        for (int32_t i = 0; i < material_list.GetCount(); ++i)
            delete static_cast<Material *>(material_list.GetItem(i));
        material_list.Clear();
        // Each scenery global is deleted and then nulled, so a second Reset, TearDown or a later
        // test never frees it twice; delete of null does nothing when start-up did not run.
        delete backdrop_layer;
        delete planet_surface;
        delete planet_clouds;
        delete planet_atmosphere;
        delete sun_sprite;
        backdrop_layer = planet_surface = planet_clouds = nullptr;
        planet_atmosphere = nullptr;
        sun_sprite = nullptr;
        // -1 is the no-samples value the sample test expects after loading without DirectSound.
        fire_sound_first = hit_sound_first = explosion_sound_first = -1;
    }
    void OpenPack(const std::string &path)
    {
        // Replaces any pack an earlier call opened; the tests open dir_/empty.pak, which nothing
        // creates, and expect it to hold no entries.
        delete resource_pack;
        resource_pack = new ResourcePack(path.c_str(), 0);
    }
    AnimDesc *Anim(int32_t i) { return static_cast<AnimDesc *>(anim_list.GetItem(i)); }

    std::string dir_;
};

TEST_F(StartupAssets, FixedTexturesTakeIndices0To58InTableOrder)
{
    OpenPack(dir_ + "/empty.pak");
    // With no entries in the pack, only the fixed table and the animation frames reach
    // texture_cache.
    RegisterStartupAssets();

    const std::vector<std::string> fixed = FixedTextures();
    // Checks the helper itself: 59 fixed names, one for each of indices 0 to 58.
    ASSERT_EQ(fixed.size(), 59u);
    ASSERT_GE(texture_cache.GetCount(), 59);
    for (int32_t i = 0; i < 59; ++i) {
        SCOPED_TRACE(i);
        const SurfaceCacheEntry *e = texture_cache.GetEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Name(texture_cache, i), fixed[i]);
        // Only the planet and the two cloud maps are kept; only the clouds have alpha.
        EXPECT_EQ(e->keep, (i >= 3 && i <= 5) ? 1 : 0);
        EXPECT_EQ(e->kind, i == 5 ? 1 : 0);
        // Registration records names and flags only; the test expects no surface yet.
        EXPECT_EQ(e->surface, nullptr);
    }
    EXPECT_EQ(life_texture, 0);
    EXPECT_EQ(top_scorers_texture, 1);
    EXPECT_EQ(team_score_texture, 2);
    EXPECT_EQ(planet_texture, 3);
    EXPECT_EQ(cloud_texture, 5);
    EXPECT_EQ(sun_first_texture, 6);
    EXPECT_EQ(sun_texture_count, 10);
    EXPECT_EQ(star_first_texture, 16);
    EXPECT_EQ(star_texture_count, 10);
    EXPECT_EQ(tail_texture, 26);
    EXPECT_EQ(flare_texture, 28);
    EXPECT_EQ(bolt_texture, 29);
    // The two press textures sit just before the crosshair frames, so crosshair_texture - 2 and -
    // 1 are 33 and 34.
    EXPECT_EQ(Name(texture_cache, crosshair_texture - 2), "press02.jpg");
    EXPECT_EQ(Name(texture_cache, crosshair_texture - 1), "press01.jpg");
    EXPECT_EQ(crosshair_texture, 35);

    // The HUD cache is separate and all five of its entries are unkept; topscorers.jpg,
    // teamscore.jpg and life.jpg are registered in both caches.
    ASSERT_EQ(hud_images.GetCount(), 5);
    const char *hud[] = {"black.jpg", "topscorers.jpg", "teamscore.jpg", "life.jpg", "lifeel.jpg"};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Name(hud_images, i), hud[i]);
        EXPECT_EQ(hud_images.GetEntry(i)->keep, 0);
    }
}

TEST_F(StartupAssets, AnimationFramesFollowInListOrder)
{
    OpenPack(dir_ + "/empty.pak");
    RegisterStartupAssets();

    struct Row {
        const char *prefix;
        int32_t frames, first_texture, kind;
    };
    // Each first texture is the previous one plus its frame count, starting just after the 59
    // fixed entries: 59 + 16 = 75, 75 + 16 = 91, 123 + 15 = 138, 138 + 15 = 153, and the 21 wave
    // frames end at 174.
    const Row rows[] = {{"exp01_", 16, 59, 0},   {"exp02_", 16, 75, 0},   {"exp03_", 16, 91, 0},
                        {"smoke01_", 16, 107, 0}, {"smoke02_", 15, 123, 0}, {"smoke03_", 15, 138, 0},
                        {"wave", 21, 153, 1}};
    ASSERT_EQ(anim_list.GetCount(), 7);
    for (int32_t a = 0; a < 7; ++a) {
        SCOPED_TRACE(rows[a].prefix);
        AnimDesc *anim = Anim(a);
        ASSERT_NE(anim, nullptr);
        EXPECT_STREQ(anim->prefix, rows[a].prefix);
        EXPECT_EQ(anim->first_frame, 0);
        EXPECT_EQ(anim->frame_count, rows[a].frames);
        EXPECT_EQ(anim->play_count, 1);
        EXPECT_EQ(anim->kind, rows[a].kind);
        EXPECT_EQ(anim->first_texture, rows[a].first_texture);
        for (int32_t n = 0; n < rows[a].frames; ++n) {
            char name[32];
            // Frame names are the prefix plus a two-digit frame number, e.g. smoke02_14.jpg as the
            // last of the 15 smoke02 frames.
            std::snprintf(name, sizeof name, "%s%02d.jpg", rows[a].prefix, n);
            const SurfaceCacheEntry *e = texture_cache.GetEntry(anim->first_texture + n);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(Name(texture_cache, anim->first_texture + n), name);
            // Every animation frame is kept, unlike most fixed textures.
            EXPECT_EQ(e->keep, 1);
            // The wave frames take their alpha from "waveNN.jpg1".
            EXPECT_EQ(e->kind, rows[a].kind);
        }
    }
    // Nothing else without models in the pack.
    EXPECT_EQ(texture_cache.GetCount(), 174);
}

TEST_F(StartupAssets, ModelTemplatesAndSceneryWithoutModelFiles)
{
    OpenPack(dir_ + "/empty.pak");
    RegisterStartupAssets();

    // The factory pointer must be set even when no model file is found.
    EXPECT_EQ(model_node_factory, &CreateModelNode);
    // Missing models leave empty nodes that are still appended.
    ASSERT_EQ(model_list.GetCount(), 7);
    // model_list holds the ships at 0 to 2, the asteroids at 3 to 5 and the rocket at 6, in the
    // order the asked-models list gives their files.
    EXPECT_EQ(ship_model_first, 0);
    EXPECT_EQ(ship_model_count, 3);
    EXPECT_EQ(asteroid_model_first, 3);
    EXPECT_EQ(asteroid_model_count, 3);
    EXPECT_EQ(rocket_model_index, 6);
    for (int32_t i = 0; i < 7; ++i) {
        SceneNode *node = static_cast<SceneNode *>(model_list.GetItem(i));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->smoothing_allowed, 1);
        // Ships and rocket are turned half round y; asteroids stay as loaded.
        const bool turned = i <= 2 || i == 6;
        // A half turn about y negates the x and z diagonal terms of the local matrix, so _11 and
        // _33 read -1 for turned nodes and 1 otherwise.
        EXPECT_NEAR(node->local._11, turned ? -1.0f : 1.0f, 1e-5f) << i;
        EXPECT_NEAR(node->local._33, turned ? -1.0f : 1.0f, 1e-5f) << i;
    }
    // Only the last ship, at index 2, carries the six-engine flag; index 1 is not checked.
    EXPECT_EQ(static_cast<SceneNode *>(model_list.GetItem(0))->six_engines, 0);
    EXPECT_EQ(static_cast<SceneNode *>(model_list.GetItem(2))->six_engines, 1);

    ASSERT_NE(backdrop_layer, nullptr);
    ASSERT_NE(planet_surface, nullptr);
    ASSERT_NE(planet_clouds, nullptr);
    ASSERT_NE(planet_atmosphere, nullptr);
    ASSERT_NE(sun_sprite, nullptr);
    EXPECT_EQ(backdrop_layer->spin_speed, 0.0f);
    EXPECT_EQ(backdrop_layer->prelit, 1);
    EXPECT_EQ(planet_surface->prelit, 0);
    // Speeds given in degrees are stored in radians: -0.1 degree is about -0.001745 and the
    // clouds' -0.09 about -0.001571; 1e-7 allows for float rounding.
    EXPECT_NEAR(planet_surface->spin_speed, -0.1f * pi / 180.0f, 1e-7f);
    EXPECT_NEAR(planet_clouds->spin_speed, -0.09f * pi / 180.0f, 1e-7f);
    EXPECT_EQ(planet_atmosphere->spin_speed, 0.0f);
    for (SceneNode *n : {static_cast<SceneNode *>(backdrop_layer), static_cast<SceneNode *>(planet_surface),
                         static_cast<SceneNode *>(planet_clouds), static_cast<SceneNode *>(planet_atmosphere)})
        EXPECT_EQ(n->smoothing_allowed, 1);
    EXPECT_EQ(sun_sprite->radius, 900.0f);
    EXPECT_EQ(sun_sprite->position, D3DVECTOR(4000, 2000, -4000));
    // texture_a must fall among the ten sun frames, indices 6 to 15.
    EXPECT_GE(sun_sprite->texture_a, 6);
    EXPECT_LT(sun_sprite->texture_a, 16);
    // planet_radius is taken from the surface node, so the two agree even when no model loaded.
    EXPECT_EQ(planet_radius, planet_surface->radius);
}

// The names the pack report gives are the model files start-up asked for,
// each once, in their order: the planet's are built in strings of the
// start-up's own that are gone by the time the report reads them.
TEST_F(StartupAssets, TheAskedModelsAreTheFilesStartUpLoads)
{
    OpenPack(dir_ + "/empty.pak");
    RegisterStartupAssets();
    const AskedAssets asked = AskedStartupAssets();
    const std::vector<std::string> models = {"earth1.3d1", "athmo21.3d1",    "ship02.3d1",     "ship03.3d1",
                                             "ship04.3d1", "asteroid01.3d1", "asteroid02.3d1", "rocket01.3d1"};
    // Whole vectors are compared, so a duplicate, a missing name or a different order fails.
    EXPECT_EQ(asked.models, models);
}

TEST_F(StartupAssets, SamplesStayUnloadedWithoutDirectSound)
{
    OpenPack(dir_ + "/empty.pak");
    // The sound manager has no DirectSound: loading is inert.
    LoadStartupSamples();
    // Each first index stays at the -1 that Reset set, showing that no sample was added.
    EXPECT_EQ(fire_sound_first, -1);
    EXPECT_EQ(hit_sound_first, -1);
    EXPECT_EQ(explosion_sound_first, -1);
}

TEST_F(StartupAssets, DefaultPackHoldsEveryRegisteredName)
{
    // A copy: the game opens its pack for writing.
    const std::string copy = dir_ + "/kelvara.pak";
    // The copy must succeed before the pack is opened; VX_DEFAULT_PACK is spliced into the shell
    // command as a quoted path.
    ASSERT_EQ(std::system(("cp '" VX_DEFAULT_PACK "' '" + copy + "'").c_str()), 0);
    OpenPack(copy);
    // A non-empty count shows the copy opened as a real pack and not as an empty new one.
    ASSERT_GT(resource_pack->GetCount(), 0);
    RegisterStartupAssets();

    // The model files are found (each template got a mesh tree) ...
    for (int32_t i = 0; i < model_list.GetCount(); ++i) {
        SceneNode *node = static_cast<SceneNode *>(model_list.GetItem(i));
        // A template counts as found when it has child nodes or a mesh of its own.
        EXPECT_GT(node->children.GetCount() + (node->mesh ? 1 : 0), 0) << i;
    }
    EXPECT_GT(planet_radius, 0.0f);
    // ... and so the models' textures are registered after the fixed ones.
    EXPECT_GT(texture_cache.GetCount(), 174);

    // Every name either cache registered, whether fixed, animated or from a model, must be an
    // entry of the pack.
    for (SurfaceCache *cache : {static_cast<SurfaceCache *>(&texture_cache), &hud_images})
        for (int32_t i = 0; i < cache->GetCount(); ++i) {
            const SurfaceCacheEntry *e = cache->GetEntry(i);
            EXPECT_GE(resource_pack->Find(e->name), 0) << e->name;
            // Kind 1 entries also need a companion entry whose name is theirs with a trailing 1.
            if (e->kind == 1) {
                EXPECT_GE(resource_pack->Find((std::string(e->name) + "1").c_str()), 0) << e->name;
            }
        }
    // Names used outside the two caches: the loading picture, the eight model files and the eight
    // sound samples.
    for (const char *name :
         {"loading.jpg", "earth1.3d1", "athmo21.3d1", "ship02.3d1", "ship03.3d1", "ship04.3d1", "asteroid01.3d1",
          "asteroid02.3d1", "rocket01.3d1", "fire_sound01.wav", "fire_sound02.wav", "fire_sound03.wav",
          "hit_sound01.wav", "hit_sound02.wav", "exp_sound01.wav", "exp_sound02.wav", "exp_sound03.wav"})
        EXPECT_GE(resource_pack->Find(name), 0) << name;
}

} // namespace

// The start-up counts as having got something when one model came, though
// no picture did (there is no display here to load pictures on); with no
// pack entry at all it got nothing.
TEST_F(StartupAssets, OneModelIsSomethingLoadedAndAnEmptyPackIsNothing)
{
    OpenPack(dir_ + "/empty.pak");
    RegisterStartupAssets();
    // An empty pack gives nothing, so the check must be false.
    EXPECT_FALSE(AnyStartupAssetLoaded());
    // Frees the first registration so the second starts from empty globals.
    Reset();

    std::string model;
    {
        // A copy: the pack is opened for writing.
        ASSERT_EQ(std::system(("cp '" VX_DEFAULT_PACK "' '" + dir_ + "/all.pak'").c_str()), 0);
        // The inner scope ends this pack's life before one.pak is opened.
        ResourcePack all((dir_ + "/all.pak").c_str(), 0);
        // The test needs a non-null path to the extracted copy.
        const char *path = all.ExtractByName("ship02.3d1", 0);
        ASSERT_NE(path, nullptr);
        // Out of the temporary directory, where the pack deletes what it extracted.
        ASSERT_EQ(mkdir((dir_ + "/in").c_str(), 0755), 0);
        model = dir_ + "/in/ship02.3d1";
        // Moving the file, not copying it, leaves nothing at the extracted path for the pack to
        // delete.
        ASSERT_EQ(std::rename(path, model.c_str()), 0);
    }
    OpenPack(dir_ + "/one.pak");
    // AddFile returns 0 on success, making ship02.3d1 the only entry of the new pack.
    ASSERT_EQ(resource_pack->AddFile(model.c_str()), 0);
    RegisterStartupAssets();
    // One model is enough for the check to turn true.
    EXPECT_TRUE(AnyStartupAssetLoaded());
}
