/*
 * Advances and draws one frame of the match. World::Frame splits the time since the last frame
 * into 25 ms simulation steps, with the remainder in the last one, and runs RunStep for each. It
 * then draws the scene and the HUD and stores the frame time. Ships, ship-to-ship collisions and
 * projectiles advance on every step; the camera, asteroids and ship-to-asteroid collisions advance
 * on the last step only. DrawScene draws in layers (sky, planet, opaque objects, a transparent
 * pass, the lens flare) and restores the render states each layer changed. StepAndSweep deletes
 * dead projectiles, explosions and effects and compacts their lists.
 */
#include "combat/asteroid.h"
#include "combat/projectile.h"
#include "combat/scenery.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/texture_surface.h"
#include "platform/d3d.h"
#include "platform/d3dutil.h"

// Length of a full simulation step in milliseconds; Frame cuts each frame's elapsed time into
// steps of this length.
static const uint32_t step_ms = 25;

// Calls act on each element of a list of T from index `first` on, in list
// order, skipping empty slots; the count is read again before each step.
template <class T, class Act>
static void EachOf(const TListMy &list, int32_t first, const Act &act)
{
    // GetCount is read again on each pass, so items that act appends are visited too.
    for (int32_t i = first; i < list.GetCount(); ++i)
        if (T *item = static_cast<T *>(list.GetItem(i)))
            act(item);
}

// Runs `step` on every element of a list of scene nodes in list order (also
// on elements appended meanwhile) and deletes those that end dead. The
// survivors close up in the same pass, so a step with many dead objects
// costs no more than one walk over the list; the slots between the
// survivors and the element at hand are null, never stale.
template <class Step>
static void StepAndSweep(TListMy &list, Step step)
{
    // Slots [0, keep) hold the survivors so far, in their original order, and keep is the slot for
    // the next one.
    int32_t keep = 0;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        SceneNode *node = static_cast<SceneNode *>(list.GetItem(i));
        if (!node)
            continue;
        step(node);
        if (node->dead) {
            // The slot is cleared before the delete, so a later step walking the list finds null
            // there instead of a freed node.
            list.SetItem(i, nullptr);
            delete node;
        } else {
            if (keep != i) {
                // Example: [A, B, C] where B dies. At i = 1, B is deleted. At i = 2, C moves to
                // slot 1. The count becomes 2.
                list.SetItem(keep, node);
                list.SetItem(i, nullptr);
            }
            ++keep;
        }
    }
    // Drops the null tail left behind by moved or deleted nodes.
    list.SetCount(keep);
}

void World::Frame(int32_t now, IDirect3DDevice7 *device)
{
    const StepTime step = ComputeStepTime(now, last_frame_time);
    int32_t elapsed = step.elapsed;
    float dt = step.dt;
    // While paused, time stands still. One step of length 0 runs at last_frame_time, dt is 0, and
    // the HUD timer does not count down.
    if (paused) {
        dt = 0.0f;
        now = last_frame_time;
        elapsed = 0;
    }

    // Step plan. There is no cap: a long gap is simulated whole, one 25 ms
    // step after another. Counters are unsigned so that any gap ends.
    const uint32_t span = static_cast<uint32_t>(elapsed);
    // Example: a span of 60 gives 60 / 25 = 2 steps with remainder 10, so 3 steps of 25, 25 and
    // 10. A span of 50 gives 2 steps of 25. A span of 25 or less gives a single step of the whole
    // span.
    uint32_t steps = 1, last_length = span;
    if (span > step_ms) {
        steps = span / step_ms;
        last_length = span - step_ms * steps;
        if (last_length > 0)
            ++steps;
        else
            last_length = step_ms;
    }
    // t is the absolute end time of each step; the last step ends at exactly last_frame_time +
    // span.
    uint32_t t = static_cast<uint32_t>(last_frame_time);
    for (uint32_t k = 0; k < steps; ++k) {
        const bool last_step = k + 1 == steps;
        t += last_step ? last_length : step_ms;
        // Only the final step passes last_step, which runs the once-per-frame updates in RunStep.
        RunStep(static_cast<int32_t>(t), last_step, device);
    }

    DrawScene(now, dt, device);
    DrawHud(elapsed, device);
    last_frame_time = now;
}

void World::RunStep(int32_t t, bool last_step, IDirect3DDevice7 *device)
{
    // Ships are updated on every step, so their motion keeps the 25 ms resolution.
    EachOf<Ship>(ships, 0, [&](Ship *ship) { ship->Update(t, device); });

    // The camera and asteroids move once per frame, to the frame's end time, and ships are tested
    // against asteroids only then.
    if (last_step) {
        camera.Update(t, device);
        EachOf<Asteroid>(asteroids, 0, [&](Asteroid *asteroid) { asteroid->Update(t, device); });
        for (int32_t i = 0; i < ships.GetCount(); ++i) {
            Ship *ship = static_cast<Ship *>(ships.GetItem(i));
            if (!ship || ship->dead)
                continue;
            // A ship stops testing asteroids as soon as a hit leaves it dead.
            for (int32_t k = 0; k < asteroids.GetCount() && !ship->dead; ++k)
                if (Asteroid *asteroid = static_cast<Asteroid *>(asteroids.GetItem(k)))
                    ship->CollideAsteroid(asteroid);
        }
    }

    // Pairs exist only with two or more ships.
    if (ships.GetCount() > 1)
        CollideShips();
    MoveProjectiles(t, device);
}

void World::CollideShips()
{
    // The count is taken once; ships are only read here, not added.
    const int32_t count = ships.GetCount();
    for (int32_t i = 0; i + 1 < count; ++i) {
        Ship *a = static_cast<Ship *>(ships.GetItem(i));
        if (!a || a->dead)
            continue;
        for (int32_t j = i + 1; j < count; ++j) {
            Ship *b = static_cast<Ship *>(ships.GetItem(j));
            if (!b)
                continue;
            // b's dead flag is not asked first: touching a wreck waiting at
            // its spawn point kills too.
            if (!(Magnitude(b->position - a->position) < a->radius + b->radius))
                continue;
            // Any overlap costs a its whole remaining health.
            a->TakeDamage(static_cast<float>(a->health));
            if (!b->dead) {
                // Both ships lose a point when they are on the same side; with different sides no
                // score changes here.
                if (a->side == b->side) {
                    a->score -= 1;
                    b->score -= 1;
                }
                b->TakeDamage(static_cast<float>(b->health));
                ReportGroupSuicide(a->list_index, b->list_index);
            } else {
                // Against a dead ship only a is penalised and reported.
                a->score -= 1;
                ReportSuicide(a->list_index);
            }
            // Each ship a handles at most one collision per call.
            break;
        }
    }
}

void World::MoveProjectiles(int32_t t, IDirect3DDevice7 *device)
{
    // Each shot is updated, then tested against asteroids and then ships. The sweep deletes any
    // shot left dead.
    StepAndSweep(projectiles, [&](SceneNode *node) {
        Projectile *shot = static_cast<Projectile *>(node);
        shot->Update(t, device);
        if (shot->dead)
            return;
        // Testing stops once the shot is dead, so the lists are only tested until its first fatal
        // hit.
        for (int32_t k = 0; k < asteroids.GetCount() && !shot->dead; ++k)
            if (Asteroid *asteroid = static_cast<Asteroid *>(asteroids.GetItem(k)))
                shot->HitAsteroid(asteroid);
        for (int32_t k = 0; k < ships.GetCount() && !shot->dead; ++k)
            if (Ship *ship = static_cast<Ship *>(ships.GetItem(k)))
                shot->HitShip(ship);
    });
}

void World::DrawScene(int32_t now, float dt, IDirect3DDevice7 *device)
{
    D3DMATRIX m_eye, m_offset, m_scale;
    D3DUtil_SetTranslateMatrix(m_eye, camera.eye);
    D3DUtil_SetTranslateMatrix(m_offset, planet_offset);
    // The planet is offset first and then moved with the eye.
    const D3DMATRIX m_planet = m_offset * m_eye;
    // The clouds use the planet's matrix scaled by 1.05, so they sit on a slightly larger shell
    // around it.
    D3DUtil_SetScaleMatrix(m_scale, 1.05f, 1.05f, 1.05f);

    // The flare grows by 0.01 per unit of dt and caps at 1; while paused dt is 0, so it stays put.
    flare_level += 0.01f * dt;
    if (flare_level > 1.0f)
        flare_level = 1.0f;

    // The sky: no depth, full ambient light, no sun light.
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    DWORD ambient = 0;
    // The ambient level is saved here and restored before the sun is drawn.
    device->GetRenderState(D3DRENDERSTATE_AMBIENT, &ambient);
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
    device->LightEnable(0, FALSE);
    if (backdrop_layer)
        backdrop_layer->RenderTreeWithTexture(now, m_eye, device, planet_texture + 1);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    EachOf<SceneNode>(star_sprites, 0, [&](SceneNode *star) { star->RenderTree(now, m_eye, device); });
    // Star clusters are untextured point lists in the eye transform, each drawn with its own
    // material.
    device->SetTexture(0, nullptr);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m_eye);
    EachOf<StarCluster>(star_clusters, 0, [&](StarCluster *cluster) {
        device->SetMaterial(&cluster->material);
        device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_VERTEX, cluster->vertices, cluster->vertex_count, 0);
    });
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, ambient);
    device->LightEnable(0, TRUE);
    // The sun is drawn after light and ambient are restored, with alpha blending still on.
    if (sun_sprite)
        sun_sprite->RenderTree(now, m_eye, device);

    // The planet, its atmosphere and its clouds.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    if (planet_surface)
        planet_surface->RenderTreeWithTexture(now, m_planet, device, planet_texture);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    if (planet_atmosphere)
        planet_atmosphere->RenderTree(now, m_planet, device);
    // Clouds blend by their alpha. Afterwards the additive ONE/ONE blend is set, and the
    // transparent ships and projectiles draw with it.
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (planet_clouds)
        planet_clouds->RenderTreeWithTexture(now, m_scale * m_planet, device, cloud_texture);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);

    // The opaque objects of the match.
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
    // Name tags are sized for every ship, the player's own included.
    EachOf<Ship>(ships, 0, [&](Ship *ship) { ship->SizeNameTag(); });
    // The player's own ship is never drawn.
    EachOf<Ship>(ships, player_present ? 1 : 0, [&](Ship *ship) { ship->Draw(device); });
    EachOf<Asteroid>(asteroids, 0, [&](Asteroid *asteroid) { asteroid->Draw(device); });
    EachOf<Projectile>(projectiles, 0, [&](Projectile *shot) { shot->Draw(device); });

    // The transparent pass is depth-tested against the opaque objects but writes no depth.
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    DrawTransparentPass(now, device);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
    // The flare comes last, with no depth test and no fog, so it lies over everything.
    DrawLensFlare(device);
}

void World::DrawTransparentPass(int32_t now, IDirect3DDevice7 *device)
{
    DWORD ambient = 0;
    device->GetRenderState(D3DRENDERSTATE_AMBIENT, &ambient);
    // Ship and projectile transparent parts are drawn at full ambient, without the sun light.
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
    device->LightEnable(0, FALSE);
    EachOf<Ship>(ships, player_present ? 1 : 0, [&](Ship *ship) { ship->DrawTransparent(device); });
    EachOf<Projectile>(projectiles, 0, [&](Projectile *shot) { shot->DrawTransparent(device); });

    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Explosions are stepped only here, at the frame time, with alpha blending, and deleted once
    // dead.
    StepAndSweep(explosions, [&](SceneNode *effect) { effect->Update(now, device); });

    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, ambient);
    device->LightEnable(0, TRUE);
    // Effects run with additive blending after light and ambient are restored.
    StepAndSweep(effects, [&](SceneNode *effect) { effect->Update(now, device); });
}

void World::DrawHud(int32_t elapsed, IDirect3DDevice7 *device)
{
    // Cleared before the repaint, so each change is painted once.
    if (event_changed) {
        event_changed = 0;
        PaintLastEvent();
        PaintScoreBoard();
    }
    if (event_timer > 0) {
        // Example: a timer of 1000 and an elapsed time of 40 leave 960. Once the timer reaches 0
        // or below, the event is neither drawn nor counted further.
        event_timer -= elapsed;
        if (event_timer > 0)
            DrawLastEvent(device);
    }
    // When both flags are set, the score board is painted twice in one frame.
    if (scores_changed) {
        PaintPlayerStatus();
        PaintScoreBoard();
        scores_changed = 0;
    }
    DrawPlayerStatus(device);
    DrawScoreBoard(device);

    // The quad is built by BuildHud before the first frame.
    if (paused && pause_quad) {
        const D3DMATRIX hud = HudMatrix(750.0f);
        SetHudMaterial(device, 1.0f);
        // Uses the texture two entries before crosshair_texture.
        device->SetTexture(0, TextureSurface(crosshair_texture - 2));
        D3DMATRIX m = hud;
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, pause_quad, 4, 0);
    }
}
