#include "combat/hud.h"

#include "combat/world.h"
#include "engine/matrix_math.h"
#include "platform/d3dutil.h"

float hud_red = 0.0f;
float hud_green = 1.0f;
float hud_blue = 0.0f;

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

void World::SetHudMaterial(IDirect3DDevice7 *device, float f)
{
    D3DMATERIAL7 m = {};
    m.diffuse.r = m.ambient.r = m.emissive.r = hud_red * f;
    m.diffuse.g = m.ambient.g = m.emissive.g = hud_green * f;
    m.diffuse.b = m.ambient.b = m.emissive.b = hud_blue * f;
    m.diffuse.a = m.ambient.a = 1.0f;
    device->SetMaterial(&m);
}

// The quads, the GDI painting of the status textures and their drawing come
// with the status display's code.
void World::BuildHud() {}
void World::RedrawHud() {}
void World::PaintLastEvent() {}
void World::PaintPlayerStatus() {}
void World::PaintScoreBoard() {}
void World::DrawPlayerStatus(IDirect3DDevice7 *) {}
void World::DrawScoreBoard(IDirect3DDevice7 *) {}
void World::DrawLastEvent(IDirect3DDevice7 *) {}
