/*
 * Random draws here are one crt_rand value scaled by a pure mapping; the bit helpers size a colour
 * mask so alpha can sit just above it; the GDI helpers measure text and cache the DPI in
 * screen_dpi.
 */
#include "engine/numeric.h"

#include <cstring>

#include "platform/kernel.h"

int32_t screen_dpi;

float RandomFloatFrom(int raw, float bound)
{
    return (float)(raw / 32767.0 * bound);
}

int32_t RandomIntFrom(int raw, int32_t n)
{
    // Scales 0..32767 onto 0..n, and only raw 32767 reaches n, so it folds into n-1: raw 32767
    // with n 6 gives 6, returned as 5.
    int32_t r = (int32_t)(raw / 32767.0 * n);
    return r == n ? n - 1 : r;
}

float RandomFloat(float bound)
{
    return RandomFloatFrom(crt_rand(), bound);
}

int32_t RandomInt(int32_t n)
{
    return RandomIntFrom(crt_rand(), n);
}

bool OneInN(int32_t n)
{
    return RandomInt(n) == 0;
}

int32_t MaxInt(int32_t a, int32_t b)
{
    return a < b ? b : a;
}

int32_t MinInt(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

float MaxFloat(float a, float b)
{
    return a > b ? a : b;
}

float MinFloat(float a, float b)
{
    return a >= b ? b : a;
}

int32_t BitCount(uint32_t v)
{
    int32_t n = 0;
    while (v) {
        // Clears the lowest set bit, so the loop runs once per set bit: 0b1011 takes three passes.
        v &= v - 1;
        ++n;
    }
    return n;
}

uint32_t MaskMaximum(uint32_t mask)
{
    int32_t n = BitCount(mask);
    if (n == 0)
        return 0;
    // 32 set bits would overflow the shift.
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}

WORD PackAlpha16(WORD pixel, uint32_t color_mask, BYTE alpha, int32_t maximum)
{
    uint32_t a = (uint32_t)(int32_t)(alpha / 256.0 * maximum) & 0xFFFFu;
    // The alpha field starts at the mask's bit count, so the colour bits must be the low ones: a
    // mask of 0x0FFF puts alpha at bit 12, and a mask of 16 or more bits drops alpha entirely.
    int32_t shift = BitCount(color_mask);
    uint32_t shifted = shift >= 16 ? 0u : (a << shift) & 0xFFFFu;
    return (WORD)((pixel & color_mask) | shifted);
}

DWORD PackAlpha32(DWORD pixel, uint32_t color_mask, BYTE alpha, int32_t maximum)
{
    uint32_t a = (uint32_t)(int32_t)(alpha / 255.0 * maximum);
    int32_t shift = BitCount(color_mask);
    uint32_t shifted = shift >= 32 ? 0u : a << shift;
    return (DWORD)((pixel & color_mask) | shifted);
}

// A failed measure reads as an empty size rather than stack garbage.
static SIZE MeasureText(HDC dc, const char *text)
{
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &size);
    return size;
}

int32_t TextExtentWidth(HDC dc, const char *text)
{
    if (!text)
        return 0;
    return MeasureText(dc, text).cx;
}

int32_t TextExtentHeight(HDC dc, const char *text)
{
    if (!text)
        return 0;
    return MeasureText(dc, text).cy;
}

int32_t ScreenDpi(HDC dc)
{
    screen_dpi = GetDeviceCaps(dc, LOGPIXELSY);
    return screen_dpi;
}
