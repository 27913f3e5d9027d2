// Blt, BltFast and Flip.
#include <cstring>
#include <vector>

#include "ddraw/objects.h"
#include "ddraw/surface_memory.h"
#include "testing/frame_timing.h"
#include "testing/session_script.h"

namespace vx::ddraw {

namespace {

// Both ends of the range are masked like the pixel. With mask 0xFFFF, low 0xF800 and high 0xF81F,
// raw 0x1F810 masks to 0xF810 and matches. Callers test `on` before calling Matches.
struct Key {
    bool on = false;
    uint32_t low = 0, high = 0, mask = 0;
    bool Matches(uint32_t raw) const
    {
        uint32_t v = raw & mask;
        return v >= (low & mask) && v <= (high & mask);
    }
};

// Copies `src_rect` of `src` onto `dst_rect` of `dst` (nearest neighbour when
// the sizes differ), skipping source-keyed pixels and keeping only the
// destination pixels that match a destination key, through a raster operation.
void CopyPixels(const gdi::Canvas &dst, const RECT &dst_rect, const gdi::Canvas &src_in, const RECT &src_rect,
                const Key &src_key, const Key &dst_key, DWORD rop)
{
    // An empty or inverted rectangle on either side draws nothing.
    int dw = dst_rect.right - dst_rect.left, dh = dst_rect.bottom - dst_rect.top;
    int sw = src_rect.right - src_rect.left, sh = src_rect.bottom - src_rect.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // A copy within one surface reads from a snapshot of the source area.
    gdi::Canvas src = src_in;
    std::vector<uint8_t> snapshot;
    // Source and destination count as one surface when their top pointers are equal. src.top is
    // then rebased so that src.row(src_rect.top + y) lands on snapshot row y, and the left offset
    // cancels. With left 10 and 4 bytes per pixel, top sits 40 bytes plus row·top before the data.
    if (src_in.top == dst.top) {
        int bytes = src_in.bpp / 8;
        size_t row = size_t(sw) * bytes;
        snapshot.resize(row * size_t(sh));
        for (int y = 0; y < sh; ++y)
            std::memcpy(snapshot.data() + row * y, src_in.row(src_rect.top + y) + size_t(src_rect.left) * bytes, row);
        src.top = snapshot.data() - size_t(src_rect.left) * bytes - ptrdiff_t(row) * src_rect.top;
        src.pitch = ptrdiff_t(row);
    }
    bool same = gdi::SameLayout(src, dst);
    uint32_t value_mask = gdi::RawMask(dst);
    bool plain = rop == SRCCOPY && !src_key.on && !dst_key.on;
    // Same layout, same size, SRCCOPY and no key allow whole-row memmove with no per-pixel work.
    if (plain && same && dw == sw && dh == sh) {
        int bytes = dst.bpp / 8;
        for (int y = 0; y < dh; ++y)
            std::memmove(dst.row(dst_rect.top + y) + size_t(dst_rect.left) * bytes,
                         src.row(src_rect.top + y) + size_t(src_rect.left) * bytes, size_t(dw) * bytes);
        return;
    }
    // By rows: the source columns once, then each row read, converted
    // and written whole (keyed pixels keep what the destination held).
    std::vector<int> columns(static_cast<size_t>(dw));
    // Each destination column samples the source at its pixel centre: left + (2x+1)·sw / (2·dw).
    // With sw = 4 and dw = 8, x = 0..7 map to offsets 0,0,1,1,2,2,3,3. The 64-bit product keeps
    // large rectangles from overflowing.
    for (int x = 0; x < dw; ++x)
        columns[size_t(x)] = src_rect.left + int((int64_t(2 * x + 1) * sw) / (2 * int64_t(dw)));
    gdi::LayoutConverter convert;
    if (!same)
        convert = gdi::LayoutConverter(src, dst);
    // The destination is read only when a key or a raster operation needs its pixels.
    const bool read_under = src_key.on || dst_key.on || rop != SRCCOPY;
    std::vector<uint32_t> row(static_cast<size_t>(dw)), under(read_under ? static_cast<size_t>(dw) : 0);
    for (int y = 0; y < dh; ++y) {
        int sy = src_rect.top + int((int64_t(2 * y + 1) * sh) / (2 * int64_t(dh)));
        int py = dst_rect.top + y;
        gdi::ReadRawAt(src, sy, columns.data(), dw, row.data());
        if (read_under)
            gdi::ReadRawSpan(dst, dst_rect.left, py, dw, under.data());
        for (int x = 0; x < dw; ++x) {
            uint32_t s = row[size_t(x)];
            if (read_under) {
                const uint32_t d = under[size_t(x)];
                // The source key is tested on the raw source value before conversion and the
                // destination key on the raw destination value. A pixel that fails either keeps
                // the destination's value.
                if ((src_key.on && src_key.Matches(s)) || (dst_key.on && !dst_key.Matches(d))) {
                    row[size_t(x)] = d;
                    continue;
                }
                if (!same)
                    s = convert(s);
                // The raster operation runs after conversion, with a zero pattern, and is masked
                // to the destination's value bits.
                if (rop != SRCCOPY)
                    s = gdi::ApplyRop3(rop, 0, s, d) & value_mask;
            } else if (!same) {
                s = convert(s);
            }
            row[size_t(x)] = s;
        }
        gdi::WriteRawSpan(dst, dst_rect.left, py, dw, row.data());
    }
}

void Fill(const gdi::Canvas &c, const RECT &r, uint32_t raw)
{
    // The value is cut to the bits the canvas format holds. Rows run from r.top to r.bottom - 1,
    // so r must lie within the canvas.
    raw &= gdi::RawMask(c);
    for (int y = r.top; y < r.bottom; ++y)
        gdi::FillRawSpan(c, r.left, y, r.right - r.left, raw);
}

bool Inside(const RECT &r, DWORD width, DWORD height)
{
    // Inside requires a non-empty rectangle lying wholly within width × height.
    return r.left >= 0 && r.top >= 0 && r.right <= LONG(width) && r.bottom <= LONG(height) && r.left < r.right &&
           r.top < r.bottom;
}

Key MakeKey(const DDCOLORKEY &k, const gdi::Canvas &c)
{
    Key key;
    key.on = true;
    key.low = k.dwColorSpaceLowValue;
    key.high = k.dwColorSpaceHighValue;
    // The alpha bits of a pixel are left out of the comparison.
    key.mask = gdi::RawMask(c) & ~c.alpha.mask;
    return key;
}

} // namespace

HRESULT Surface::Blt(LPRECT dest_rect, LPDIRECTDRAWSURFACE7 source, LPRECT source_rect, DWORD flags,
                     LPDDBLTFX fx)
{
    // Each of these flags reads fx, so fx and its dwSize are checked before anything else is
    // touched.
    const DWORD needs_fx =
        DDBLT_COLORFILL | DDBLT_DEPTHFILL | DDBLT_ROP | DDBLT_KEYSRCOVERRIDE | DDBLT_KEYDESTOVERRIDE | DDBLT_DDFX;
    if ((flags & needs_fx) && (!fx || fx->dwSize != sizeof(DDBLTFX)))
        return DDERR_INVALIDPARAMS;
    FinishPendingDraws();
    HRESULT hr = CheckUsable();
    if (FAILED(hr))
        return hr;
    gdi::Canvas dst = canvas();
    RECT bounds{0, 0, LONG(width), LONG(height)};
    RECT dr = dest_rect ? *dest_rect : bounds;
    if (dr.left >= dr.right || dr.top >= dr.bottom)
        return DDERR_INVALIDRECT;
    bool clipping = clipper != nullptr;
    // Without a clipper, the destination must lie inside the surface. With one, it may extend past
    // the surface and is cut to bounds further on.
    if (!clipping && !Inside(dr, width, height))
        return DDERR_INVALIDRECT;

    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if ((flags & DDBLT_DEPTHFILL) && !IsZBuffer())
            return DDERR_INVALIDPARAMS;
        RECT clipped;
        if (gdi::IntersectRects(&clipped, dr, bounds))
            Fill(dst, clipped, (flags & DDBLT_DEPTHFILL) ? fx->dwFillDepth : fx->dwFillColor);
        if (IsPrimary() && !flip_back && owner)
            owner->Present(this, &clipped);
        return DD_OK;
    }

    DWORD rop = (flags & DDBLT_ROP) ? fx->dwROP : SRCCOPY;
    // Raster operations that use a pattern are refused. Those that use no source fill the
    // destination: WHITENESS sets every bit, and any other fills 0.
    if (gdi::RopUsesPattern(rop))
        return DDERR_UNSUPPORTED;
    if (!gdi::RopUsesSource(rop)) {
        RECT clipped;
        if (gdi::IntersectRects(&clipped, dr, bounds))
            Fill(dst, clipped, rop == WHITENESS ? 0xFFFFFFFFu : 0);
        return DD_OK;
    }
    Surface *src = AsSurface(source);
    if (!src)
        return DDERR_INVALIDPARAMS;
    if (src->lost)
        return DDERR_SURFACELOST;
    // Source and destination must both be depth buffers or both not.
    if (src->IsZBuffer() != IsZBuffer())
        return DDERR_INVALIDPARAMS;
    RECT sr = source_rect ? *source_rect : RECT{0, 0, LONG(src->width), LONG(src->height)};
    if (!Inside(sr, src->width, src->height))
        return DDERR_INVALIDRECT;
    gdi::Canvas sc = src->canvas();

    Key src_key, dst_key;
    // An override key from fx takes precedence over the surface's own key. DDBLT_KEYSRC or
    // DDBLT_KEYDEST without a key set fails with DDERR_NOCOLORKEY.
    if (flags & DDBLT_KEYSRCOVERRIDE)
        src_key = MakeKey(fx->ddckSrcColorkey, sc);
    else if (flags & DDBLT_KEYSRC) {
        if (!src->has_src_key)
            return DDERR_NOCOLORKEY;
        src_key = MakeKey(src->src_key, sc);
    }
    if (flags & DDBLT_KEYDESTOVERRIDE)
        dst_key = MakeKey(fx->ddckDestColorkey, dst);
    else if (flags & DDBLT_KEYDEST) {
        if (!has_dest_key)
            return DDERR_NOCOLORKEY;
        dst_key = MakeKey(dest_key, dst);
    }

    if (clipping) {
        // Clip the destination to the surface and the source with it.
        RECT clipped;
        if (!gdi::IntersectRects(&clipped, dr, bounds))
            return DD_OK;
        // The source shrinks by the same share as the destination. For example, with a destination
        // from -50 to 50 and a source 200 wide, the scale is 2 and the source left moves in by
        // 50·2 = 100. Each offset truncates toward zero.
        double fx_scale = double(sr.right - sr.left) / double(dr.right - dr.left);
        double fy_scale = double(sr.bottom - sr.top) / double(dr.bottom - dr.top);
        RECT csr;
        csr.left = sr.left + LONG((clipped.left - dr.left) * fx_scale);
        csr.top = sr.top + LONG((clipped.top - dr.top) * fy_scale);
        csr.right = sr.right - LONG((dr.right - clipped.right) * fx_scale);
        csr.bottom = sr.bottom - LONG((dr.bottom - clipped.bottom) * fy_scale);
        // Truncation can leave the source empty, and then nothing is drawn.
        if (csr.right <= csr.left || csr.bottom <= csr.top)
            return DD_OK;
        dr = clipped;
        sr = csr;
    }
    CopyPixels(dst, dr, sc, sr, src_key, dst_key, rop);
    if (IsPrimary() && !flip_back && owner)
        owner->Present(this, &dr);
    return DD_OK;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 source, LPRECT source_rect, DWORD trans)
{
    FinishPendingDraws();
    HRESULT hr = CheckUsable();
    if (FAILED(hr))
        return hr;
    if (clipper)
        return DDERR_UNSUPPORTED; // BltFast never clips
    Surface *src = AsSurface(source);
    if (!src)
        return DDERR_INVALIDPARAMS;
    if (src->lost)
        return DDERR_SURFACELOST;
    if (src->IsZBuffer() != IsZBuffer())
        return DDERR_INVALIDPARAMS;
    RECT sr = source_rect ? *source_rect : RECT{0, 0, LONG(src->width), LONG(src->height)};
    if (!Inside(sr, src->width, src->height))
        return DDERR_INVALIDRECT;
    // x and y are checked against the size before they are cast to LONG. The full rectangle is
    // checked next.
    if (x > width || y > height)
        return DDERR_INVALIDRECT;
    RECT dr{LONG(x), LONG(y), LONG(x) + (sr.right - sr.left), LONG(y) + (sr.bottom - sr.top)};
    if (!Inside(dr, width, height))
        return DDERR_INVALIDRECT;
    gdi::Canvas dst = canvas();
    gdi::Canvas sc = src->canvas();
    Key src_key, dst_key;
    // Unlike Blt, a requested key that the surface lacks is silently ignored.
    if ((trans & DDBLTFAST_SRCCOLORKEY) && src->has_src_key)
        src_key = MakeKey(src->src_key, sc);
    if ((trans & DDBLTFAST_DESTCOLORKEY) && has_dest_key)
        dst_key = MakeKey(dest_key, dst);
    CopyPixels(dst, dr, sc, sr, src_key, dst_key, SRCCOPY);
    if (IsPrimary() && !flip_back && owner)
        owner->Present(this, &dr);
    return DD_OK;
}

HRESULT Surface::Flip(LPDIRECTDRAWSURFACE7 override_surface, DWORD)
{
    // Only a surface with a back buffer flips, and an override must name that same back buffer.
    if (!flip_back)
        return DDERR_NOTFLIPPABLE;
    if (override_surface && AsSurface(override_surface) != flip_back)
        return DDERR_INVALIDPARAMS;
    FinishPendingDraws();
    // A lost surface still reports a failed present to the session.
    if (lost || flip_back->lost) {
        vx::testing::session::OnPresent(false);
        return DDERR_SURFACELOST;
    }
    {
        vx::testing::timing::Scope timed(vx::testing::timing::kPresent);
        // Flipping copies the back buffer's bytes into this surface rather than swapping them, so
        // the back buffer keeps its contents. The copy takes this surface's pitch for both.
        std::memcpy(memory, flip_back->memory, size_t(pitch) * size_t(height));
        if (owner) {
            RECT all{0, 0, LONG(width), LONG(height)};
            owner->Present(this, &all);
        }
    }
    vx::testing::session::OnPresent(true);
    return DD_OK;
}

void DirectDraw::Present(Surface *surface, const RECT *area)
{
    // The clipper's window, if any, receives the pixels. Otherwise the DirectDraw object's window
    // does, and a null area presents the whole surface.
    HWND target = window_;
    if (surface->clipper && surface->clipper->window())
        target = surface->clipper->window();
    RECT r = area ? *area : RECT{0, 0, LONG(surface->width), LONG(surface->height)};
    PresentPixels(target, surface->canvas(), r);
}

} // namespace vx::ddraw
