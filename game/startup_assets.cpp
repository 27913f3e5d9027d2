/*
 * Registers the names of every texture and HUD picture the match uses, the sprite animations, the
 * planet layers, the sun and the model templates, and stores the resulting indices in globals that
 * the match reads. RegisterStartupAssets sets the order: texture groups first, then the animation
 * list whose frames RegisterAnimFrames adds, then scenery and templates, whose mount points are
 * looked up straight after loading. AnyStartupAssetLoaded and AskedStartupAssets later inspect the
 * same caches and lists; the second gathers each asked name once. LoadStartupSamples loads the
 * sound samples and marks them as asked.
 */
#include "game/startup_assets.h"

#include <cstdio>
#include <strings.h>
#include <string>

#include "combat/scenery.h"
#include "combat/spinning_node.h"
#include "engine/anim_desc.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/model_loader.h"
#include "engine/scene_node.h"
#include "engine/sound_manager_3d.h"
#include "engine/surface_cache.h"
#include "platform/d3dutil.h"

namespace {

const float pi = 3.14159265358979f;

// Registers the entries of one fixed group: the index of the first; the
// index of the last goes to *last_index when asked for.
int32_t AddGroup(const char *format, int32_t first, int32_t last, int32_t *last_index = nullptr)
{
    // Stays -1 when first > last, because no name is registered then.
    int32_t first_index = -1;
    for (int32_t n = first; n <= last; ++n) {
        char name[64];
        // The format takes the entry number, so "sun%02d.jpg" with 3 gives "sun03.jpg".
        std::snprintf(name, sizeof name, format, n);
        const int32_t index = texture_cache.AddDeferred(name, 0);
        if (n == first)
            first_index = index;
        if (last_index)
            *last_index = index;
    }
    return first_index;
}

void AddAnim(const char *prefix, int32_t frames, int32_t kind)
{
    AnimDesc *anim = new AnimDesc;
    anim->prefix = prefix;
    anim->first_frame = 0;
    anim->frame_count = frames;
    anim->play_count = 1;
    // -1 until RegisterAnimFrames registers the frames and stores the first frame's index.
    anim->first_texture = -1;
    anim->kind = kind;
    anim_list.Add(anim);
}

// Engines 01, [06,] 02, 05, 03, 04, then the gun and the two launchers.
void FindShipMounts(SceneNode *ship, int32_t six_engines)
{
    // The flame_size slots follow this search order, 0 to 5. Without six engines, main slot 1 and
    // flame_size[1] are left as they were.
    ship->FindSocketFrame("Engine[S]01", &ship->main_engine_pos[0], &ship->main_engine_fwd[0], &ship->flame_size[0]);
    if (six_engines)
        ship->FindSocketFrame("Engine[S]06", &ship->main_engine_pos[1], &ship->main_engine_fwd[1],
                              &ship->flame_size[1]);
    ship->FindSocketFrame("Engine[S]02", &ship->side_engine_pos[0], &ship->side_engine_fwd[0], &ship->flame_size[2]);
    ship->FindSocketFrame("Engine[S]05", &ship->side_engine_pos[1], &ship->side_engine_fwd[1], &ship->flame_size[3]);
    ship->FindSocketFrame("Engine[S]03", &ship->side_engine_pos[2], &ship->side_engine_fwd[2], &ship->flame_size[4]);
    ship->FindSocketFrame("Engine[S]04", &ship->side_engine_pos[3], &ship->side_engine_fwd[3], &ship->flame_size[5]);
    // The axis finders also give a forward point; it is not kept.
    D3DVECTOR unused(0.0f, 0.0f, 0.0f);
    ship->FindSocketAxis("Gun[S]01", &ship->gun_pos, &unused);
    ship->FindSocketAxis("RocketLauncher[S]01", &ship->launcher_pos[0], &unused);
    ship->FindSocketAxis("RocketLauncher[S]02", &ship->launcher_pos[1], &unused);
    // The flag is stored so later code knows whether main slot 1 was filled.
    ship->six_engines = six_engines;
}

SceneNode *LoadTemplate(const char *file, const D3DMATRIX *turn)
{
    SceneNode *node = new SceneNode();
    node->smoothing_allowed = 1;
    node->LoadModel(file);
    if (turn)
        node->local = node->local * *turn;
    return node;
}

} // namespace

void RegisterAnimFrames()
{
    for (int32_t i = 0; i < anim_list.GetCount(); ++i) {
        AnimDesc *anim = static_cast<AnimDesc *>(anim_list.GetItem(i));
        // Empty slots in the list are skipped.
        if (!anim)
            continue;
        for (int32_t n = anim->first_frame; n < anim->first_frame + anim->frame_count; ++n) {
            char name[64];
            // Frame numbers are two digits: prefix "exp01_" with frame 3 gives "exp01_03.jpg", and
            // "wave" with frame 7 gives "wave07.jpg".
            std::snprintf(name, sizeof name, "%s%02d.jpg", anim->prefix, n);
            const int32_t index =
                anim->kind == 1 ? texture_cache.AddDeferredAlpha(name, 1) : texture_cache.AddDeferred(name, 1);
            // An animation with frame_count 0 registers nothing and keeps first_texture at -1.
            if (n == anim->first_frame)
                anim->first_texture = index;
        }
    }
}

void RegisterStartupAssets()
{
    // The loaders ask the combat's factory for each mesh object's node, so
    // that radar dishes spin.
    model_node_factory = CreateModelNode;

    // 1. Nothing is loaded yet.
    page_images_a.ReleaseAll();
    page_images_b.ReleaseAll();

    // 2. The match's 2D pictures.
    for (const char *name : {"black.jpg", "topscorers.jpg", "teamscore.jpg", "life.jpg", "lifeel.jpg"})
        hud_images.AddDeferred(name, 0);
    hud_images.ReleaseAll();

    // 3. The fixed textures of the match.
    life_texture = texture_cache.AddDeferred("life.jpg", 0);
    top_scorers_texture = texture_cache.AddDeferred("topscorers.jpg", 0);
    team_score_texture = texture_cache.AddDeferred("teamscore.jpg", 0);
    planet_texture = texture_cache.AddDeferred("earthmap.jpg", 1);
    // This texture is registered but its index is not kept.
    texture_cache.AddDeferred("earthcloudmaptrans.jpg", 1);
    cloud_texture = texture_cache.AddDeferredAlpha("earthcloudmap.jpg", 1);
    int32_t last = -1;
    sun_first_texture = AddGroup("sun%02d.jpg", 0, 9, &last);
    // The count is the span from the first index to the last. It equals the ten names only if the
    // cache hands out consecutive indices.
    sun_texture_count = last - sun_first_texture + 1;
    star_first_texture = AddGroup("star%02d.jpg", 0, 9, &last);
    star_texture_count = last - star_first_texture + 1;
    // Only the first of the two tail textures is remembered. The same holds for the 24 crosshairs
    // below.
    tail_texture = AddGroup("tail%02d.jpg", 1, 2);
    flare_texture = texture_cache.AddDeferred("flare0.jpg", 0);
    bolt_texture = texture_cache.AddDeferred("flare1.jpg", 0);
    AddGroup("flare%d.jpg", 2, 4);
    texture_cache.AddDeferred("press02.jpg", 0);
    texture_cache.AddDeferred("press01.jpg", 0);
    crosshair_texture = AddGroup("cross%02d.jpg", 0, 23);

    // 4. The animations of the sprite effects and their frames.
    anim_list.Clear();
    AddAnim("exp01_", 16, 0);
    AddAnim("exp02_", 16, 0);
    AddAnim("exp03_", 16, 0);
    AddAnim("smoke01_", 16, 0);
    AddAnim("smoke02_", 15, 0);
    AddAnim("smoke03_", 15, 0);
    AddAnim("wave", 21, 1);
    RegisterAnimFrames();

    // 5. The planet's layers and its atmosphere.
    // The nodes point at their model names, so the names live as long as the
    // scene does.
    static char planet_model[32], atmosphere_model[32];
    // With detail_level 2 the names become "earth2.3d1" and "athmo22.3d1".
    std::snprintf(planet_model, sizeof planet_model, "earth%d.3d1", (int)detail_level);
    std::snprintf(atmosphere_model, sizeof atmosphere_model, "athmo2%d.3d1", (int)detail_level);
    // The backdrop, the surface and the clouds all load the same planet model. They differ in spin
    // rate, given in degrees and converted to radians, and the backdrop is also prelit.
    backdrop_layer = new SpinningNode(0.0f);
    backdrop_layer->smoothing_allowed = 1;
    backdrop_layer->prelit = 1;
    backdrop_layer->LoadModel(planet_model);
    planet_surface = new SpinningNode(-0.1f * pi / 180.0f);
    planet_surface->smoothing_allowed = 1;
    planet_surface->LoadModel(planet_model);
    planet_clouds = new SpinningNode(-0.09f * pi / 180.0f);
    planet_clouds->smoothing_allowed = 1;
    planet_clouds->LoadModel(planet_model);
    planet_atmosphere = new AtmosphereNode();
    planet_atmosphere->smoothing_allowed = 1;
    planet_atmosphere->LoadModel(atmosphere_model);

    // 6. The sun.
    sun_sprite = new SunSprite(900.0f, D3DVECTOR(4000.0f, 2000.0f, -4000.0f));

    // 7. The model templates: ships and rocket turned to face the other way;
    // the mount points are found after the turn, in the turned model's space.
    D3DMATRIX turn;
    D3DUtil_SetRotateYMatrix(turn, pi);
    model_list.Clear();
    const char *ships[] = {"ship02.3d1", "ship03.3d1", "ship04.3d1"};
    for (int32_t i = 0; i < 3; ++i) {
        SceneNode *ship = LoadTemplate(ships[i], &turn);
        const int32_t index = model_list.Add(ship);
        if (i == 0)
            ship_model_first = index;
        // Only the third ship, ship04, has the sixth engine.
        FindShipMounts(ship, i == 2 ? 1 : 0);
    }
    // The templates are found as the first index plus a fixed count of 3.
    ship_model_count = 3;
    // The second asteroid file gives two templates.
    const char *asteroids[] = {"asteroid01.3d1", "asteroid02.3d1", "asteroid02.3d1"};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t index = model_list.Add(LoadTemplate(asteroids[i], nullptr));
        if (i == 0)
            asteroid_model_first = index;
    }
    asteroid_model_count = 3;
    SceneNode *rocket = LoadTemplate("rocket01.3d1", &turn);
    rocket_model_index = model_list.Add(rocket);
    // The rocket has a single engine socket. Its forward direction is kept, unlike the ship gun's.
    rocket->FindSocketAxis("Engine01", &rocket->main_engine_pos[0], &rocket->main_engine_fwd[0]);

    // 8.
    planet_radius = planet_surface->radius;
    // Only names and indices stay registered here. WinMain creates the texture surfaces later with
    // ReloadAll, once the 3D device exists.
    texture_cache.ReleaseAll();
}

bool AnyStartupAssetLoaded()
{
    // Returns at the first texture or HUD picture that has a surface.
    for (SurfaceCache *cache : {static_cast<SurfaceCache *>(&texture_cache), &hud_images})
        for (int32_t i = 0; i < cache->GetCount(); ++i)
            if (const SurfaceCacheEntry *e = cache->GetEntry(i); e && e->surface)
                return true;
    for (int32_t i = 0; i < model_list.GetCount(); ++i)
        if (const auto *node = static_cast<const SceneNode *>(model_list.GetItem(i));
            node && (node->mesh || node->children.GetCount() > 0))
            return true;
    return false;
}

namespace {

const char *const kSampleEntries[][2] = {
    {"fire_sound01", "fire_sound01.wav"}, {"fire_sound02", "fire_sound02.wav"}, {"fire_sound03", "fire_sound03.wav"},
    {"hit_sound01", "hit_sound01.wav"},   {"hit_sound02", "hit_sound02.wav"},   {"exp_sound01", "exp_sound01.wav"},
    {"exp_sound02", "exp_sound02.wav"},   {"exp_sound03", "exp_sound03.wav"},
};
// Set by LoadStartupSamples. Until then AskedStartupAssets lists no samples, because nothing has
// asked for them.
bool samples_asked = false;

// Names are compared without case across all four lists, so "Life.jpg" and "life.jpg" count as one
// name.
bool Listed(const AskedAssets &asked, const char *name)
{
    for (const auto *list : {&asked.pictures_at_start, &asked.pictures_later, &asked.models, &asked.samples})
        for (const std::string &n : *list)
            if (strcasecmp(n.c_str(), name) == 0)
                return true;
    return false;
}

void AddOnce(AskedAssets &asked, std::vector<std::string> &list, const char *name)
{
    // Null and empty names are never added.
    if (name && *name && !Listed(asked, name))
        list.push_back(name);
}

} // namespace

AskedAssets AskedStartupAssets()
{
    AskedAssets asked;
    // The ones loaded at start first, so a name in both lists counts there.
    for (int32_t keep : {1, 0})
        for (SurfaceCache *cache : {static_cast<SurfaceCache *>(&texture_cache), &hud_images})
            for (int32_t i = 0; i < cache->GetCount(); ++i)
                if (const SurfaceCacheEntry *e = cache->GetEntry(i); e && e->name && (e->keep != 0) == (keep != 0))
                    AddOnce(asked, keep ? asked.pictures_at_start : asked.pictures_later, e->name);
    // The three planet layers share one model name, so that name appears once in models.
    for (const SceneNode *node : {static_cast<const SceneNode *>(backdrop_layer), static_cast<const SceneNode *>(
                                      planet_surface), static_cast<const SceneNode *>(planet_clouds),
                                  static_cast<const SceneNode *>(planet_atmosphere)})
        if (node)
            AddOnce(asked, asked.models, node->name);
    for (int32_t i = 0; i < model_list.GetCount(); ++i)
        if (const auto *node = static_cast<const SceneNode *>(model_list.GetItem(i)))
            AddOnce(asked, asked.models, node->name);
    if (samples_asked)
        for (const auto &sample : kSampleEntries)
            AddOnce(asked, asked.samples, sample[1]);
    return asked;
}

void LoadStartupSamples()
{
    samples_asked = true;
    int32_t index[8];
    // The loop's 8 matches the eight rows of kSampleEntries.
    for (int32_t i = 0; i < 8; ++i)
        index[i] = sound_manager.LoadSample(kSampleEntries[i][0], kSampleEntries[i][1]);
    // The first index of each group is kept: three fire sounds from row 0, two hit sounds from row
    // 3, three explosions from row 5.
    fire_sound_first = index[0];
    hit_sound_first = index[3];
    explosion_sound_first = index[5];
}
