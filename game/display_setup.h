// Display, 3D device and scene set-up, surface-loss recovery and shutdown.
#pragma once

#include "engine/d3d_enum.h"
#include "engine/display.h"

// Switches to the chosen mode with a flipping primary surface and one back
// buffer and shows the loading screen. 0, or the failing HRESULT after
// FailSetup has shut everything down.
HRESULT SetupDisplay(HWND window);
// The loading screen has shown the pack's loading picture at least once.
bool LoadingPictureShown();
HRESULT FailSetup(HWND window, HRESULT hr, const char *text);

// The z-buffer, the Direct3D device and its viewport, then the scene.
HRESULT CreateDevice3D();
HRESULT CALLBACK FindZBufferFormat(LPDDPIXELFORMAT format, LPVOID found);
void FindTextureFormat(IDirect3DDevice7 *device);
HRESULT SetupScene(IDirect3DDevice7 *device);
void ReleaseDevice3D();

HRESULT RecoverLostSurfaces();
void FillBackBufferBlack();
void ReloadPageTextures(int32_t state);

// Safe to run any number of times.
int ShutdownAll(HWND window);

// The device and mode that the display uses: the stored indices, or 0 where
// they lie outside the lists. False when there is no device or mode.
bool ChooseDeviceAndMode(D3DEnum_DeviceInfo **device, DDSURFACEDESC2 **mode);
