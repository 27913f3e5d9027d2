/*
 * Copies an area of a canvas into a target buffer, scaled to fit with its aspect kept and centred,
 * with optional black bars around it. PresentRows places the frame and picks one of three ways: a
 * plain copy at equal size, integer enlargement by repeating pixels, or bilinear filtering. Every
 * path turns source rows into 0x00RRGGBB with ConvertRow. Building and Finish then either build
 * each row straight in the target, or build it in a line that the target's pack function (such as
 * PackRow) writes out. PresentScratch holds buffers and step tables across calls, and the tables
 * are rebuilt only when a size changes.
 */
#include "ddraw/present_rows.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vx::ddraw {

// Uses the smaller of the two ratios, rounds to whole pixels and centres the result. For example,
// 320x200 into 1920x1080 gives scale 5.4, a 1728x1080 frame, x 96 and y 0. Any non-positive size
// returns the default Placement.
Placement Place(int w, int h, int out_w, int out_h)
{
    Placement p;
    if (w <= 0 || h <= 0 || out_w <= 0 || out_h <= 0)
        return p;
    const double scale = std::min(double(out_w) / w, double(out_h) / h);
    p.width = std::min(out_w, std::max(1, int(w * scale + 0.5)));
    p.height = std::min(out_h, std::max(1, int(h * scale + 0.5)));
    p.x = (out_w - p.width) / 2;
    p.y = (out_h - p.height) / 2;
    return p;
}

// There are fast paths for exact 32-bit 8:8:8 and 16-bit 5:6:5 masks. Any other format goes
// through the generic per-pixel gdi read.
void ConvertRow(const gdi::Canvas &c, int x, int y, int width, uint32_t *out)
{
    const uint8_t *row = c.row(y);
    if (c.bpp == 32 && c.red.mask == 0xFF0000 && c.green.mask == 0xFF00 && c.blue.mask == 0xFF) {
        const auto *src = reinterpret_cast<const uint32_t *>(row) + x;
        for (int i = 0; i < width; ++i)
            out[i] = src[i] & 0x00FFFFFFu;
    } else if (c.bpp == 16 && c.red.mask == 0xF800 && c.green.mask == 0x07E0 && c.blue.mask == 0x001F) {
        const auto *src = reinterpret_cast<const uint16_t *>(row) + x;
        for (int i = 0; i < width; ++i) {
            const uint32_t p = src[i];
            const uint32_t r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
            // Each 5- or 6-bit channel is widened by repeating its high bits, so full scale stays
            // full: r5 31 gives 248|7 = 255, and 0 stays 0.
            out[i] = (((r5 << 3) | (r5 >> 2)) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) | ((b5 << 3) | (b5 >> 2));
        }
    } else {
        for (int i = 0; i < width; ++i) {
            const COLORREF col = gdi::RawToColor(c, gdi::ReadRaw(c, x + i, y));
            out[i] = (uint32_t(GetRValue(col)) << 16) | (uint32_t(GetGValue(col)) << 8) | GetBValue(col);
        }
    }
}

// Each channel drops its loss low bits, then moves to its shift. With losses 3,2,3 and shifts
// 11,5,0, the pixel 0x00FF8040 packs to (31<<11)|(32<<5)|8 = 0xFC08. target_clones builds an AVX2
// copy and a default copy, and the processor decides which one runs.
__attribute__((target_clones("avx2", "default"))) void PackRow(const uint32_t *row, uint8_t *out, int n,
                                                                const void *layout)
{
    const auto *f = static_cast<const PixelLayout *>(layout);
    const int rl = f->loss[0], gl = f->loss[1], bl = f->loss[2];
    const int rs = f->shift[0], gs = f->shift[1], bs = f->shift[2];
    auto pack = [=](uint32_t p) {
        return ((p >> 16 & 0xFF) >> rl) << rs | ((p >> 8 & 0xFF) >> gl) << gs | ((p & 0xFF) >> bl) << bs;
    };
    switch (f->bytes) {
    case 2: {
        auto *o = reinterpret_cast<uint16_t *>(out);
        for (int i = 0; i < n; ++i)
            o[i] = uint16_t(pack(row[i]));
        break;
    }
    case 3:
        for (int i = 0; i < n; ++i) {
            const uint32_t p = pack(row[i]);
            std::memcpy(out + 3 * i, &p, 3); // little-endian: the low three bytes
        }
        break;
    default: {
        auto *o = reinterpret_cast<uint32_t *>(out);
        for (int i = 0; i < n; ++i)
            o[i] = pack(row[i]);
    }
    }
}

namespace {

uint8_t *RowOf(const RowTarget &t, int y) { return t.pixels + t.pitch * y; }

// Zeroes whole rows above and below the placed frame and the margins left and right of it, leaving
// the frame area for the rows to fill.
void FillBars(const RowTarget &t, const Placement &p)
{
    const size_t bytes = size_t(t.bytes_per_pixel);
    for (int y = 0; y < t.height; ++y) {
        uint8_t *row = RowOf(t, y);
        if (y < p.y || y >= p.y + p.height) {
            std::memset(row, 0, size_t(t.width) * bytes);
            continue;
        }
        std::memset(row, 0, size_t(p.x) * bytes);
        std::memset(row + (p.x + p.width) * bytes, 0, size_t(t.width - p.x - p.width) * bytes);
    }
}

// Where output row y of the placed frame is built: in the buffer itself
// when it holds 0x00RRGGBB, else in `line`, from which Finish packs it.
uint32_t *Building(const RowTarget &t, const Placement &p, int y, uint32_t *line)
{
    if (t.pack)
        return line;
    return reinterpret_cast<uint32_t *>(RowOf(t, p.y + y)) + p.x;
}

// Only a packing target needs work here: the built line is packed into the frame's place.
// Otherwise the row was already built in the buffer.
void Finish(const RowTarget &t, const Placement &p, int y, const uint32_t *built)
{
    if (t.pack)
        t.pack(built, RowOf(t, p.y + y) + size_t(p.x) * size_t(t.bytes_per_pixel), p.width, t.context);
}

// 0..256 weight of b against a, on all three channels at once, rounded
// down.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight)
{
    // Red and blue share one multiply because 0xFF00FF leaves eight free bits between them;
    // 0xFF00FF * 256 still fits in 32 bits. For example, black against white at weight 128 gives
    // 0x7F on each channel.
    const uint32_t keep = 256 - weight;
    const uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return rb | g;
}

// The same a byte at a time over two whole rows: a loop the compiler
// turns into vector code, for the widest vectors the processor has.
__attribute__((target_clones("avx2", "default"))) void MixRows(const uint8_t *a, const uint8_t *b,
                                                                uint16_t weight, uint8_t *out, size_t n)
{
    // 255 * 256 = 65280 at most, so the sum fits in 16 bits. Every byte, including the unused top
    // byte, is mixed alike, so n counts bytes, four per pixel.
    const uint16_t keep = uint16_t(256 - weight);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(uint16_t(a[i] * keep + b[i] * weight) >> 8);
}

// Source position of each destination pixel centre in 24.8 fixed point,
// clamped to the frame.
void SourceSteps(int src, int dst, std::vector<int32_t> *steps)
{
    // For example, src 2 and dst 4 give -0.25 (clamped to 0), 0.25, 0.75 and 1.25 (clamped to 1),
    // which become 0, 64, 192 and 256. The integer part is the left pixel, and the low 8 bits are
    // the weight of the right one.
    steps->resize(size_t(dst));
    for (int i = 0; i < dst; ++i) {
        double s = (i + 0.5) * double(src) / dst - 0.5;
        s = std::max(0.0, std::min(s, double(src - 1)));
        (*steps)[size_t(i)] = int32_t(s * 256.0 + 0.5);
    }
}

constexpr int kBlock = 8; // output pixels filtered across at a time

// Where each block of output pixels reads: from `base`, the two
// neighbours of each pixel as offsets into the kBlock pixels from there,
// when they fall inside them (enlarging: always), and the weights.
void PlanAcross(int w, int pw, PresentScratch *k)
{
    // When any right neighbour lies kBlock or more past base, block_fits is cleared, because one
    // 8-pixel load cannot reach it. Padding positions past pw repeat pixel pw-1. Each weight is
    // stored four times, once per byte of the pixel, for the byte-wise unpack in FilterAcrossAvx2.
    const int blocks = (pw + kBlock - 1) / kBlock;
    k->block_base.assign(size_t(blocks), 0);
    k->block_fits.assign(size_t(blocks), 1);
    k->offsets.assign(size_t(blocks) * 2 * kBlock, 0);
    k->x_weights.assign(size_t(blocks) * kBlock * 4, 0);
    for (int b = 0; b < blocks; ++b) {
        const int base = k->xs[size_t(b) * kBlock] >> 8;
        k->block_base[size_t(b)] = base;
        for (int i = 0; i < kBlock; ++i) {
            const int x = std::min(b * kBlock + i, pw - 1);
            const int x0 = k->xs[size_t(x)] >> 8, x1 = std::min(x0 + 1, w - 1);
            if (x1 - base >= kBlock)
                k->block_fits[size_t(b)] = 0;
            k->offsets[size_t(b) * 2 * kBlock + size_t(i)] = x0 - base;
            k->offsets[size_t(b) * 2 * kBlock + kBlock + size_t(i)] = x1 - base;
            for (int c = 0; c < 4; ++c)
                k->x_weights[(size_t(b) * kBlock + size_t(i)) * 4 + size_t(c)] = uint8_t(k->xs[size_t(x)] & 0xFF);
        }
    }
}

void FilterAcrossBlock(const uint32_t *s, const PresentScratch &k, int w, int b, uint32_t *out)
{
    for (int i = 0; i < kBlock; ++i) {
        // The index is clamped to the last step, so the padding pixels of the last block repeat
        // the final output pixel, as PlanAcross planned.
        const int32_t pos = k.xs[std::min(size_t(b) * kBlock + size_t(i), k.xs.size() - 1)];
        const int x0 = pos >> 8;
        out[i] = Mix(s[x0], s[std::min(x0 + 1, w - 1)], uint32_t(pos & 0xFF));
    }
}

#if defined(__x86_64__)
// Eight output pixels a step: their neighbours picked out of eight source
// pixels by a lane permute rather than gathered one by one.
__attribute__((target("avx2"))) void FilterAcrossAvx2(const uint32_t *s, const PresentScratch &k, int w,
                                                      uint32_t *out)
{
    // Each byte channel is widened to 16 bits and mixed as (l*(256-w)+r*w)>>8, as in MixRows. The
    // unpacks and packus all work within 128-bit halves, so the bytes come back in their original
    // order.
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(256);
    const size_t blocks = k.block_base.size();
    for (size_t b = 0; b < blocks; ++b) {
        if (!k.block_fits[b]) {
            FilterAcrossBlock(s, k, w, int(b), out + b * kBlock);
            continue;
        }
        // Loads eight pixels from base, which can run past the row's end. This is why the source
        // row carries kBlock spare pixels.
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + k.block_base[b]));
        const int32_t *offsets = k.offsets.data() + b * 2 * kBlock;
        const __m256i l = _mm256_permutevar8x32_epi32(src, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(offsets)));
        const __m256i r =
            _mm256_permutevar8x32_epi32(src, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(offsets + kBlock)));
        const __m256i w8 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(k.x_weights.data() + b * kBlock * 4));
        const __m256i wlo = _mm256_unpacklo_epi8(w8, zero), whi = _mm256_unpackhi_epi8(w8, zero);
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(l, zero), _mm256_sub_epi16(full, wlo)),
                             _mm256_mullo_epi16(_mm256_unpacklo_epi8(r, zero), wlo)),
            8);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(l, zero), _mm256_sub_epi16(full, whi)),
                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(r, zero), whi)),
            8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + b * kBlock), _mm256_packus_epi16(lo, hi));
    }
}

bool HasAvx2()
{
    // Checked once, on the first call.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// One source row filtered across to the placed width (rounded up to whole
// blocks); `s` holds kBlock pixels more than the row, for the last loads.
void FilterAcross(const uint32_t *s, const PresentScratch &k, int w, uint32_t *out)
{
#if defined(__x86_64__)
    if (HasAvx2()) {
        FilterAcrossAvx2(s, k, w, out);
        return;
    }
#endif
    for (size_t b = 0; b < k.block_base.size(); ++b)
        FilterAcrossBlock(s, k, w, int(b), out + b * kBlock);
}

void ScaleFiltered(const gdi::Canvas &c, const RECT &area, const RowTarget &t, const Placement &p,
                   PresentScratch *scratch)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    const int pw = p.width;
    // steps_for remembers the four sizes the tables were built for, and any change rebuilds xs, ys
    // and the block plan.
    if (scratch->steps_for[0] != w || scratch->steps_for[1] != h || scratch->steps_for[2] != pw ||
        scratch->steps_for[3] != p.height) {
        SourceSteps(w, pw, &scratch->xs);
        SourceSteps(h, p.height, &scratch->ys);
        PlanAcross(w, pw, scratch);
        const int now[4] = {w, h, pw, p.height};
        std::copy(now, now + 4, scratch->steps_for);
    }
    const std::vector<int32_t> &ys = scratch->ys;
    // Two converted source rows, the same two filtered across, and an
    // output row.
    const size_t src_len = size_t(w) + kBlock, across_len = scratch->block_base.size() * kBlock;
    // One buffer holds every row. It is zeroed on each call, so the spare pixels after each source
    // row read as black.
    scratch->rows.assign(src_len * 2 + across_len * 2 + size_t(pw), 0);
    uint32_t *source[2] = {scratch->rows.data(), scratch->rows.data() + src_len};
    uint32_t *across[2] = {source[1] + src_len, source[1] + src_len + across_len};
    uint32_t *line = across[1] + across_len;
    int held[2] = {-1, -1};
    // Keeps the two most recent source rows converted and filtered across. When enlarging, one
    // output row's bottom row is often the next one's top, so the slots are swapped instead of
    // converting that row again.
    auto filtered = [&](int sy, int slot) {
        if (held[slot] == sy)
            return across[slot];
        if (held[1 - slot] == sy) {
            std::swap(source[0], source[1]);
            std::swap(across[0], across[1]);
            std::swap(held[0], held[1]);
            return across[slot];
        }
        ConvertRow(c, area.left, area.top + sy, w, source[slot]);
        FilterAcross(source[slot], *scratch, w, across[slot]);
        held[slot] = sy;
        return across[slot];
    };
    for (int y = 0; y < p.height; ++y) {
        const int32_t pos = ys[size_t(y)];
        const int y0 = pos >> 8, y1 = std::min(y0 + 1, h - 1);
        const uint16_t weight = uint16_t(pos & 0xFF);
        const uint32_t *top = filtered(y0, 0);
        uint32_t *dst = Building(t, p, y, line);
        // At weight 0 the top row is used as it is. A packing target packs straight from it, which
        // skips a copy.
        if (weight == 0) {
            if (t.pack)
                dst = const_cast<uint32_t *>(top);
            else
                std::memcpy(dst, top, size_t(pw) * 4);
        } else {
            // The bottom row is fetched only when it has weight.
            const uint32_t *bottom = filtered(y1, 1);
            MixRows(reinterpret_cast<const uint8_t *>(top), reinterpret_cast<const uint8_t *>(bottom), weight,
                    reinterpret_cast<uint8_t *>(dst), size_t(pw) * 4);
        }
        Finish(t, p, y, dst);
    }
}

} // namespace

ScaleMethod PresentRows(const gdi::Canvas &canvas, const RECT &area, const RowTarget &t, bool bars,
                        PresentScratch *scratch)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    const Placement p = Place(w, h, t.width, t.height);
    // A zero width comes from an empty area or an empty target, and then nothing is drawn.
    if (p.width <= 0)
        return ScaleMethod::kCopy;
    if (bars)
        FillBars(t, p);
    // At equal size each row is converted once, straight into place or into a line to pack.
    if (p.width == w && p.height == h) {
        scratch->rows.resize(size_t(w));
        for (int y = 0; y < h; ++y) {
            uint32_t *row = Building(t, p, y, scratch->rows.data());
            ConvertRow(canvas, area.left, area.top + y, w, row);
            Finish(t, p, y, row);
        }
        return ScaleMethod::kCopy;
    }
    // For example, 320x200 into 960x600 gives kx = ky = 3. Each source pixel is repeated kx times,
    // and the packed row is copied byte for byte into the next ky-1 rows, so each source row is
    // packed only once.
    if (p.width % w == 0 && p.height % h == 0) {
        const int kx = p.width / w, ky = p.height / h;
        scratch->rows.resize(size_t(w) + size_t(p.width));
        uint32_t *source = scratch->rows.data(), *line = source + w;
        const size_t row_bytes = size_t(p.width) * size_t(t.bytes_per_pixel);
        for (int y = 0; y < h; ++y) {
            ConvertRow(canvas, area.left, area.top + y, w, source);
            uint32_t *d = Building(t, p, y * ky, line);
            uint32_t *first = d;
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < kx; ++k)
                    *d++ = source[x];
            Finish(t, p, y * ky, first);
            const uint8_t *packed = RowOf(t, p.y + y * ky) + size_t(p.x) * size_t(t.bytes_per_pixel);
            for (int k = 1; k < ky; ++k)
                std::memcpy(RowOf(t, p.y + y * ky + k) + size_t(p.x) * size_t(t.bytes_per_pixel), packed, row_bytes);
        }
        return ScaleMethod::kInteger;
    }
    // Any other size is filtered bilinearly.
    ScaleFiltered(canvas, area, t, p, scratch);
    return ScaleMethod::kFiltered;
}

} // namespace vx::ddraw
