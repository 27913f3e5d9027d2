// Scan conversion and the per-pixel pipeline. Pixel centres sit at integer
// coordinates; coverage is decided exactly on vertices snapped to 1/256 of a
// pixel with the top-left rule, so shared edges are drawn once.
#include "d3d/raster.h"

#include "d3d/content_bound.h"
#include "d3d/floor_div.h"
#include "d3d/room_memory.h"
#include "d3d/span.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vxd3d {
namespace {

constexpr float kInv255 = 1.0f / 255.0f;
constexpr int kSub = 256;  // sub-pixel steps per pixel

// 16-bit texture layouts decode through a full table: one load per texel.
const uint32_t *Lut16(PixelFmt f)
{
    static uint32_t tables[3][65536];
    static std::once_flag once[3];
    int k = f == PixelFmt::RGB565 ? 0 : f == PixelFmt::ARGB4444 ? 1 : 2;
    std::call_once(once[k], [&] {
        for (uint32_t v = 0; v < 65536; ++v)
            tables[k][v] = DecodePixel(f, v);
    });
    if (f == PixelFmt::XRGB1555) {
        // Same table as ARGB1555 but alpha forced on.
        static uint32_t xtable[65536];
        static std::once_flag xonce;
        std::call_once(xonce, [] {
            for (uint32_t v = 0; v < 65536; ++v)
                xtable[v] = DecodePixel(PixelFmt::XRGB1555, v);
        });
        return xtable;
    }
    return tables[k];
}

inline int FastFloor(float f)
{
    int i = (int)f;
    return (f < (float)i) ? i - 1 : i;
}

// A coordinate in texels within kTexelLimit; NaN goes to the low end, as
// on the vector path.
inline float LimitTexel(float v) { return v > -kTexelLimit ? (v < kTexelLimit ? v : kTexelLimit) : -kTexelLimit; }

// Nearest integer, ties to even, as lrint in the default rounding mode but
// without the library call; |v| stays far below 2^31 here.
inline int32_t RoundToInt(float v)
{
#if defined(__x86_64__)
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    return (int32_t)std::lrint(v);
#endif
}

// NaN becomes 0.
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

inline int ToByte(float v)
{
    v = Clamp01(v);
    return (int)(v * 255.0f + 0.5f);
}

const uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// ---------------------------------------------------------------- texturing

struct Sampler {
    const uint8_t *bits = nullptr;
    int pitch = 0;
    int w = 1, h = 1;
    int bpp = 4;
    bool pow2w = true, pow2h = true;
    bool clamp_u = false, clamp_v = false;
    bool bilinear = false;
    uint32_t or_mask = 0;
    const uint32_t *lut = nullptr;
    bool key = false;
    uint32_t key_lo = 0, key_hi = 0, color_mask = 0xFFFFFFFF;
    float fw = 1, fh = 1;

    bool Init(const TextureView &t, const PixelState &s)
    {
        if (!t.bits || t.width <= 0 || t.height <= 0)
            return false;
        bpp = BytesPerPixel(t.fmt);
        if (bpp == 0)
            return false;
        bits = t.bits;
        pitch = t.pitch;
        w = t.width;
        h = t.height;
        fw = (float)w;
        fh = (float)h;
        pow2w = (w & (w - 1)) == 0;
        pow2h = (h & (h - 1)) == 0;
        clamp_u = s.address_u == 3;  // CLAMP; MIRROR and BORDER are drawn as WRAP
        clamp_v = s.address_v == 3;
        // The platform picks the filter by magnification; we do not build
        // mip levels, so one filter serves both and LINEAR wins when either asks.
        bilinear = s.mag_filter == 2 || s.min_filter == 2;
        if (bpp == 4)
            or_mask = t.fmt == PixelFmt::XRGB8888 ? 0xFF000000u : 0;
        else
            lut = Lut16(t.fmt);
        key = s.color_key && t.has_key;
        key_lo = t.key_lo;
        key_hi = t.key_hi;
        switch (t.fmt) {
        case PixelFmt::ARGB8888: color_mask = 0x00FFFFFF; break;
        case PixelFmt::XRGB8888: color_mask = 0x00FFFFFF; break;
        case PixelFmt::ARGB1555:
        case PixelFmt::XRGB1555: color_mask = 0x7FFF; break;
        case PixelFmt::ARGB4444: color_mask = 0x0FFF; break;
        default: color_mask = 0xFFFF; break;
        }
        key_lo &= color_mask;
        key_hi &= color_mask;
        return true;
    }

    inline uint32_t Raw(int x, int y) const
    {
        const uint8_t *row = bits + (ptrdiff_t)y * pitch;
        return bpp == 4 ? ((const uint32_t *)row)[x] : ((const uint16_t *)row)[x];
    }
    inline uint32_t Decode(uint32_t raw) const { return bpp == 4 ? (raw | or_mask) : lut[raw]; }
    inline bool Keyed(uint32_t raw) const
    {
        uint32_t c = raw & color_mask;
        return c >= key_lo && c <= key_hi;
    }
    static inline int Wrap(int i, int n, bool pow2)
    {
        if (pow2)
            return i & (n - 1);
        int m = i % n;
        return m < 0 ? m + n : m;
    }
    inline int AddrU(int i) const { return clamp_u ? (i < 0 ? 0 : (i >= w ? w - 1 : i)) : Wrap(i, w, pow2w); }
    inline int AddrV(int i) const { return clamp_v ? (i < 0 ? 0 : (i >= h ? h - 1 : i)) : Wrap(i, h, pow2h); }

    // ARGB of the filtered texel; false when a colour key removes the pixel.
    inline bool Sample(float u, float v, uint32_t &out) const
    {
        if (!bilinear) {
            int x = AddrU(FastFloor(LimitTexel(u * fw))), y = AddrV(FastFloor(LimitTexel(v * fh)));
            uint32_t raw = Raw(x, y);
            if (key && Keyed(raw))
                return false;
            out = Decode(raw);
            return true;
        }
        float su = LimitTexel(u * fw - 0.5f), sv = LimitTexel(v * fh - 0.5f);
        int iu = FastFloor(su), iv = FastFloor(sv);
        int fu = (int)((su - (float)iu) * 256.0f), fv = (int)((sv - (float)iv) * 256.0f);
        int x0 = AddrU(iu), x1 = AddrU(iu + 1), y0 = AddrV(iv), y1 = AddrV(iv + 1);
        uint32_t r00 = Raw(x0, y0), r10 = Raw(x1, y0), r01 = Raw(x0, y1), r11 = Raw(x1, y1);
        uint32_t c00, c10, c01, c11;
        if (key) {
            // The nearest texel decides whether the pixel is drawn; keyed
            // texels add nothing to the filter.
            uint32_t nearest = fv < 128 ? (fu < 128 ? r00 : r10) : (fu < 128 ? r01 : r11);
            if (Keyed(nearest))
                return false;
            c00 = Keyed(r00) ? 0 : Decode(r00);
            c10 = Keyed(r10) ? 0 : Decode(r10);
            c01 = Keyed(r01) ? 0 : Decode(r01);
            c11 = Keyed(r11) ? 0 : Decode(r11);
        } else {
            c00 = Decode(r00);
            c10 = Decode(r10);
            c01 = Decode(r01);
            c11 = Decode(r11);
        }
        if (c00 == c10 && c00 == c01 && c00 == c11) {
            out = c00;
            return true;
        }
        // Two linear steps in 8-bit weights, two channels per 32-bit word;
        // the same arithmetic as the vector path.
        const uint32_t iu8 = 256u - (uint32_t)fu, iv8 = 256u - (uint32_t)fv;
        auto lerp = [](uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
            uint32_t rb = (((a & 0x00FF00FF) * wa + (b & 0x00FF00FF) * wb) >> 8) & 0x00FF00FF;
            uint32_t ag = ((((a >> 8) & 0x00FF00FF) * wa + ((b >> 8) & 0x00FF00FF) * wb) >> 8) & 0x00FF00FF;
            return rb | (ag << 8);
        };
        uint32_t top = lerp(c00, c10, iu8, (uint32_t)fu), bottom = lerp(c01, c11, iu8, (uint32_t)fu);
        uint32_t res = lerp(top, bottom, iv8, (uint32_t)fv);
        out = res;
        return true;
    }
};

// ---------------------------------------------------------------- shading

struct Shade {
    float r, g, b, a;
};

inline void Arg(int arg, const Shade &diffuse, const Shade &tex, const Shade &specular, const Shade &tf, Shade &out)
{
    switch (arg & 15) {
    case 0: out = diffuse; break;   // DIFFUSE
    case 1: out = diffuse; break;   // CURRENT: stage 0 sees the diffuse colour
    case 2: out = tex; break;       // TEXTURE
    case 3: out = tf; break;        // TFACTOR
    case 4: out = specular; break;      // SPECULAR
    default: out = diffuse; break;
    }
}

inline float Op(int op, float a1, float a2, float cur)
{
    switch (op) {
    case 1: return cur;  // DISABLE
    case 2: return a1;
    case 3: return a2;
    case 4: return a1 * a2;
    case 5: return Clamp01(2.0f * a1 * a2);
    case 6: return Clamp01(4.0f * a1 * a2);
    case 7: return Clamp01(a1 + a2);
    default: return a1 * a2;
    }
}

inline float Factor(int f, const Shade &src, const Shade &dst, int ch)
{
    const float sc = ch == 0 ? src.r : ch == 1 ? src.g : src.b;
    const float dc = ch == 0 ? dst.r : ch == 1 ? dst.g : dst.b;
    switch (f) {
    case 1: return 0.0f;
    case 2: return 1.0f;
    case 3: return sc;
    case 4: return 1.0f - sc;
    case 5: return src.a;
    case 6: return 1.0f - src.a;
    case 7: return dst.a;
    case 8: return 1.0f - dst.a;
    case 9: return dc;
    case 10: return 1.0f - dc;
    default: return 1.0f;
    }
}

inline float FactorA(int f, const Shade &src, const Shade &dst)
{
    switch (f) {
    case 1: return 0.0f;
    case 3: return src.a;
    case 4: return 1.0f - src.a;
    case 5: return src.a;
    case 6: return 1.0f - src.a;
    case 7: return dst.a;
    case 8: return 1.0f - dst.a;
    case 9: return dst.a;
    case 10: return 1.0f - dst.a;
    default: return 1.0f;
    }
}

// Everything one primitive's pixels need, computed once per primitive.
struct PixelCtx {
    const PixelState *s;
    Sampler samp;
    bool textured = false;   // stage 0 reads the texture
    bool simple_stage = false;  // MODULATE(TEXTURE, DIFFUSE), alpha from the texture
    Shade tfactor;
    Shade fog_color;
    PixelFmt dst_fmt;
    int dst_bpp;
    bool dst_alpha;
    uint8_t *color_bits;
    int color_pitch;
    uint8_t *depth_bits;
    int depth_pitch;
    int depth_bytes;
    float zscale;
    bool ztest, zwrite;
    int zfunc;
    bool blend;
    int src_blend, dst_blend;
    bool fog, specular;
    bool alpha_test;
    int alpha_func, alpha_ref;
    bool dither16;
    SpanFn fast = nullptr;  // the vector path for this state, if it has one
    SpanState span;         // and what it reads
    // The texel bits without which the vector path leaves a pixel as it is
    // (see content_bound.h); 0 when every pixel may change.
    uint32_t content_mask = 0;
    bool content_needs_no_fog = false;  // fog would colour black texels

    SpanFn PickFast() const;
    void FillSpanState();

    bool Init(const RasterTarget &t, const PixelState &st)
    {
        s = &st;
        dst_fmt = t.color.fmt;
        dst_bpp = BytesPerPixel(dst_fmt);
        if (!t.color.bits || dst_bpp == 0)
            return false;
        dst_alpha = HasAlpha(dst_fmt);
        color_bits = t.color.bits;
        color_pitch = t.color.pitch;
        depth_bits = t.depth.bits;
        depth_pitch = t.depth.pitch;
        depth_bytes = t.depth.bytes;
        bool has_depth = depth_bits && (depth_bytes == 2 || depth_bytes == 4);
        ztest = st.z_enable && has_depth;
        zwrite = ztest && st.z_write;
        zfunc = st.z_func;
        zscale = depth_bytes == 2 ? 65535.0f : 16777215.0f;
        bool uses_tex = false;
        auto reads_tex = [](int op, int a1, int a2) {
            if (op == 1)
                return false;
            if (op == 2)
                return (a1 & 15) == 2;
            if (op == 3)
                return (a2 & 15) == 2;
            return (a1 & 15) == 2 || (a2 & 15) == 2;
        };
        uses_tex = reads_tex(st.color_op, st.color_arg1, st.color_arg2) ||
                   reads_tex(st.alpha_op, st.alpha_arg1, st.alpha_arg2);
        textured = uses_tex && st.texture && samp.Init(*st.texture, st);
        simple_stage = st.color_op == 4 && (((st.color_arg1 & 15) == 2 && ((st.color_arg2 & 15) <= 1)) ||
                                            ((st.color_arg2 & 15) == 2 && ((st.color_arg1 & 15) <= 1))) &&
                       st.alpha_op == 2 && (st.alpha_arg1 & 15) == 2;
        tfactor = {((st.tfactor >> 16) & 255) * kInv255, ((st.tfactor >> 8) & 255) * kInv255,
                   (st.tfactor & 255) * kInv255, (st.tfactor >> 24) * kInv255};
        fog_color = {((st.fog_color >> 16) & 255) * kInv255, ((st.fog_color >> 8) & 255) * kInv255,
                     (st.fog_color & 255) * kInv255, 1.0f};
        blend = st.alpha_blend && !(st.src_blend == 2 && st.dst_blend == 1);
        src_blend = st.src_blend;
        dst_blend = st.dst_blend;
        fog = st.fog;
        specular = st.specular;
        alpha_test = st.alpha_test && st.alpha_func != 8;
        alpha_func = st.alpha_func;
        alpha_ref = st.alpha_ref & 255;
        dither16 = st.dither && dst_bpp == 2;
        fast = PickFast();
        if (fast)
            FillSpanState();
        content_mask = 0;
        if (fast && textured && blend && !zwrite) {
            if (src_blend == 2 && dst_blend == 2)
                content_mask = 0x00FFFFFF;
            else if (src_blend == 5 && dst_blend == 6 && (samp.or_mask >> 24) == 0)
                content_mask = 0xFF000000u;
        }
        content_needs_no_fog = content_mask == 0x00FFFFFF && fog && (span.fog_rb8 | span.fog_g8) != 0;
        return true;
    }
};

inline bool Compare(int func, uint32_t a, uint32_t b)
{
    switch (func) {
    case 1: return false;
    case 2: return a < b;
    case 3: return a == b;
    case 4: return a <= b;
    case 5: return a > b;
    case 6: return a != b;
    case 7: return a >= b;
    default: return true;
    }
}

// Interpolated values at one pixel.
struct Frag {
    float z;
    float r, g, b, a;
    float sr, sg, sb;
    float fog;
    float u, v;
};

// Shades one pixel and writes it; x, y are target coordinates.
inline void ShadePixel(const PixelCtx &c, int x, int y, const Frag &f)
{
    uint32_t zi = 0;
    uint8_t *zp = nullptr;
    if (c.ztest) {
        const float z = Clamp01(f.z);
        zp = c.depth_bits + (ptrdiff_t)y * c.depth_pitch + (ptrdiff_t)x * c.depth_bytes;
        if (c.depth_bytes == 2) {
            zi = (uint32_t)(z * c.zscale);
            if (!Compare(c.zfunc, zi, *(const uint16_t *)zp))
                return;
        } else {
            zi = (uint32_t)(z * c.zscale) << 8;
            if (!Compare(c.zfunc, zi, *(const uint32_t *)zp))
                return;
        }
    }

    Shade diffuse{Clamp01(f.r), Clamp01(f.g), Clamp01(f.b), Clamp01(f.a)};
    Shade out;
    if (c.textured) {
        uint32_t t;
        if (!c.samp.Sample(f.u, f.v, t))
            return;
        Shade tex{((t >> 16) & 255) * kInv255, ((t >> 8) & 255) * kInv255, (t & 255) * kInv255, (t >> 24) * kInv255};
        if (c.simple_stage) {
            out = {tex.r * diffuse.r, tex.g * diffuse.g, tex.b * diffuse.b, tex.a};
        } else {
            const PixelState &s = *c.s;
            Shade specular{Clamp01(f.sr), Clamp01(f.sg), Clamp01(f.sb), 1.0f};
            Shade a1, a2, b1, b2;
            Arg(s.color_arg1, diffuse, tex, specular, c.tfactor, a1);
            Arg(s.color_arg2, diffuse, tex, specular, c.tfactor, a2);
            Arg(s.alpha_arg1, diffuse, tex, specular, c.tfactor, b1);
            Arg(s.alpha_arg2, diffuse, tex, specular, c.tfactor, b2);
            out.r = Op(s.color_op, a1.r, a2.r, diffuse.r);
            out.g = Op(s.color_op, a1.g, a2.g, diffuse.g);
            out.b = Op(s.color_op, a1.b, a2.b, diffuse.b);
            out.a = Op(s.alpha_op, b1.a, b2.a, diffuse.a);
        }
    } else {
        out = diffuse;  // no texture: the stage gives the diffuse colour
    }

    if (c.specular) {
        out.r = Clamp01(out.r + f.sr);
        out.g = Clamp01(out.g + f.sg);
        out.b = Clamp01(out.b + f.sb);
    }

    if (c.alpha_test) {
        uint32_t ai = (uint32_t)ToByte(out.a);
        if (!Compare(c.alpha_func, ai, (uint32_t)c.alpha_ref))
            return;
    }

    if (c.fog) {
        float k = Clamp01(f.fog);
        out.r = k * out.r + (1.0f - k) * c.fog_color.r;
        out.g = k * out.g + (1.0f - k) * c.fog_color.g;
        out.b = k * out.b + (1.0f - k) * c.fog_color.b;
    }

    uint8_t *cp = c.color_bits + (ptrdiff_t)y * c.color_pitch + (ptrdiff_t)x * c.dst_bpp;
    if (c.blend) {
        uint32_t d = c.dst_bpp == 4 ? *(const uint32_t *)cp : *(const uint16_t *)cp;
        uint32_t dc = DecodePixel(c.dst_fmt, d);
        Shade dst{((dc >> 16) & 255) * kInv255, ((dc >> 8) & 255) * kInv255, (dc & 255) * kInv255,
                  (dc >> 24) * kInv255};
        Shade src{Clamp01(out.r), Clamp01(out.g), Clamp01(out.b), Clamp01(out.a)};
        if (c.src_blend == 2 && c.dst_blend == 2) {
            out = {src.r + dst.r, src.g + dst.g, src.b + dst.b, src.a + dst.a};
        } else if (c.src_blend == 5 && c.dst_blend == 6) {
            float k = src.a, ik = 1.0f - src.a;
            out = {src.r * k + dst.r * ik, src.g * k + dst.g * ik, src.b * k + dst.b * ik, src.a * k + dst.a * ik};
        } else {
            out.r = src.r * Factor(c.src_blend, src, dst, 0) + dst.r * Factor(c.dst_blend, src, dst, 0);
            out.g = src.g * Factor(c.src_blend, src, dst, 1) + dst.g * Factor(c.dst_blend, src, dst, 1);
            out.b = src.b * Factor(c.src_blend, src, dst, 2) + dst.b * Factor(c.dst_blend, src, dst, 2);
            out.a = src.a * FactorA(c.src_blend, src, dst) + dst.a * FactorA(c.dst_blend, src, dst);
        }
    }

    int r = ToByte(out.r), g = ToByte(out.g), b = ToByte(out.b);
    if (c.dst_bpp == 4) {
        uint32_t a = c.dst_alpha ? (uint32_t)ToByte(out.a) : 0;
        *(uint32_t *)cp = (a << 24) | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
    } else {
        if (c.dither16) {
            int d = kBayer[y & 3][x & 3];
            int d5 = d >> 1, d6 = d >> 2;
            r = std::min(255, r + d5);
            g = std::min(255, g + (c.dst_fmt == PixelFmt::RGB565 ? d6 : d5));
            b = std::min(255, b + d5);
        }
        uint32_t a = c.dst_alpha ? (uint32_t)ToByte(out.a) : 255;
        *(uint16_t *)cp = (uint16_t)EncodePixel(c.dst_fmt, (a << 24) | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b);
    }

    if (c.zwrite) {
        if (c.depth_bytes == 2)
            *(uint16_t *)zp = (uint16_t)zi;
        else
            *(uint32_t *)zp = zi;
    }
}


// The vector path's choice for this state (see span.h), null when it has
// none. Defined after the struct's members it reads.
SpanFn PixelCtx::PickFast() const
{
    if (dst_fmt != PixelFmt::XRGB8888 || specular || alpha_test)
        return nullptr;
    if (ztest && zfunc < 1)
        return nullptr;
    int blend_kind = 0;
    if (blend) {
        if (src_blend == 2 && dst_blend == 2)
            blend_kind = 1;
        else if (src_blend == 5 && dst_blend == 6)
            blend_kind = 2;
        else
            return nullptr;
    }
    if (!ztest && zwrite)
        return nullptr;
    int tex = 0;
    if (textured) {
        if (!simple_stage || samp.bpp != 4 || samp.key || (samp.pitch & 3))
            return nullptr;
        if ((!samp.clamp_u && !samp.pow2w) || (!samp.clamp_v && !samp.pow2h))
            return nullptr;
        // Gather offsets are 32-bit.
        if ((int64_t)samp.pitch * samp.h > (int64_t)1 << 30)
            return nullptr;
        tex = samp.bilinear ? 2 : 1;
    }
    return PickSpan(tex, blend_kind, ztest ? depth_bytes : 0);
}

void PixelCtx::FillSpanState()
{
    span.color_bits = color_bits;
    span.color_pitch = color_pitch;
    span.depth_bits = depth_bits;
    span.depth_pitch = depth_pitch;
    span.zfunc = zfunc;
    span.zwrite = zwrite;
    span.fog = fog;
    span.fog_rb8 = (uint32_t)ToByte(fog_color.r) << 16 | (uint32_t)ToByte(fog_color.b);
    span.fog_g8 = (uint32_t)ToByte(fog_color.g);
    if (textured) {
        span.tex = (const int32_t *)samp.bits;
        span.tex_pitch = samp.pitch / 4;
        span.tex_w = samp.w;
        span.tex_h = samp.h;
        span.clamp_u = samp.clamp_u;
        span.clamp_v = samp.clamp_v;
        span.fw = samp.fw;
        span.fh = samp.fh;
        span.or_mask = samp.or_mask;
    }
}

inline bool RowInBand(const RasterClip &c, int y)
{
    return c.band_count <= 1 || ((y / kBandRows) % c.band_count) == c.band_index;
}


// A vertex's attributes lie from z to v in the A_ order: one block copy
// (whole-vector moves, which later vector reads can forward).
static_assert(offsetof(RasterVertex, rhw) - offsetof(RasterVertex, z) == 4 * A_RHW &&
                  offsetof(RasterVertex, r) - offsetof(RasterVertex, z) == 4 * A_R &&
                  offsetof(RasterVertex, sr) - offsetof(RasterVertex, z) == 4 * A_SR &&
                  offsetof(RasterVertex, fog) - offsetof(RasterVertex, z) == 4 * A_FOG &&
                  offsetof(RasterVertex, v) - offsetof(RasterVertex, z) == 4 * A_V,
              "RasterVertex attributes out of the A_ order");
inline void Attrs(const RasterVertex &v, float out[A_COUNT]) { std::memcpy(out, &v.z, sizeof(float) * A_COUNT); }

}  // namespace

// One triangle, set up once: exact edges and attribute planes.
struct TriSetup {
    // Each edge bounds a row's span by floor(N / D), N stepping by a
    // constant from row to row: kept as quotient and remainder at row0, so
    // the divisions happen once per triangle, not per row, with the same
    // result.
    struct Edge {
        int64_t q, r, qs, rs, d;
        int kind;  // 1 bounds lo by -q, -1 bounds hi by q, 0 horizontal
    } e[3];
    int row0, row1, col0, col1;
    float fx0, fy0;
    float at0[A_COUNT], ddx[A_COUNT], ddy[A_COUNT];
    bool persp, need_color, need_spec, need_uv;
    float cr, cg, cb, ca;
    uint32_t rb8, ag8, drb, dag;  // the constant colour packed for the vector path
    int last;                     // last attribute that varies and is needed
    // The texture's content bound may narrow the rows: every texel read
    // lies within the texture and its rim, and Q > 0 throughout. The
    // texels read then lie in columns tu0..tu1 and rows tv0..tv1.
    bool content_clip;
    int tu0, tu1, tv0, tv1;
};

namespace {

// False when the triangle covers no pixel centre of the clip rectangle.
bool SetupTriangle(const PixelCtx &ctx, const PixelState &s, const RasterClip &clip, const RasterVertex &v0,
                   const RasterVertex &v1, const RasterVertex &v2, TriSetup &T)
{
    const RasterVertex *pv[3] = {&v0, &v1, &v2};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(pv[i]->x) || !std::isfinite(pv[i]->y))
            return false;
        // The guard band keeps coordinates far inside this range.
        if (std::fabs(pv[i]->x) > 1.0e6f || std::fabs(pv[i]->y) > 1.0e6f)
            return false;
        X[i] = RoundToInt(pv[i]->x * (float)kSub);
        Y[i] = RoundToInt(pv[i]->y * (float)kSub);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return false;
    // Coverage wants clockwise-on-screen order; the provoking vertex stays 0.
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        std::swap(pv[1], pv[2]);
    }
    int64_t ymin = std::min({Y[0], Y[1], Y[2]}), ymax = std::max({Y[0], Y[1], Y[2]});
    int64_t xmin = std::min({X[0], X[1], X[2]}), xmax = std::max({X[0], X[1], X[2]});
    T.row0 = (int)std::max<int64_t>(clip.y0, -FloorDiv(-ymin, kSub));
    T.row1 = (int)std::min<int64_t>(clip.y1 - 1, FloorDiv(ymax, kSub));
    T.col0 = (int)std::max<int64_t>(clip.x0, -FloorDiv(-xmin, kSub));
    T.col1 = (int)std::min<int64_t>(clip.x1 - 1, FloorDiv(xmax, kSub));
    if (T.row0 > T.row1 || T.col0 > T.col1)
        return false;
    // Pixel (x, y) is inside edge i while N[i] + A[i] x + S[i] (y - row0) >= 0,
    // which the rows' bounds below give as floor(N / |A|) stepped row by row.
    int64_t A[3], N[3], S[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
        const bool top_left = (dy == 0 && dx > 0) || dy < 0;
        A[i] = -dy * kSub;
        S[i] = dx * kSub;
        N[i] = dx * ((int64_t)T.row0 * kSub - Y[i]) + dy * X[i] - (top_left ? 0 : 1);
    }
    // Many small far triangles lie between pixel centres: their few
    // candidates are tried before any division.
    constexpr int kFewCandidates = 16;
    if ((int64_t)(T.row1 - T.row0 + 1) * (T.col1 - T.col0 + 1) <= kFewCandidates) {
        bool covers = false;
        for (int y = 0; y <= T.row1 - T.row0 && !covers; ++y)
            for (int64_t x = T.col0; x <= T.col1 && !covers; ++x) {
                bool inside = true;
                for (int i = 0; i < 3; ++i)
                    inside = inside && N[i] + A[i] * x + S[i] * y >= 0;
                covers = inside;
            }
        if (!covers)
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        TriSetup::Edge &k = T.e[i];
        if (A[i] == 0) {
            // Horizontal: q carries N itself, the pixel is inside while N >= 0.
            k.kind = 0;
            k.q = N[i];
            k.qs = S[i];
            k.r = k.rs = 0;
            k.d = 1;
            continue;
        }
        k.kind = A[i] > 0 ? 1 : -1;
        k.d = A[i] > 0 ? A[i] : -A[i];
        FloorDivMod(N[i], k.d, k.q, k.r);
        FloorDivMod(S[i], k.d, k.qs, k.rs);
    }

    // Attribute planes over the snapped positions. The vertices' attributes
    // are copied once and only read after (no narrow writes for wide reads
    // to wait on).
    float fx[3], fy[3], raw[3][A_COUNT];
    for (int i = 0; i < 3; ++i) {
        fx[i] = (float)X[i] / kSub;
        fy[i] = (float)Y[i] / kSub;
        Attrs(*pv[i], raw[i]);
    }
    T.persp = !(pv[0]->rhw == pv[1]->rhw && pv[0]->rhw == pv[2]->rhw);
    T.need_spec = s.specular || (ctx.textured && !ctx.simple_stage);
    T.need_uv = ctx.textured;
    const int last = T.need_uv ? A_V : (ctx.fog ? A_FOG : (T.need_spec ? A_SB : A_A));
    // Flat shading: colours of the first vertex, as they stand.
    if (s.flat)
        for (int i = 1; i < 3; ++i)
            std::copy(raw[0] + A_R, raw[0] + A_SB + 1, raw[i] + A_R);
    // Each attribute at each vertex, those after rhw divided by w when
    // perspective-correct (a product with 1 leaves them as they are).
    float attr[3][A_COUNT];
    for (int i = 0; i < 3; ++i) {
        const float m = T.persp ? raw[i][A_RHW] : 1.0f;
        attr[i][A_Z] = raw[i][A_Z];
        attr[i][A_RHW] = raw[i][A_RHW];
        for (int k = A_R; k < A_COUNT; ++k)
            attr[i][k] = raw[i][k] * m;
    }
    auto same = [&](int k) { return raw[0][k] == raw[1][k] && raw[0][k] == raw[2][k]; };
    T.need_color = !(same(A_R) && same(A_G) && same(A_B) && same(A_A));
    T.cr = raw[0][A_R];
    T.cg = raw[0][A_G];
    T.cb = raw[0][A_B];
    T.ca = raw[0][A_A];
    {
        auto w256 = [](float v) { return (uint32_t)(Clamp01(v) * 256.0f + 0.5f); };
        T.rb8 = (uint32_t)ToByte(T.cr) << 16 | (uint32_t)ToByte(T.cb);
        T.ag8 = (uint32_t)ToByte(T.ca) << 16 | (uint32_t)ToByte(T.cg);
        T.drb = w256(T.cr) << 16 | w256(T.cb);
        T.dag = 0x01000000u | w256(T.cg);
    }
    T.last = last;
    T.content_clip = false;
    if (ctx.content_mask) {
        // Inside the triangle u, v, 1/w and fog are blends of the corners'.
        bool inside = true;
        float rmin = raw[0][A_RHW], rmax = rmin;
        for (int i = 0; i < 3; ++i) {
            const float *a = raw[i];
            inside = inside && a[A_U] >= 0.0f && a[A_U] <= 1.0f && a[A_V] >= 0.0f && a[A_V] <= 1.0f &&
                     (!ctx.content_needs_no_fog || a[A_FOG] >= 1.0f);
            rmin = std::min(rmin, a[A_RHW]);
            rmax = std::max(rmax, a[A_RHW]);
        }
        // A 1/w near 0 at a corner could round to 0 or below at a pixel.
        T.content_clip = inside && rmin > 0.0f && rmin >= 1.0e-3f * rmax;
        if (T.content_clip) {
            // A pixel's u and v are a blend of the corners', so its filter
            // reads from floor(u w - 0.5) to floor(u w + 0.5) of theirs (a
            // point at floor(u w)); a texel more is spared each way.
            float u0 = raw[0][A_U], u1 = u0, v0 = raw[0][A_V], v1 = v0;
            for (int i = 1; i < 3; ++i) {
                u0 = std::min(u0, raw[i][A_U]);
                u1 = std::max(u1, raw[i][A_U]);
                v0 = std::min(v0, raw[i][A_V]);
                v1 = std::max(v1, raw[i][A_V]);
            }
            T.tu0 = FastFloor(u0 * ctx.span.fw - 1.5f);
            T.tu1 = FastFloor(u1 * ctx.span.fw + 1.5f);
            T.tv0 = FastFloor(v0 * ctx.span.fh - 1.5f);
            T.tv1 = FastFloor(v1 * ctx.span.fh + 1.5f);
        }
    }
    const float e1x = fx[1] - fx[0], e1y = fy[1] - fy[0], e2x = fx[2] - fx[0], e2y = fy[2] - fy[0];
    const double inv = 1.0 / ((double)e1x * e2y - (double)e2x * e1y);
    // Every plane in one vector loop; those past `last` are then zeroed.
    for (int k = 0; k < A_COUNT; ++k) {
        const float a0 = attr[0][k];
        T.at0[k] = a0;
        const double a10 = (double)attr[1][k] - a0, a20 = (double)attr[2][k] - a0;
        T.ddx[k] = (float)((a10 * e2y - a20 * e1y) * inv);
        T.ddy[k] = (float)((a20 * e1x - a10 * e2x) * inv);
    }
    for (int k = last + 1; k < A_COUNT; ++k)
        T.ddx[k] = T.ddy[k] = 0.0f;
    T.fx0 = fx[0];
    T.fy0 = fy[0];
    return true;
}

// Attribute k of a set-up triangle as a plane over the screen.
ScreenPlane PlaneOf(const TriSetup &T, int k)
{
    return {(double)T.at0[k] - (double)T.ddx[k] * T.fx0 - (double)T.ddy[k] * T.fy0, T.ddx[k], T.ddy[k]};
}

// Calls row(y, lo, hi) for each row of one set-up triangle within the
// clip's rows and bands that holds pixel centres: lo..hi, inside the clip.
template <class Row>
void WalkRows(const TriSetup &T, const RasterClip &clip, Row &&row)
{
    const int row0 = std::max(T.row0, clip.y0), row1 = std::min(T.row1, clip.y1 - 1);
    if (row0 > row1)
        return;
    // The edges at row0: from the triangle's first row, m rows on.
    TriSetup::Edge es[3] = {T.e[0], T.e[1], T.e[2]};
    if (const int64_t m = row0 - T.row0) {
        for (TriSetup::Edge &k : es) {
            int64_t carry;
            FloorDivMod(k.r + m * k.rs, k.d, carry, k.r);  // r, rs >= 0
            k.q += m * k.qs + carry;
        }
    }
    const int64_t lo0 = std::max(T.col0, clip.x0), hi0 = std::min(T.col1, clip.x1 - 1);
    for (int py = row0; py <= row1; ++py) {
        int64_t lo = lo0, hi = hi0;
        for (int i = 0; i < 3; ++i) {
            TriSetup::Edge &k = es[i];
            if (k.kind == 1) {
                if (-k.q > lo)
                    lo = -k.q;
            } else if (k.kind == -1) {
                if (k.q < hi)
                    hi = k.q;
            } else if (k.q < 0) {
                lo = 1;
                hi = 0;
            }
            // The remainder's carry is as likely as not: no branch.
            k.r += k.rs;
            const int64_t carry = k.r >= k.d;
            k.q += k.qs + carry;
            k.r -= carry * k.d;
        }
        if (RowInBand(clip, py) && lo <= hi)
            row(py, (int)lo, (int)hi);
    }
}

// The rows of one set-up triangle that fall in the clip's bands; `bound`,
// if any, is the texture's content bound; `hidden`, if any, the pixels a
// later draw overwrites, which are left out.
void RasterTriangle(const PixelCtx &ctx, const TriSetup &T, const RasterClip &clip, const ContentBound *bound,
                    const RowCover *hidden)
{
    Frag f{};
    f.r = T.cr;
    f.g = T.cg;
    f.b = T.cb;
    f.a = T.ca;
    // Made only where it is used: its tables are too large to clear for
    // every triangle.
    ContentClip content_clip;
    const ContentClip *content = nullptr;
    if (bound && T.content_clip) {
        content_clip = ContentClip(*bound, ctx.span.fw, ctx.span.fh, PlaneOf(T, A_U), PlaneOf(T, A_V),
                                   T.persp ? PlaneOf(T, A_RHW) : ScreenPlane{1.0, 0.0, 0.0});
        content = &content_clip;
    }
    constexpr int kBatch = 16;
    SpanRow batch[kBatch];
    int batched = 0;
    auto flush = [&] {
        const SpanArgs sa{batch, batched, T.ddx, T.persp, T.need_color, T.rb8, T.ag8, T.drb, T.dag};
        ctx.fast(ctx.span, sa);
        batched = 0;
    };
    // Pixels first..last of a row whose attributes are based at lo, on the
    // scalar path.
    auto shade = [&](int py, int lo, int first, int last, const float *base) {
        const float *ddx = T.ddx;
        for (int px = first; px <= last; ++px) {
            const float n = (float)(px - lo);
            f.z = base[A_Z] + ddx[A_Z] * n;
            float w = 1.0f;
            if (T.persp) {
                float rhw = base[A_RHW] + ddx[A_RHW] * n;
                w = rhw > 0.0f ? 1.0f / rhw : 0.0f;
            }
            if (T.need_color) {
                f.r = (base[A_R] + ddx[A_R] * n) * w;
                f.g = (base[A_G] + ddx[A_G] * n) * w;
                f.b = (base[A_B] + ddx[A_B] * n) * w;
                f.a = (base[A_A] + ddx[A_A] * n) * w;
            }
            if (T.need_spec) {
                f.sr = (base[A_SR] + ddx[A_SR] * n) * w;
                f.sg = (base[A_SG] + ddx[A_SG] * n) * w;
                f.sb = (base[A_SB] + ddx[A_SB] * n) * w;
            }
            if (ctx.fog)
                f.fog = (base[A_FOG] + ddx[A_FOG] * n) * w;
            if (T.need_uv) {
                f.u = (base[A_U] + ddx[A_U] * n) * w;
                f.v = (base[A_V] + ddx[A_V] * n) * w;
            }
            ShadePixel(ctx, px, py, f);
        }
    };
    WalkRows(T, clip, [&](int py, int lo, int hi) {
        // Pixels the texture cannot change are skipped; the attributes stay
        // based at the edge.
        int64_t first = lo, last = hi;
        if (content) {
            content->NarrowRow(py, first, last);
            if (first > last)
                return;
        }
        // At most two stretches: either side of the hidden run, each drawn as
        // in the whole row.
        int a0 = (int)first, a1 = (int)last, b0 = 1, b1 = 0;
        if (hidden) {
            int hide_lo, hide_hi;
            hidden->Run(py, hide_lo, hide_hi);
            if (hide_lo <= hide_hi && hide_hi >= a0 && hide_lo <= a1) {
                b0 = std::max(a0, hide_hi + 1);
                b1 = a1;
                a1 = hide_lo - 1;
                if (a0 > a1) {
                    if (b0 > b1)
                        return;
                    a0 = b0;
                    a1 = b1;
                    b0 = 1;
                    b1 = 0;
                }
            }
        }
        const float dxs = (float)lo - T.fx0, dys = (float)py - T.fy0;
        // All of them, a fixed count the compiler does in vector steps;
        // those past `last` are never read.
        float scalar_base[A_COUNT];
        float *base = ctx.fast ? batch[batched].base : scalar_base;
        for (int k = 0; k < A_COUNT; ++k)
            base[k] = T.at0[k] + T.ddx[k] * dxs + T.ddy[k] * dys;
        if (!ctx.fast) {
            shade(py, lo, a0, a1, base);
            if (b0 <= b1)
                shade(py, lo, b0, b1, base);
            return;
        }
        // Rows go to the vector path a batch at a time.
        auto add = [&](int from, int to) {
            SpanRow &row = batch[batched];
            row.y = py;
            row.x0 = lo;
            row.first = from;
            row.x1 = to;
            if (++batched == kBatch)
                flush();
        };
        add(a0, a1);
        if (b0 <= b1) {
            std::memcpy(batch[batched].base, base, sizeof batch[batched].base);
            add(b0, b1);
        }
    });
    if (batched > 0)
        flush();
}

}  // namespace

struct FreeSlots {
    size_t capacity = 0;
    void operator()(TriSetup *slots) const { GiveRoom(slots, capacity * sizeof(TriSetup)); }
};

struct TriangleListImpl {
    PixelCtx ctx;
    // One slot per input triangle, so that ranges of the set-up may run on
    // several threads and the drawing order stays the input order.
    std::unique_ptr<TriSetup[], FreeSlots> tris;
    size_t capacity = 0;
    RoomVector<std::pair<int, int>> rows;  // each slot's first and last row; empty slots first > last
    RoomVector<float> area;               // each slot's share of pixels()
    const RasterVertex *v = nullptr;
    const PixelState *s = nullptr;
    RasterClip clip;
    size_t count = 0;  // triangles
    size_t live = 0;
    double pixels = 0.0;
    int first_row = 1, last_row = 0;
    bool ok = false;
    // The texture's content bound, found once a draw is known to be large
    // enough for it to pay.
    bool bounded = false;
    ContentBound bound;
    // Bins of bin_rows rows from bin_base on: bin b holds the slots
    // bin_items[bin_start[b] .. bin_start[b + 1]).
    int bin_rows = 0, bin_base = 0;
    RoomVector<uint32_t> bin_start, bin_items;
    RoomVector<uint32_t> bin_fill;  // Bin's cursors, kept so that no frame allocates them

    // Slots for `n` triangles, left as they come: each is set up before it is read.
    void MakeSlots(size_t n)
    {
        static_assert(std::is_trivially_default_constructible<TriSetup>::value, "slots are not constructed");
        tris = std::unique_ptr<TriSetup[], FreeSlots>(n ? (TriSetup *)TakeRoom(n * sizeof(TriSetup)) : nullptr,
                                                      FreeSlots{n});
        capacity = n;
    }
};

TriangleList::TriangleList() : impl_(new TriangleListImpl) {}
TriangleList::~TriangleList() = default;

bool TriangleList::Prepare(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const RasterVertex *v,
                           size_t count)
{
    if (!Begin(t, s, clip, v, count))
        return false;
    SetupRange(0, triangles());
    return End();
}

bool TriangleList::Begin(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const RasterVertex *v,
                         size_t count)
{
    TriangleListImpl &I = *impl_;
    I.count = 0;
    I.live = 0;
    I.pixels = 0.0;
    I.first_row = 1;
    I.last_row = 0;
    I.bin_rows = 0;
    I.bounded = false;
    I.ok = I.ctx.Init(t, s);
    if (!I.ok)
        return false;
    I.count = count / 3;
    // Grown with room to spare, as a vector grows: slots of exactly each
    // larger draw would be mapped and faulted in anew frame after frame
    // while a scene grows.
    if (I.count > I.capacity)
        I.MakeSlots(std::max(I.count, I.capacity + I.capacity / 2));
    I.rows.resize(I.count);
    I.area.resize(I.count);
    I.v = v;
    I.s = &s;
    I.clip = clip;
    return true;
}

void TriangleList::KeepRoomFor(size_t triangles)
{
    TriangleListImpl &I = *impl_;
    if (I.capacity <= 2 * triangles)
        return;
    I.MakeSlots(triangles);
    I.count = I.live = 0;
    // Swapped with empty ones: assigning {} would keep the capacity.
    decltype(I.rows)().swap(I.rows);
    decltype(I.area)().swap(I.area);
    decltype(I.bin_start)().swap(I.bin_start);
    decltype(I.bin_items)().swap(I.bin_items);
    decltype(I.bin_fill)().swap(I.bin_fill);
    I.bin_rows = 0;
}

size_t TriangleList::RoomHeld() const
{
    const TriangleListImpl &I = *impl_;
    return I.capacity * sizeof(TriSetup) + I.rows.capacity() * sizeof(I.rows[0]) +
           I.area.capacity() * sizeof(float) +
           (I.bin_start.capacity() + I.bin_items.capacity() + I.bin_fill.capacity()) * sizeof(uint32_t);
}

size_t TriangleList::triangles() const { return impl_->count; }

namespace {

// The bound costs a look at every texel of the texture once a scene:
// worth it when the draw's first triangles cover a share of its size.
void FindBoundIfItPays(TriangleListImpl &I, size_t set_up, ContentBoundCache *bounds)
{
    const Sampler &t = I.ctx.samp;
    double clippable = 0.0;
    for (size_t i = 0; i < set_up; ++i)
        if (I.rows[i].first <= I.rows[i].second && I.tris[i].content_clip)
            clippable += I.area[i];
    if (clippable < std::max(1024.0, (double)t.w * t.h / 8.0))
        return;
    const uint32_t *texels = (const uint32_t *)t.bits;
    // With its four corners counting, a texture's bound holds all of it.
    const uint32_t mask = I.ctx.content_mask;
    const uint32_t *last_row = texels + (std::ptrdiff_t)(t.h - 1) * (t.pitch / 4);
    if ((texels[0] & mask) && (texels[t.w - 1] & mask) && (last_row[0] & mask) && (last_row[t.w - 1] & mask))
        return;
    I.bound = bounds ? bounds->Find(texels, t.pitch / 4, t.w, t.h, I.ctx.content_mask, t.clamp_u, t.clamp_v)
                     : FindContentBound(texels, t.pitch / 4, t.w, t.h, I.ctx.content_mask, t.clamp_u, t.clamp_v);
    // A bound round nearly the whole texture would only cost its rows the
    // narrowing.
    I.bounded = ContentBoundShare(I.bound, t.w, t.h) < 0.85;
}

// A triangle whose filters read only clear cells of the texture leaves
// every pixel as it is, and goes. Only those that read a small part of the
// texture are asked about, and only in draws of some size: a cell costs a
// look at its texels the first time it is asked about in a scene.
void DropClearTriangles(TriangleListImpl &I, ContentBoundCache *bounds)
{
    const Sampler &t = I.ctx.samp;
    const double texels = (double)t.w * t.h;
    auto reads_a_part = [&](const TriSetup &T) {
        return T.content_clip && (double)(T.tu1 - T.tu0 + 1) * (T.tv1 - T.tv0 + 1) < texels / 4.0;
    };
    double droppable = 0.0;
    for (size_t i = 0; i < I.count; ++i)
        if (I.rows[i].first <= I.rows[i].second && reads_a_part(I.tris[i]))
            droppable += I.area[i];
    if (droppable < 1024.0)
        return;
    const uint32_t *bits = (const uint32_t *)t.bits;
    ContentCells own;
    if (!bounds)
        own.Reset(bits, t.pitch / 4, t.w, t.h, I.ctx.content_mask);
    ContentCells &cells = bounds ? bounds->FindCells(bits, t.pitch / 4, t.w, t.h, I.ctx.content_mask) : own;
    for (size_t i = 0; i < I.count; ++i) {
        const TriSetup &T = I.tris[i];
        if (I.rows[i].first <= I.rows[i].second && reads_a_part(T) &&
            !cells.AnyIn(T.tu0, T.tu1, T.tv0, T.tv1, t.clamp_u, t.clamp_v)) {
            I.rows[i] = {1, 0};
            I.area[i] = 0.0f;
        }
    }
}

}  // namespace

void TriangleList::SetupRange(size_t first, size_t last, ContentBoundCache *bounds)
{
    TriangleListImpl &I = *impl_;
    last = std::min(last, I.count);
    for (size_t i = first; i < last; ++i) {
        TriSetup &T = I.tris[i];
        const RasterVertex *p = I.v + 3 * i;
        if (SetupTriangle(I.ctx, *I.s, I.clip, p[0], p[1], p[2], T)) {
            I.rows[i] = {T.row0, T.row1};
            I.area[i] = 0.5f * (float)(T.row1 - T.row0 + 1) * (float)(T.col1 - T.col0 + 1);
        } else {
            I.rows[i] = {1, 0};
            I.area[i] = 0.0f;
        }
    }
    if (first == 0 && I.ctx.content_mask)
        FindBoundIfItPays(I, last, bounds);
}

bool TriangleList::End(ContentBoundCache *bounds)
{
    TriangleListImpl &I = *impl_;
    if (!I.ok)
        return false;
    if (I.ctx.content_mask)
        DropClearTriangles(I, bounds);
    double px = 0.0;
    size_t live = 0;
    int first = INT32_MAX, last = INT32_MIN;
    for (size_t i = 0; i < I.count; ++i) {
        const std::pair<int, int> r = I.rows[i];
        px += I.area[i];
        if (r.first <= r.second) {
            ++live;
            first = std::min(first, r.first);
            last = std::max(last, r.second);
        }
    }
    I.pixels = px;
    I.live = live;
    I.first_row = live ? first : 1;
    I.last_row = live ? last : 0;
    return live != 0;
}

double TriangleList::pixels() const { return impl_->pixels; }
int TriangleList::first_row() const { return impl_->first_row; }
int TriangleList::last_row() const { return impl_->last_row; }

void TriangleList::Bin(int rows)
{
    TriangleListImpl &I = *impl_;
    I.bin_rows = 0;
    if (!I.ok || I.live == 0 || rows <= 0)
        return;
    // Rows are never negative, and a band's rows a power of two: each
    // triangle's bins come by shifts, not by four divisions.
    int shift = -1;
    if ((rows & (rows - 1)) == 0)
        shift = __builtin_ctz((unsigned)rows);
    auto bin_of = [&](int y) { return shift >= 0 ? y >> shift : y / rows; };
    const int base = bin_of(I.first_row), bins = bin_of(I.last_row) - base + 1;
    I.bin_start.assign((size_t)bins + 1, 0);
    for (size_t i = 0; i < I.count; ++i) {
        const std::pair<int, int> r = I.rows[i];
        if (r.first <= r.second)
            for (int b = bin_of(r.first); b <= bin_of(r.second); ++b)
                ++I.bin_start[(size_t)(b - base) + 1];
    }
    for (int b = 0; b < bins; ++b)
        I.bin_start[(size_t)b + 1] += I.bin_start[(size_t)b];
    I.bin_items.resize(I.bin_start[(size_t)bins]);
    RoomVector<uint32_t> &fill = I.bin_fill;
    fill.assign(I.bin_start.begin(), I.bin_start.end() - 1);
    for (size_t i = 0; i < I.count; ++i) {
        const std::pair<int, int> r = I.rows[i];
        if (r.first <= r.second)
            for (int b = bin_of(r.first); b <= bin_of(r.second); ++b)
                I.bin_items[fill[(size_t)(b - base)]++] = (uint32_t)i;
    }
    I.bin_rows = rows;
    I.bin_base = base;
}

// Calls each(triangle) for the live triangles that may reach the clip's
// rows: those of its bin when the rows lie in one.
template <class Each>
void ForTrianglesIn(const TriangleListImpl &I, const RasterClip &clip, Each &&each)
{
    if (!I.ok || I.live == 0 || clip.y0 >= clip.y1)
        return;
    if (I.bin_rows > 0 && clip.y0 / I.bin_rows == (clip.y1 - 1) / I.bin_rows) {
        const int b = clip.y0 / I.bin_rows - I.bin_base;
        if (b < 0 || b + 1 >= (int)I.bin_start.size())
            return;
        for (uint32_t k = I.bin_start[(size_t)b]; k < I.bin_start[(size_t)b + 1]; ++k) {
            const uint32_t i = I.bin_items[k];
            const std::pair<int, int> r = I.rows[i];
            if (r.second < clip.y0 || r.first >= clip.y1)
                continue;
            each(I.tris[i]);
        }
        return;
    }
    const size_t n = I.count;
    for (size_t i = 0; i < n; ++i) {
        const std::pair<int, int> r = I.rows[i];
        if (r.first > r.second || r.second < clip.y0 || r.first >= clip.y1)
            continue;
        each(I.tris[i]);
    }
}

void TriangleList::Draw(const RasterClip &clip, const RowCover *hidden) const
{
    const TriangleListImpl &I = *impl_;
    const ContentBound *bound = I.bounded ? &I.bound : nullptr;
    ForTrianglesIn(I, clip, [&](const TriSetup &T) { RasterTriangle(I.ctx, T, clip, bound, hidden); });
}

bool TriangleList::Overwrites() const
{
    const PixelCtx &c = impl_->ctx;
    return impl_->ok && !c.ztest && !c.blend && !c.alpha_test && !(c.textured && c.samp.key);
}

bool TriangleList::LeavesDepth() const { return impl_->ok && !impl_->ctx.zwrite; }

const uint8_t *TriangleList::target() const { return impl_->ok ? impl_->ctx.color_bits : nullptr; }

void TriangleList::Cover(const RasterClip &clip, RowCover &cover) const
{
    const TriangleListImpl &I = *impl_;
    RasterClip rows = clip;
    rows.y0 = std::max(clip.y0, cover.y0);
    rows.y1 = std::min(clip.y1, cover.y0 + cover.rows);
    if (rows.y0 >= rows.y1 || rows.x0 >= rows.x1)
        return;
    // A mesh's triangles meet edge to edge: each row's pixels are marked
    // in a bitmap, whose longest run is then the row's.
    const int x0 = rows.x0, words = (rows.x1 - x0 + 63) / 64;
    thread_local std::vector<uint64_t> marks;
    marks.assign((size_t)words * (size_t)(rows.y1 - rows.y0), 0);
    ForTrianglesIn(I, rows, [&](const TriSetup &T) {
        WalkRows(T, rows, [&](int y, int lo, int hi) {
            uint64_t *row = marks.data() + (size_t)(y - rows.y0) * (size_t)words;
            const int a = lo - x0, b = hi - x0;  // within the clip
            const int wa = a / 64, wb = b / 64;
            const uint64_t first = ~0ull << (a % 64), last = ~0ull >> (63 - b % 64);
            if (wa == wb) {
                row[wa] |= first & last;
                return;
            }
            row[wa] |= first;
            for (int w = wa + 1; w < wb; ++w)
                row[w] = ~0ull;
            row[wb] |= last;
        });
    });
    const int bits = words * 64;
    // The first bit from x on that is set (or clear), bits when none.
    auto next = [&](const uint64_t *row, int x, bool set) {
        int w = x / 64;
        uint64_t v = (set ? row[w] : ~row[w]) & (~0ull << (x % 64));
        while (!v) {
            if (++w == words)
                return bits;
            v = set ? row[w] : ~row[w];
        }
        return w * 64 + __builtin_ctzll(v);
    };
    for (int y = rows.y0; y < rows.y1; ++y) {
        const uint64_t *row = marks.data() + (size_t)(y - rows.y0) * (size_t)words;
        int best_lo = 1, best_hi = 0;
        for (int x = next(row, 0, true); x < bits;) {
            const int end = next(row, x, false);
            if (end - 1 - x > best_hi - best_lo) {
                best_lo = x;
                best_hi = end - 1;
            }
            x = end < bits ? next(row, end, true) : bits;
        }
        if (best_lo <= best_hi)
            cover.Add(y, best_lo + x0, best_hi + x0);
    }
}

void RowCover::Reset(int first_row, int count)
{
    y0 = first_row;
    rows = std::max(0, std::min(count, kCoverRows));
    for (int i = 0; i < rows; ++i) {
        lo[i] = 1;
        hi[i] = 0;
    }
}

void RowCover::Add(int y, int run_lo, int run_hi)
{
    if (y < y0 || y >= y0 + rows || run_lo > run_hi)
        return;
    int &l = lo[y - y0], &h = hi[y - y0];
    if (l > h || (run_lo <= h + 1 && run_hi >= l - 1)) {
        // None yet, or the two touch: one run.
        l = l > h ? run_lo : std::min(l, run_lo);
        h = std::max(h, run_hi);
    } else if ((int64_t)run_hi - run_lo > (int64_t)h - l) {
        l = run_lo;
        h = run_hi;
    }
}

void RowCover::Run(int y, int &run_lo, int &run_hi) const
{
    if (y < y0 || y >= y0 + rows) {
        run_lo = 1;
        run_hi = 0;
        return;
    }
    run_lo = lo[y - y0];
    run_hi = hi[y - y0];
}

void DrawTriangle(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const RasterVertex &v0,
                  const RasterVertex &v1, const RasterVertex &v2)
{
    TriangleList list;
    RasterVertex v[3] = {v0, v1, v2};
    if (list.Prepare(t, s, clip, v, 3))
        list.Draw(clip);
}

void DrawPoints(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const RasterVertex *v, size_t count)
{
    PixelCtx ctx;
    if (!ctx.Init(t, s))
        return;
    for (size_t i = 0; i < count; ++i) {
        const RasterVertex &p = v[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        float fx = std::floor(p.x + 0.5f), fy = std::floor(p.y + 0.5f);
        if (fx < (float)clip.x0 || fx >= (float)clip.x1 || fy < (float)clip.y0 || fy >= (float)clip.y1)
            continue;
        int x = (int)fx, y = (int)fy;
        if (!RowInBand(clip, y))
            continue;
        Frag f{p.z, p.r, p.g, p.b, p.a, p.sr, p.sg, p.sb, p.fog, p.u, p.v};
        ShadePixel(ctx, x, y, f);
    }
}

void DrawPoint(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const RasterVertex &v)
{
    DrawPoints(t, s, clip, &v, 1);
}

void DrawLine(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const RasterVertex &v0,
              const RasterVertex &v1)
{
    if (!std::isfinite(v0.x) || !std::isfinite(v0.y) || !std::isfinite(v1.x) || !std::isfinite(v1.y))
        return;
    PixelCtx ctx;
    if (!ctx.Init(t, s))
        return;
    float dx = v1.x - v0.x, dy = v1.y - v0.y;
    bool xmajor = std::fabs(dx) >= std::fabs(dy);
    float len = xmajor ? dx : dy;
    if (len == 0.0f)
        return;
    // Steps along the major axis from the first pixel centre; the last
    // pixel is left out so that joined lines do not draw it twice.
    // An end far outside counts from just beyond the clip rectangle, which
    // draws the same pixels and keeps every float a small integer before
    // it becomes one.
    float a0 = xmajor ? v0.x : v0.y, a1 = xmajor ? v1.x : v1.y;
    const float lo = (float)((xmajor ? clip.x0 : clip.y0) - 1), hi = (float)(xmajor ? clip.x1 : clip.y1);
    const float mlo = (float)((xmajor ? clip.y0 : clip.x0) - 1), mhi = (float)(xmajor ? clip.y1 : clip.x1);
    auto pixel = [](float a, float low, float high) { return (int)std::min(std::max(std::floor(a + 0.5f), low), high); };
    int i0 = pixel(a0, lo, hi), i1 = pixel(a1, lo, hi);
    int step = i1 >= i0 ? 1 : -1;
    for (int i = i0; i != i1; i += step) {
        float tpar = ((float)i - a0) / len;
        if (tpar < 0.0f || tpar > 1.0f)
            continue;
        float minor = xmajor ? v0.y + dy * tpar : v0.x + dx * tpar;
        int m = pixel(minor, mlo, mhi);
        int x = xmajor ? i : m, y = xmajor ? m : i;
        if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1 || !RowInBand(clip, y))
            continue;
        float rhw = v0.rhw + (v1.rhw - v0.rhw) * tpar;
        float w0 = (1.0f - tpar) * v0.rhw, w1 = tpar * v1.rhw;
        float inv = rhw > 0.0f ? 1.0f / rhw : 0.0f;
        auto mix = [&](float a, float b) { return (a * w0 + b * w1) * inv; };
        Frag f{v0.z + (v1.z - v0.z) * tpar,
               mix(v0.r, v1.r),
               mix(v0.g, v1.g),
               mix(v0.b, v1.b),
               mix(v0.a, v1.a),
               mix(v0.sr, v1.sr),
               mix(v0.sg, v1.sg),
               mix(v0.sb, v1.sb),
               mix(v0.fog, v1.fog),
               mix(v0.u, v1.u),
               mix(v0.v, v1.v)};
        ShadePixel(ctx, x, y, f);
    }
}

namespace {

// Fills [x0, x1) x [y0, y1), cut to the buffer's width x height, with one
// pixel value of T.
template <class T>
void FillRect(uint8_t *bits, int pitch, int width, int height, int x0, int y0, int x1, int y1, T value)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x0 >= x1 || y0 >= y1)
        return;
    // A value of one byte repeated (black, the far depth) is a memset,
    // which writes whole lines without reading them first where the
    // processor can: a frame's clear is the first touch of its target.
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    const bool one_byte = std::all_of(bytes, bytes + sizeof(T), [&](uint8_t b) { return b == bytes[0]; });
    const size_t row_bytes = (size_t)(x1 - x0) * sizeof(T);
    if (one_byte && x0 == 0 && (ptrdiff_t)row_bytes == pitch) {
        std::memset(bits + (ptrdiff_t)y0 * pitch, bytes[0], row_bytes * (size_t)(y1 - y0));
        return;
    }
    for (int y = y0; y < y1; ++y) {
        T *p = (T *)(bits + (ptrdiff_t)y * pitch);
        if (one_byte)
            std::memset(p + x0, bytes[0], row_bytes);
        else
            std::fill(p + x0, p + x1, value);
    }
}

}  // namespace

void ClearColor(const ColorBuffer &b, int x0, int y0, int x1, int y1, uint32_t argb)
{
    int bpp = BytesPerPixel(b.fmt);
    if (!b.bits || bpp == 0)
        return;
    uint32_t v = EncodePixel(b.fmt, argb);
    if (bpp == 4)
        FillRect<uint32_t>(b.bits, b.pitch, b.width, b.height, x0, y0, x1, y1, v);
    else
        FillRect<uint16_t>(b.bits, b.pitch, b.width, b.height, x0, y0, x1, y1, (uint16_t)v);
}

void ClearDepth(const DepthBuffer &b, int x0, int y0, int x1, int y1, float z)
{
    if (!b.bits || (b.bytes != 2 && b.bytes != 4))
        return;
    z = Clamp01(z);
    if (b.bytes == 2)
        FillRect<uint16_t>(b.bits, b.pitch, b.width, b.height, x0, y0, x1, y1, (uint16_t)(z * 65535.0f));
    else
        FillRect<uint32_t>(b.bits, b.pitch, b.width, b.height, x0, y0, x1, y1, (uint32_t)(z * 16777215.0f) << 8);
}

}  // namespace vxd3d
