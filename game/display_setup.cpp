/*
 * Brings up and tears down the DirectDraw display and the Direct3D 7 device on the globals the
 * rest of the game draws with. SetupDisplay runs first and creates primary_surface and
 * back_buffer, for full screen or a window, then shows the loading screen. CreateDevice3D then
 * attaches a z-buffer to that back_buffer and builds device3d, and ends with SetupScene, which
 * sets render states and starts a new match. When surfaces are lost, RecoverLostSurfaces restores
 * them and draws their contents again. ShutdownAll frees everything, and FailSetup calls it on any
 * set-up error.
 */
#include "game/display_setup.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "combat/world.h"
#include "engine/anim_desc.h"
#include "engine/app.h"
#include "engine/d3d_enum.h"
#include "engine/font_list.h"
#include "engine/globals.h"
#include "engine/material.h"
#include "engine/numeric.h"
#include "engine/scene_node.h"
#include "game/app_shell.h"
#include "engine/surface_cache.h"
#include "engine/sound_manager_3d.h"
#include "engine/surface_loader.h"
#include "engine/wave_sound.h"
#include "menu/control_list.h"
#include "menu/menu_pages.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace {

// Fills the back buffer black, stretches "loading.jpg" over it when the
// pack has it, and presents it once.
bool loading_picture_shown = false;

// Returns the result of presenting, not of loading: when the picture is missing, the black frame
// is still shown. Full screen flips the chain. Windowed, the view_rect part of back_buffer is
// blitted to screen_rect, which is the client area in screen coordinates.
HRESULT ShowLoadingScreen()
{
    FillBackBufferBlack();
    if (IDirectDrawSurface7 *loading = LoadSurface(direct_draw, "loading.jpg")) {
        back_buffer->Blt(nullptr, loading, nullptr, DDBLT_WAIT, nullptr);
        loading->Release();
        loading_picture_shown = true;
    }
    if (!windowed)
        return primary_surface->Flip(nullptr, 0);
    return primary_surface->Blt(&screen_rect, back_buffer, &view_rect, DDBLT_WAIT, nullptr);
}

// Releases the object and sets the pointer to null, so a second call on the same pointer does
// nothing; ShutdownAll relies on this to be repeatable.
template <class T> void ReleaseAndClear(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

} // namespace

bool LoadingPictureShown() { return loading_picture_shown; }

// A reset index is written back into the global, so later calls see it: with 3 devices and
// device_index 5, device_index becomes 0. The mode index is checked against the chosen device's
// own mode list. The out-parameters are written only on success.
bool ChooseDeviceAndMode(D3DEnum_DeviceInfo **device, DDSURFACEDESC2 **mode)
{
    if (device_index < 0 || device_index >= D3DEnum_Devices.GetCount())
        device_index = 0;
    D3DEnum_DeviceInfo *chosen = D3DEnum_Device(device_index);
    if (!chosen)
        return false;
    if (mode_index < 0 || mode_index >= chosen->modes->GetCount())
        mode_index = 0;
    DDSURFACEDESC2 *chosen_mode = D3DEnum_Mode(chosen, mode_index);
    if (!chosen_mode)
        return false;
    *device = chosen;
    *mode = chosen_mode;
    return true;
}

// The window is destroyed after ShutdownAll. If its procedure is MainWndProc, WM_DESTROY runs
// ShutdownAll again, and that call skips the DirectDraw part because direct_draw is already null.
HRESULT FailSetup(HWND window, HRESULT hr, const char *)
{
    // The text names the failed step; nothing shows or keeps it.
    ShutdownAll(window);
    DestroyWindow(window);
    return hr;
}

HRESULT SetupDisplay(HWND window)
{
    HRESULT hr;
    // Full screen needs the exclusive cooperative level before SetDisplayMode may change the mode.
    if (!windowed) {
        hr = direct_draw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        if (FAILED(hr))
            return FailSetup(window, hr, "SetCooperativeLevel FAILED");
        D3DEnum_DeviceInfo *device;
        DDSURFACEDESC2 *mode;
        // With no device there is no mode to set.
        if (!ChooseDeviceAndMode(&device, &mode))
            return FailSetup(window, E_FAIL, "SetDisplayMode FAILED");
        // The screen size follows the mode, and both rectangles cover the whole screen.
        screen_width = static_cast<int32_t>(mode->dwWidth);
        screen_height = static_cast<int32_t>(mode->dwHeight);
        hr = direct_draw->SetDisplayMode(mode->dwWidth, mode->dwHeight, mode->ddpfPixelFormat.dwRGBBitCount, 0, 0);
        if (FAILED(hr))
            return FailSetup(window, hr, "SetDisplayMode FAILED");
        view_rect = {0, 0, screen_width, screen_height};
        screen_rect = view_rect;

        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        // A complex flipping primary with one back buffer; DDSCAPS_3DDEVICE lets Direct3D render
        // into the chain.
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwBackBufferCount = 1;
        hr = direct_draw->CreateSurface(&desc, &primary_surface, nullptr);
        if (FAILED(hr))
            return FailSetup(window, hr, "CreateSurface FAILED");
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        // The back buffer is created together with the chain, so it is fetched here rather than
        // made.
        hr = primary_surface->GetAttachedSurface(&caps, &back_buffer);
        if (FAILED(hr))
            return FailSetup(window, hr, "GetAttachedSurface FAILED");
    } else {
        hr = direct_draw->SetCooperativeLevel(window, DDSCL_NORMAL);
        if (FAILED(hr))
            return FailSetup(window, hr, "SetCooperativeLevel FAILED");
        // GetClientRect gives client coordinates with the top-left at 0,0, which view_rect keeps
        // as the blit source. screen_rect is the same area in screen coordinates and serves as the
        // blit destination.
        GetClientRect(window, &view_rect);
        POINT top_left{view_rect.left, view_rect.top}, bottom_right{view_rect.right, view_rect.bottom};
        ClientToScreen(window, &top_left);
        ClientToScreen(window, &bottom_right);
        screen_rect = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
        screen_width = view_rect.right - view_rect.left;
        screen_height = view_rect.bottom - view_rect.top;

        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        hr = direct_draw->CreateSurface(&desc, &primary_surface, nullptr);
        if (FAILED(hr))
            return FailSetup(window, hr, "CreateSurface FAILED");
        IDirectDrawClipper *clipper = nullptr;
        // The clipper is bound to the window, so blits to the shared primary surface stay inside
        // the window's visible region. The local reference is released right after SetClipper
        // because the surface holds its own.
        hr = direct_draw->CreateClipper(0, &clipper, nullptr);
        if (FAILED(hr))
            return FailSetup(window, hr, "CreateClipper FAILED");
        clipper->SetHWnd(0, window);
        primary_surface->SetClipper(clipper);
        clipper->Release();

        desc = DDSURFACEDESC2{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        // Windowed, the back buffer is a plain off-screen surface the size of the client area,
        // made 3D-capable so the device can render into it.
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        desc.dwWidth = static_cast<DWORD>(screen_width);
        desc.dwHeight = static_cast<DWORD>(screen_height);
        hr = direct_draw->CreateSurface(&desc, &back_buffer, nullptr);
        if (FAILED(hr))
            return FailSetup(window, hr, "CreateSurface2 FAILED");
    }
    // Both paths reach this point with back_buffer set.
    SetSurfaceColorKey(back_buffer, RGB(0, 0, 0));

    color_key_value = MatchColor(back_buffer, RGB(0, 255, 0));
    HDC dc;
    if (SUCCEEDED(back_buffer->GetDC(&dc))) {
        ScreenDpi(dc);
        back_buffer->ReleaseDC(dc);
    }
    // The loading screen's result is dropped. The Sleep keeps the screen up for one second before
    // returning.
    ShowLoadingScreen();
    Sleep(1000);
    return S_OK;
}

HRESULT CALLBACK FindZBufferFormat(LPDDPIXELFORMAT format, LPVOID found)
{
    // Only a plain z-buffer: no stencil or other flags.
    if (format->dwFlags != DDPF_ZBUFFER)
        return D3DENUMRET_OK;
    *static_cast<DDPIXELFORMAT *>(found) = *format;
    // Cancelling stops the enumeration at the first match, so the first plain z-buffer format
    // listed is the one used.
    return D3DENUMRET_CANCEL;
}

HRESULT CreateDevice3D()
{
    // Direct3D is taken from the DirectDraw object, and the z-buffer is attached to back_buffer,
    // so SetupDisplay must have succeeded first.
    HRESULT hr = direct_draw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3d));
    if (FAILED(hr))
        return hr;
    D3DEnum_DeviceInfo *device;
    DDSURFACEDESC2 *mode;
    if (!ChooseDeviceAndMode(&device, &mode))
        return E_FAIL;

    DDPIXELFORMAT zformat{};
    direct3d->EnumZBufferFormats(*device->device_guid, FindZBufferFormat, &zformat);
    // zformat starts zeroed, so any flags other than DDPF_ZBUFFER mean the callback found nothing.
    if (zformat.dwFlags != DDPF_ZBUFFER)
        return E_FAIL;

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    // The z-buffer takes the chosen mode's size in both full screen and windowed use.
    desc.dwWidth = mode->dwWidth;
    desc.dwHeight = mode->dwHeight;
    desc.ddpfPixelFormat = zformat;
    direct_draw->CreateSurface(&desc, &zbuffer_surface, nullptr);
    // A failed creation shows here too: there is nothing to attach.
    hr = back_buffer->AddAttachedSurface(zbuffer_surface);
    if (FAILED(hr))
        return hr;
    // In Direct3D 7 the depth buffer must be attached to the render target before the device is
    // created, which is why the attachment comes first.
    hr = direct3d->CreateDevice(*device->device_guid, back_buffer, &device3d);
    if (FAILED(hr))
        return hr;

    D3DVIEWPORT7 viewport{};
    // Windowed, the viewport covers the client area rather than the full mode.
    viewport.dwWidth = windowed ? static_cast<DWORD>(screen_width) : mode->dwWidth;
    viewport.dwHeight = windowed ? static_cast<DWORD>(screen_height) : mode->dwHeight;
    viewport.dvMinZ = 0.0f;
    viewport.dvMaxZ = 1.0f;
    hr = device3d->SetViewport(&viewport);
    FindTextureFormat(device3d);
    if (FAILED(hr))
        return hr;
    // The scene is set up and the sound hook runs only after the device and viewport exist.
    SetupScene(device3d);
    SoundStartHook();
    return S_OK;
}

namespace {

// Takes the first format that has 32 bits and an alpha channel and is not luminance, bump or
// FourCC-coded. Returning cancel stops the enumeration at that format.
HRESULT CALLBACK TakeTextureFormat(LPDDPIXELFORMAT format, LPVOID)
{
    const DWORD refused = DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV;
    if ((format->dwFlags & refused) || format->dwRGBBitCount < 16 || format->dwFourCC != 0)
        return D3DENUMRET_OK;
    // 4-4-4-4 formats are refused; only 32 bits with alpha are taken.
    if (format->dwRGBAlphaBitMask == 0xF000 || !(format->dwFlags & DDPF_ALPHAPIXELS) || format->dwRGBBitCount != 32)
        return D3DENUMRET_OK;
    texture_format = *format;
    return D3DENUMRET_CANCEL;
}

} // namespace

// The result goes into texture_format; if no format passes, the previous value stays.
void FindTextureFormat(IDirect3DDevice7 *device) { device->EnumTextureFormats(TakeTextureFormat, nullptr); }

// Direct3D takes float render states, such as fog start and end, as the float's bit pattern in a
// DWORD. memcpy copies the bits without converting the value.
static DWORD FloatBits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

HRESULT SetupScene(IDirect3DDevice7 *device)
{
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x22222222);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity_matrix);

    // A left-handed perspective matrix: c is the cotangent of half of a 0.75-radian field of view,
    // and _11 is 0.75 times c for a 4:3 aspect.
    const float c = std::cos(0.375f) / std::sin(0.375f);
    // q is far over (far minus near), with near 10 and far 50000, so q is about 1.0002 and _43
    // about -10.002. A depth z maps to q(z - 10)/z: z = 10 gives 0, and z = 50000 gives 1.
    const float q = 50000.0f / (50000.0f - 10.0f);
    D3DMATRIX projection{};
    projection._11 = 0.75f * c;
    projection._22 = c;
    projection._33 = q;
    projection._34 = 1.0f;
    projection._43 = -q * 10.0f;
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);

    // Linear vertex fog to black starts at 30000 and ends at the far plane, so geometry fades out
    // before it is clipped.
    device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0);
    device->SetRenderState(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
    device->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRENDERSTATE_FOGSTART, FloatBits(30000.0f));
    device->SetRenderState(D3DRENDERSTATE_FOGEND, FloatBits(50000.0f));

    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    // ONE/ONE blending adds source and destination; it only takes effect where alpha blending is
    // switched on.
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);

    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    // Stages 1 and 2 get only addressing and filtering here.
    for (DWORD stage = 1; stage <= 2; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    }

    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.dcvSpecular = {1.0f, 1.0f, 1.0f, 0.0f};
    light.dcvAmbient = {0.0f, 0.0f, 0.0f, 0.0f};
    light.dvDirection = D3DVECTOR(-400.0f, -200.0f, 400.0f);
    // sqrt(FLT_MAX) is the largest light range Direct3D allows.
    light.dvRange = std::sqrt(FLT_MAX);
    light.dvAttenuation0 = 1.0f;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    // Each device set-up starts a new match; ReleaseDevice3D ends it through ClearWorldDevice.
    game_world.NewMatch();
    return S_OK;
}

void ReleaseDevice3D()
{
    // DeleteAttachedSurface with a null surface detaches every attached surface, including the
    // z-buffer, before that buffer is released.
    if (back_buffer)
        back_buffer->DeleteAttachedSurface(0, nullptr);
    // The hooks receive device3d before it is released.
    ClearWorldDevice(device3d);
    SceneEndHook(device3d);
    // Released in reverse order of creation, with each pointer set to null.
    ReleaseAndClear(zbuffer_surface);
    ReleaseAndClear(device3d);
    ReleaseAndClear(direct3d);
}

void FillBackBufferBlack()
{
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0;
    // Colour-fills the whole surface (a null rectangle) with the value 0 and waits until the
    // blitter accepts the request.
    back_buffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

HRESULT RecoverLostSurfaces()
{
    // RestoreAllSurfaces brings back the memory of lost surfaces but not what was drawn in them.
    // So the loading screen, the current state's textures and the HUD are drawn again.
    HRESULT hr = direct_draw->RestoreAllSurfaces();
    if (FAILED(hr))
        return hr;
    HRESULT presented = ShowLoadingScreen();
    ReloadPageTextures(app_state);
    game_world.RedrawHud();
    // The result is that of presenting the loading screen; the reloads report nothing.
    return presented;
}

void ReloadPageTextures(int32_t state)
{
    // State 1 restores page_images_a and texture_cache, 2 only page_images_b, and 3 hud_images and
    // texture_cache; any other value restores nothing.
    switch (state) {
    case 1:
        page_images_a.RestoreLost();
        texture_cache.RestoreLost();
        break;
    case 2: page_images_b.RestoreLost(); break;
    case 3:
        hud_images.RestoreLost();
        texture_cache.RestoreLost();
        break;
    default: break;
    }
}

int ShutdownAll(HWND window)
{
    // The lists hold untyped items, so each is cast back to its type before delete, and then the
    // list is emptied.
    for (int32_t i = 0; i < anim_list.GetCount(); ++i)
        delete static_cast<AnimDesc *>(anim_list.GetItem(i));
    anim_list.Clear();
    sound_manager.ReleaseAll();
    ReleaseSound();

    // Everything that needs DirectDraw sits behind direct_draw. Since direct_draw is set to null
    // at the end, a second call skips this block.
    if (direct_draw) {
        for (int32_t i = 0; i < model_list.GetCount(); ++i)
            delete static_cast<SceneNode *>(model_list.GetItem(i));
        model_list.Clear();
        // The models' materials go with them.
        for (int32_t i = 0; i < material_list.GetCount(); ++i)
            delete static_cast<Material *>(material_list.GetItem(i));
        material_list.Clear();
        // The device is released before back_buffer and primary_surface, the surfaces it renders
        // into.
        ReleaseDevice3D();
        gui_root.DeleteAll();
        font_list.Clear();
        gui_bitmaps.Clear();
        page_images_a.Clear();
        page_images_b.Clear();
        hud_images.Clear();
        texture_cache.Clear();
        ReleaseAndClear(loading_surface);
        ReleaseAndClear(back_buffer);
        ReleaseAndClear(primary_surface);
        // The normal cooperative level gives the display back to the desktop before DirectDraw is
        // released.
        direct_draw->SetCooperativeLevel(window, DDSCL_NORMAL);
        ReleaseAndClear(direct_draw);
    }
    D3DEnum_FreeDeviceList();
    return 0;
}
