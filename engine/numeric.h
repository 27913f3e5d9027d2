// Small numeric helpers: the random draws every randomised decision goes
// through, minimum and maximum, the bit-field helpers that pack alpha
// values into texture pixels, and GDI text measuring and screen resolution.
#pragma once

#include "platform/gdi.h"
#include "platform/win32.h"

// Vertical pixels per logical inch of the back buffer's DC; set by ScreenDpi.
extern int32_t screen_dpi;

// A float in [0, bound]; one draw of crt_rand.
float RandomFloat(float bound);
// 0..n-1 for n >= 1 (the top value also takes the draw 32767); -1 for n 0.
// One draw of crt_rand.
int32_t RandomInt(int32_t n);
// RandomInt(n) == 0.
bool OneInN(int32_t n);

// The mappings from one raw draw (0..32767) that the two helpers above use.
float RandomFloatFrom(int raw, float bound);
int32_t RandomIntFrom(int raw, int32_t n);

int32_t MaxInt(int32_t a, int32_t b);
int32_t MinInt(int32_t a, int32_t b);
float MaxFloat(float a, float b);
float MinFloat(float a, float b);

// Number of set bits.
int32_t BitCount(uint32_t v);
// The largest value a field of the mask's width holds; 0 for mask 0.
uint32_t MaskMaximum(uint32_t mask);

// The colour bits of pixel with alpha (0..255, scaled to 0..maximum) placed
// directly above them.
WORD PackAlpha16(WORD pixel, uint32_t color_mask, BYTE alpha, int32_t maximum);
DWORD PackAlpha32(DWORD pixel, uint32_t color_mask, BYTE alpha, int32_t maximum);

// Size in pixels of the text in the context's current font; 0 for a null
// text, which leaves the context alone.
int32_t TextExtentWidth(HDC dc, const char *text);
int32_t TextExtentHeight(HDC dc, const char *text);

// The context's vertical dots per inch, also stored in screen_dpi.
int32_t ScreenDpi(HDC dc);
