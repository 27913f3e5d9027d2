/*
 * Builds, repaints and draws the head-up display. BuildHud makes the quads and a blank event
 * texture. The Paint methods clear cells in black through a GDI device context, then write white
 * text through the font list, since surfaces keep earlier painting. The Draw methods set a world
 * frame a fixed distance in front of the camera and draw the quads with a HUD-coloured material.
 * HudMatrix reads the camera's eye, look_at and view_up, so it follows the camera as last updated.
 */
#include "combat/hud.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "combat/events.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/surface_cache.h"
#include "engine/texture_surface.h"
#include "platform/d3d.h"
#include "platform/gdi.h"
#include "engine/matrix_math.h"
#include "platform/d3dutil.h"

float hud_red = 0.0f;
float hud_green = 1.0f;
float hud_blue = 0.0f;

// The caller owns the array and frees it with delete[], as BuildHud does for event_quad.
D3DVERTEX *MakeHudQuad(float cx, float cz, float h, float w, float lo, float hi)
{
    // Upright texture with its left edge on the screen's left: x is up, z is left.
    const D3DVECTOR normal(0.0f, 1.0f, 0.0f);
    D3DVERTEX *quad = new D3DVERTEX[4];
    quad[0] = D3DVERTEX(D3DVECTOR(cx - h / 2, 0.0f, cz - w / 2), normal, hi, hi);
    quad[1] = D3DVERTEX(D3DVECTOR(cx - h / 2, 0.0f, cz + w / 2), normal, lo, hi);
    quad[2] = D3DVERTEX(D3DVECTOR(cx + h / 2, 0.0f, cz - w / 2), normal, hi, lo);
    quad[3] = D3DVERTEX(D3DVECTOR(cx + h / 2, 0.0f, cz + w / 2), normal, lo, lo);
    return quad;
}

// The frame sits distance units from the eye along the gaze. The view looks from p toward p +
// view_up × d with up d, so after inversion the local +y points back at the eye and a y = 0 quad
// faces it.
D3DMATRIX World::HudMatrix(float distance) const
{
    const D3DVECTOR &eye = camera.eye;
    const D3DVECTOR p = eye + distance * Normalize(camera.look_at - eye);
    const D3DVECTOR d = eye - p;
    D3DMATRIX view;
    D3DUtil_SetIdentityMatrix(view);
    D3DUtil_SetViewMatrix(view, p, p + CrossProduct(camera.view_up, d), d);
    D3DMATRIX hud = view;
    MatrixInvert(hud, view);
    return hud;
}

// f scales the HUD colour while alpha stays 1; for example, an event_timer of 1500 of 3000 gives f
// = 0.5 and a green of 0.5.
void World::SetHudMaterial(IDirect3DDevice7 *device, float f)
{
    D3DMATERIAL7 m = {};
    m.diffuse.r = m.ambient.r = m.emissive.r = hud_red * f;
    m.diffuse.g = m.ambient.g = m.emissive.g = hud_green * f;
    m.diffuse.b = m.ambient.b = m.emissive.b = hud_blue * f;
    m.diffuse.a = m.ambient.a = 1.0f;
    device->SetMaterial(&m);
}

namespace {

// The event line sits nearer the eye than the status and score quads.
const float hud_distance = 750.0f;
const float event_distance = 650.0f;
const COLORREF text_color = 0xFFFFFF;

// The texture's device context, waiting out a busy surface; null on failure.
HDC TextureDC(LPDIRECTDRAWSURFACE7 surface)
{
    if (!surface)
        return nullptr;
    HDC dc = nullptr;
    HRESULT hr;
    // Retries only while the surface is busy; any other failure gives null.
    do
        hr = surface->GetDC(&dc);
    while (hr == DDERR_WASSTILLDRAWING);
    return hr == DD_OK ? dc : nullptr;
}

// The rectangles the painting clears; each text is drawn into one of them.
RECT Cell(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }
// Rows are 21 pixels apart: row 2 covers y 68 to 81, names x 10 to 182 and scores x 190 to 244.
// The text starts one pixel above, at 25 + 21 r.
RECT NameCell(int row) { return Cell(10, 21 * row + 26, 182, 21 * row + 39); }
RECT ScoreCell(int row) { return Cell(190, 21 * row + 26, 244, 21 * row + 39); }

void ClearRect(HDC dc, const RECT &cell)
{
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
}

// A text is held to its cell's sides, so that a long name leaves nothing
// past them that the next painting does not clear; above and below its
// cell it is drawn whole: it starts a row above the cell, and accents
// reach higher still.
void DrawLine(LPDIRECTDRAWSURFACE7 surface, int x, int y, const char *text, const RECT &cell)
{
    const RECT sides = {cell.left, INT32_MIN, cell.right, INT32_MAX};
    font_list.DrawText(0, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, surface, x, y, text, text_color, &sides);
}

void DrawNumber(LPDIRECTDRAWSURFACE7 surface, int x, int y, int32_t value, const RECT &cell)
{
    char digits[16];
    // Sixteen characters hold any 32-bit value with its sign and terminator.
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    DrawLine(surface, x, y, digits, cell);
}

void DrawQuad(IDirect3DDevice7 *device, int32_t texture, D3DVERTEX *quad)
{
    if (!quad)
        return;
    device->SetTexture(0, TextureSurface(texture));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, quad, 4, 0);
}

} // namespace

void World::BuildHud()
{
    if (player_present && !status_quad)
        status_quad = MakeHudQuad(0.0f, -170.0f, 128.0f, 128.0f, 0.0f, 1.0f);
    // The texture is looked up by name first, so a rebuild reuses it; only a new one gets a height
    // from the font's cell height and a fresh event_quad.
    if (event_texture < 0) {
        event_texture = texture_cache.IndexOf("LastEventTexture");
        if (event_texture < 0) {
            const int32_t width = NextPowerOfTwo(512);
            const int32_t height = NextPowerOfTwo(font_list.GetCellHeight(0));
            event_texture_height = height;
            event_texture = texture_cache.AddBlank(direct_draw, "LastEventTexture", width, height);
            delete[] event_quad;
            event_quad = MakeHudQuad(240.0f, 70.0f, static_cast<float>(height), 512.0f, 0.0f, 1.0f);
        }
    }
    if (!pause_quad)
        pause_quad = MakeHudQuad(150.0f, 0.0f, 37.0f, 74.0f, 0.0f, 1.0f);
    if (!respawn_quad)
        respawn_quad = MakeHudQuad(100.0f, 0.0f, 37.0f, 296.0f, 0.0f, 1.0f);
    if (!crosshair_quad)
        crosshair_quad = MakeHudQuad(0.0f, 0.0f, 200.0f, 200.0f, 0.0f, 1.0f);
    for (int32_t i = 0; i < ships.GetCount(); ++i) {
        Ship *ship = static_cast<Ship *>(ships.GetItem(i));
        if (ship)
            ship->CreateNameTag();
    }
}

void World::RedrawHud()
{
    PaintLastEvent();
    PaintPlayerStatus();
    PaintScoreBoard();
    for (int32_t i = 0; i < ships.GetCount(); ++i) {
        Ship *ship = static_cast<Ship *>(ships.GetItem(i));
        if (ship)
            ship->RedrawNameTag();
    }
}

void World::PaintLastEvent()
{
    if (!keep_informed || event_texture < 0)
        return;
    LPDIRECTDRAWSURFACE7 surface = TextureSurface(event_texture);
    if (!surface)
        return;
    if (HDC dc = TextureDC(surface)) {
        ClearRect(dc, Cell(0, 0, 512, event_texture_height));
        surface->ReleaseDC(dc);
    }
    DrawLine(surface, 1, 1, event_text, Cell(0, 0, 512, event_texture_height));
}

void World::PaintPlayerStatus()
{
    if (!player_present || life_texture < 0)
        return;
    // Item 0 is read as the player's ship.
    Ship *ship = static_cast<Ship *>(ships.GetItem(0));
    if (!ship)
        return;
    LPDIRECTDRAWSURFACE7 surface = TextureSurface(life_texture);
    HDC dc = TextureDC(surface);
    if (!dc)
        return;
    const RECT score_cell = Cell(10, 26, 110, 39);
    ClearRect(dc, score_cell);
    const int32_t full = base_health + ship->bonus_health;
    // For example, a full health of 1000 gives a step of 20, and a health of 430 draws lines for i
    // = 0 to 21, 22 lines. A health of 0 draws none. Below 50 full health the step is 0, so any
    // positive health draws all 50.
    const int32_t step = full / 50;
    ClearRect(dc, Cell(11, 83, 110, 106));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // One line per fiftieth of full health still held.
    for (int32_t i = 0; i < 50 && ship->health > i * step; ++i) {
        // Line i stands at x = 11 + 2i, so the 50 lines span x 11 to 109 inside the cleared box.
        MoveToEx(dc, 11 + 2 * i, 83, nullptr);
        LineTo(dc, 11 + 2 * i, 106);
    }
    surface->ReleaseDC(dc);
    DrawNumber(surface, 10, 25, ship->score, score_cell);
}

void World::PaintScoreBoard()
{
    if (!show_score)
        return;
    LPDIRECTDRAWSURFACE7 board = TextureSurface(top_scorers_texture);
    if (board) {
        if (HDC dc = TextureDC(board)) {
            for (int r = 0; r < 5; ++r) {
                ClearRect(dc, NameCell(r));
                ClearRect(dc, ScoreCell(r));
            }
            board->ReleaseDC(dc);
        }
    }
    // Rebuilt on each paint from every non-null ship, then sorted by score, highest first.
    score_order.clear();
    for (int32_t i = 0; i < ships.GetCount(); ++i) {
        Ship *ship = static_cast<Ship *>(ships.GetItem(i));
        if (ship)
            score_order.push_back(ship);
    }
    const int32_t count = static_cast<int32_t>(score_order.size());
    // Bubble sort keeps equal scores in list order.
    for (int32_t i = 0; i + 1 < count; ++i)
        for (int32_t j = 0; j + 1 < count; ++j)
            if (score_order[j]->score < score_order[j + 1]->score)
                std::swap(score_order[j], score_order[j + 1]);
    if (board) {
        // Only the top five rows are drawn; team games add the side, 0 as Red and any other as
        // Blue.
        for (int32_t r = 0; r < count && r < 5; ++r) {
            const Ship *ship = score_order[r];
            std::string name = ship->pilot_name ? ship->pilot_name : "";
            if (game_type != 0)
                name += ship->side == 0 ? " (Red)" : " (Blue)";
            DrawLine(board, 10, 21 * r + 25, name.c_str(), NameCell(r));
            DrawNumber(board, 190, 21 * r + 25, ship->score, ScoreCell(r));
        }
    }
    if (game_type == 0)
        return;
    LPDIRECTDRAWSURFACE7 teams = TextureSurface(team_score_texture);
    if (!teams)
        return;
    if (HDC dc = TextureDC(teams)) {
        for (int r = 0; r < 2; ++r) {
            ClearRect(dc, NameCell(r));
            ClearRect(dc, ScoreCell(r));
        }
        teams->ReleaseDC(dc);
    }
    // Totals cover every listed ship, not just the five shown.
    int32_t red = 0, blue = 0;
    for (const Ship *ship : score_order)
        (ship->side == 0 ? red : blue) += ship->score;
    DrawLine(teams, 10, 25, "Red Team", NameCell(0));
    DrawNumber(teams, 190, 25, red, ScoreCell(0));
    DrawLine(teams, 10, 46, "Blue Team", NameCell(1));
    DrawNumber(teams, 190, 46, blue, ScoreCell(1));
}

void World::DrawPlayerStatus(IDirect3DDevice7 *device)
{
    if (!player_present)
        return;
    Ship *ship = static_cast<Ship *>(ships.GetItem(0));
    if (!ship)
        return;
    // The texture is repainted only when score or health changed since the last draw.
    if (shown_score != ship->score || shown_health != ship->health)
        PaintPlayerStatus();
    shown_health = ship->health;
    shown_score = ship->score;
    D3DMATRIX frame = HudMatrix(hud_distance);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &frame);
    SetHudMaterial(device, 1.0f);
    if (!ship->dead) {
        DrawQuad(device, life_texture, status_quad);
        // Green without a lock, yellow with a full one.
        D3DMATERIAL7 m = {};
        m.diffuse.r = m.ambient.r = m.emissive.r = ship->lock_level;
        m.diffuse.g = m.ambient.g = m.emissive.g = 1.0f;
        m.diffuse.a = m.ambient.a = 1.0f;
        device->SetMaterial(&m);
        DrawQuad(device, crosshair_texture + ship->crosshair_frame, crosshair_quad);
    } else {
        // A dead player sees the respawn image, the texture just before crosshair_texture.
        DrawQuad(device, crosshair_texture - 1, respawn_quad);
    }
}

void World::DrawScoreBoard(IDirect3DDevice7 *device)
{
    if (!show_score)
        return;
    D3DMATRIX frame = HudMatrix(hud_distance);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &frame);
    SetHudMaterial(device, 1.0f);
    DrawQuad(device, top_scorers_texture, top_scorers_quad);
    // The team board shows only in team games.
    if (game_type != 0)
        DrawQuad(device, team_score_texture, team_score_quad);
}

void World::DrawLastEvent(IDirect3DDevice7 *device)
{
    if (!keep_informed)
        return;
    D3DMATRIX frame = HudMatrix(event_distance);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &frame);
    // The event fades as event_timer runs down from event_time to zero.
    SetHudMaterial(device, static_cast<float>(event_timer) / static_cast<float>(event_time));
    DrawQuad(device, event_texture, event_quad);
}
