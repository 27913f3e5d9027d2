// Surfaces: memory, attachments, colour keys, locks, device contexts,
// descriptions, loss and restore.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "ddraw/objects.h"
#include "ddraw/surface_memory.h"
#include "gdi/gdi_internal.h"

namespace vx::ddraw {

namespace {

// A Z-buffer is sized by its depth bits, any other surface by its RGB bit count. Anything up to 16
// bits (8 included) takes 2 bytes, and 24 takes 3 only for colour. For example, a 24-bit Z-buffer
// takes 4 bytes, as does any 32-bit format.
int BytesPerPixel(const DDPIXELFORMAT &f)
{
    DWORD bits = (f.dwFlags & DDPF_ZBUFFER) ? f.dwZBufferBitDepth : f.dwRGBBitCount;
    if (bits <= 16)
        return 2;
    if (bits == 24 && !(f.dwFlags & DDPF_ZBUFFER))
        return 3;
    return 4;
}

// Screen-sized surfaces are mapped on their own in huge pages where the
// system offers them: their first touch then costs a few page faults
// instead of thousands. The mapping is zeroed, as calloc's memory is.
const size_t kHugePage = size_t(2) << 20;

// Below one huge page (2 MiB), calloc is used and `*mapped` stays 0. Larger sizes are rounded up
// to whole huge pages, and one spare huge page is mapped so that an aligned start lies inside the
// mapping. For example, 3 MiB becomes a length of 4 MiB from a 6 MiB mapping; if base sits 0.5 MiB
// past a boundary, start is 1.5 MiB in, and the 1.5 MiB before it and the 0.5 MiB after it are
// unmapped. When mmap fails, the result is nullptr with `*mapped` still 0.
uint8_t *AllocatePixels(size_t bytes, size_t *mapped)
{
    *mapped = 0;
    if (bytes < kHugePage)
        return static_cast<uint8_t *>(std::calloc(bytes, 1));
    const size_t length = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void *base = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    // Aligned to a huge page, the rest handed back.
    const auto start = (reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    const size_t before = start - reinterpret_cast<uintptr_t>(base);
    if (before)
        munmap(base, before);
    // This is the tail left past start + length: the mapping's length + kHugePage bytes, less
    // `before`, less `length`.
    if (kHugePage - before)
        munmap(reinterpret_cast<void *>(start + length), kHugePage - before);
    // This is only advice: its result is ignored, and the memory is used whether or not the system
    // backs it with huge pages.
    madvise(reinterpret_cast<void *>(start), length, MADV_HUGEPAGE);
    *mapped = length;
    return reinterpret_cast<uint8_t *>(start);
}

// `mapped` is what AllocatePixels wrote: nonzero means an mmap of exactly that length, zero means
// calloc's memory (or nullptr, which free accepts).
void FreePixels(uint8_t *memory, size_t mapped)
{
    if (mapped)
        munmap(memory, mapped);
    else
        std::free(memory);
}

} // namespace

// Null gives null, and an interface not implemented by Surface fails the dynamic_cast and gives
// null too, which every caller below treats as invalid input.
Surface *AsSurface(IDirectDrawSurface7 *surface) { return surface ? dynamic_cast<Surface *>(surface) : nullptr; }

// No pixel memory is made here; Allocate must follow. The owner's registration is undone in the
// destructor.
Surface::Surface(DirectDraw *dd, DWORD surface_caps, DWORD surface_caps2, const DDPIXELFORMAT &pixel_format,
                 DWORD w, DWORD h)
    : owner(dd), caps(surface_caps), caps2(surface_caps2), format(pixel_format), width(w), height(h)
{
    if (owner)
        owner->AddSurface(this);
}

// The pitch is the row's bytes rounded up to a multiple of 8. For example, width 33 at 3 bytes is
// 99 bytes, giving a pitch of 104, so the memory is 104 × height. It returns false, leaving memory
// null, when the allocation fails.
bool Surface::Allocate()
{
    int bytes = BytesPerPixel(format);
    size_t row = (size_t(width) * size_t(bytes) + 7) & ~size_t(7);
    pitch = LONG(row);
    memory = AllocatePixels(row * size_t(height), &mapped_bytes);
    return memory != nullptr;
}

// Pending draws are finished before anything is released, because they may still write into
// `memory`, which is freed last. Each surface reference held here (flip_back, mip_next, attached)
// and the clipper gives back the one reference it took.
Surface::~Surface()
{
    FinishPendingDraws();
    if (dc)
        gdi::DestroyCanvasDC(dc);
    if (flip_back)
        flip_back->Release();
    if (mip_next)
        mip_next->Release();
    for (Surface *s : attached)
        s->Release();
    if (clipper)
        clipper->Release();
    if (owner)
        owner->RemoveSurface(this);
    FreePixels(memory, mapped_bytes);
}

// The canvas views the surface's own memory, so drawing through it changes the surface. A Z-buffer
// gets only its byte depth with no colour masks. The alpha mask is passed only when
// DDPF_ALPHAPIXELS is set.
gdi::Canvas Surface::canvas() const
{
    gdi::Canvas c;
    c.top = memory;
    c.pitch = pitch;
    c.width = int(width);
    c.height = int(height);
    if (IsZBuffer()) {
        gdi::SetFormat(&c, BytesPerPixel(format) * 8, 0, 0, 0);
        return c;
    }
    gdi::SetFormat(&c, int(format.dwRGBBitCount), format.dwRBitMask, format.dwGBitMask, format.dwBBitMask,
                   (format.dwFlags & DDPF_ALPHAPIXELS) ? format.dwRGBAlphaBitMask : 0);
    return c;
}

void Surface::MarkLost() { lost = true; }

HRESULT Surface::CheckUsable() const { return lost ? DDERR_SURFACELOST : DD_OK; }

HRESULT Surface::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    // Only IID_IDirectDrawSurface7 is answered; the reference added belongs to the caller.
    if (iid == IID_IDirectDrawSurface7) {
        AddRef();
        *out = static_cast<IDirectDrawSurface7 *>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT Surface::AddAttachedSurface(LPDIRECTDRAWSURFACE7 other)
{
    Surface *s = AsSurface(other);
    if (!s)
        return DDERR_INVALIDPARAMS;
    // Only a Z-buffer of the same owner can be attached, and only to a surface that is not itself
    // a Z-buffer.
    if (s == this || s->owner != owner || !s->IsZBuffer() || IsZBuffer())
        return DDERR_CANNOTATTACHSURFACE;
    // Since only Z-buffers enter `attached` here, this also refuses a second Z-buffer, keeping at
    // most one per surface.
    for (Surface *a : attached)
        if (a == s || a->IsZBuffer())
            return DDERR_SURFACEALREADYATTACHED;
    s->AddRef();
    attached.push_back(s);
    return DD_OK;
}

HRESULT Surface::DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE7 other)
{
    // A null surface detaches everything in `attached`; flip_back and mip_next are not in that
    // list and stay. The flags are ignored.
    if (!other) {
        for (Surface *s : attached)
            s->Release();
        attached.clear();
        return DD_OK;
    }
    Surface *s = AsSurface(other);
    if (!s)
        return DDERR_INVALIDPARAMS;
    // The flip chain and the mip chain can't be broken through this call.
    if (s == flip_back || s == mip_next)
        return DDERR_CANNOTDETACHSURFACE;
    auto it = std::find(attached.begin(), attached.end(), s);
    if (it == attached.end())
        return DDERR_SURFACENOTATTACHED;
    attached.erase(it);
    s->Release();
    return DD_OK;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS2 wanted, LPDIRECTDRAWSURFACE7 *out)
{
    if (!wanted || !out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Candidates are searched in order: flip_back, then mip_next, then attached surfaces. The
    // first one whose caps contain every wanted bit wins, so wanting no bits returns the first
    // candidate. The caller owns the reference added.
    std::vector<Surface *> candidates;
    if (flip_back)
        candidates.push_back(flip_back);
    if (mip_next)
        candidates.push_back(mip_next);
    candidates.insert(candidates.end(), attached.begin(), attached.end());
    for (Surface *s : candidates) {
        if ((s->caps & wanted->dwCaps) == wanted->dwCaps && (s->caps2 & wanted->dwCaps2) == wanted->dwCaps2) {
            s->AddRef();
            *out = s;
            return DD_OK;
        }
    }
    return DDERR_NOTFOUND;
}

HRESULT Surface::EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK7 callback)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // Surfaces come in the same order as in GetAttachedSurface. A cancel from the callback stops
    // the walk, yet the call still returns DD_OK.
    std::vector<Surface *> list;
    if (flip_back)
        list.push_back(flip_back);
    if (mip_next)
        list.push_back(mip_next);
    list.insert(list.end(), attached.begin(), attached.end());
    for (Surface *s : list) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        s->GetSurfaceDesc(&desc);
        s->AddRef(); // the callback releases it
        if (callback(s, &desc, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT Surface::GetCaps(LPDDSCAPS2 out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = DDSCAPS2{};
    out->dwCaps = caps;
    out->dwCaps2 = caps2;
    return DD_OK;
}

HRESULT Surface::GetClipper(LPDIRECTDRAWCLIPPER *out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = clipper;
    if (!clipper)
        return DDERR_NOCLIPPERATTACHED;
    clipper->AddRef();
    return DD_OK;
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER new_clipper)
{
    Clipper *c = new_clipper ? dynamic_cast<Clipper *>(new_clipper) : nullptr;
    if (new_clipper && !c)
        return DDERR_INVALIDPARAMS;
    // The new clipper is referenced before the old one is released, so setting the clipper already
    // held never drops its count to zero. A null argument detaches the clipper.
    if (c)
        c->AddRef();
    if (clipper)
        clipper->Release();
    clipper = c;
    return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD flags, LPDDCOLORKEY key)
{
    if (flags & DDCKEY_COLORSPACE)
        return DDERR_UNSUPPORTED;
    // The source key is checked first: with both flags set, only the source key changes. A null
    // key clears the chosen key.
    if (flags & DDCKEY_SRCBLT) {
        has_src_key = key != nullptr;
        if (key)
            src_key = *key;
        return DD_OK;
    }
    if (flags & DDCKEY_DESTBLT) {
        has_dest_key = key != nullptr;
        if (key)
            dest_key = *key;
        return DD_OK;
    }
    return DDERR_INVALIDPARAMS;
}

HRESULT Surface::GetColorKey(DWORD flags, LPDDCOLORKEY key)
{
    if (!key)
        return DDERR_INVALIDPARAMS;
    if (flags & DDCKEY_SRCBLT) {
        if (!has_src_key)
            return DDERR_NOCOLORKEY;
        *key = src_key;
        return DD_OK;
    }
    if (flags & DDCKEY_DESTBLT) {
        if (!has_dest_key)
            return DDERR_NOCOLORKEY;
        *key = dest_key;
        return DD_OK;
    }
    return DDERR_INVALIDPARAMS;
}

HRESULT Surface::GetDC(HDC *out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    // Pending draws finish before the DC is handed out. Only one DC may exist at a time, and none
    // while a lock is held. The DC draws straight into this surface's memory through canvas().
    FinishPendingDraws();
    *out = nullptr;
    HRESULT hr = CheckUsable();
    if (FAILED(hr))
        return hr;
    if (dc)
        return DDERR_DCALREADYCREATED;
    if (lock_count > 0)
        return DDERR_SURFACEBUSY;
    if (IsZBuffer() || !(format.dwFlags & DDPF_RGB))
        return DDERR_CANTCREATEDC;
    dc = gdi::CreateCanvasDC(canvas());
    if (!dc)
        return DDERR_CANTCREATEDC;
    *out = dc;
    return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC handle)
{
    // Only the handle that GetDC returned releases it.
    if (!dc || handle != dc)
        return DDERR_NODC;
    gdi::DestroyCanvasDC(dc);
    dc = nullptr;
    return DD_OK;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = format;
    return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 desc)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    // The caller's dwSize must match exactly. The whole struct is zeroed so that no field from the
    // caller survives, and a flip chain always reports one back buffer.
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof(DDSURFACEDESC2);
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = width;
    desc->dwHeight = height;
    desc->lPitch = pitch;
    desc->ddpfPixelFormat = format;
    desc->ddsCaps.dwCaps = caps;
    desc->ddsCaps.dwCaps2 = caps2;
    if (flip_back) {
        desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc->dwBackBufferCount = 1;
    }
    if (caps & DDSCAPS_MIPMAP) {
        desc->dwFlags |= DDSD_MIPMAPCOUNT;
        desc->dwMipMapCount = mip_count;
    }
    if (has_src_key) {
        desc->dwFlags |= DDSD_CKSRCBLT;
        desc->ddckCKSrcBlt = src_key;
    }
    if (has_dest_key) {
        desc->dwFlags |= DDSD_CKDESTBLT;
        desc->ddckCKDestBlt = dest_key;
    }
    return DD_OK;
}

HRESULT Surface::IsLost() { return lost ? DDERR_SURFACELOST : DD_OK; }

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD, HANDLE)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    FinishPendingDraws();
    HRESULT hr = CheckUsable();
    if (FAILED(hr))
        return hr;
    if (dc)
        return DDERR_SURFACEBUSY;
    // Flags and the event handle are ignored. A rect must lie inside the surface and be non-empty,
    // and lpSurface then points at its top-left. For example, with pitch 1280 at 2 bytes, left 10
    // and top 3 give 3·1280 + 10·2 = 3860 bytes in.
    RECT r{0, 0, LONG(width), LONG(height)};
    if (rect) {
        r = *rect;
        if (r.left < 0 || r.top < 0 || r.right > LONG(width) || r.bottom > LONG(height) || r.left >= r.right ||
            r.top >= r.bottom)
            return DDERR_INVALIDPARAMS;
    }
    hr = GetSurfaceDesc(desc);
    if (FAILED(hr))
        return hr;
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = memory + size_t(r.top) * size_t(pitch) + size_t(r.left) * size_t(BytesPerPixel(format));
    // Locks nest: each one is counted, and GetDC is refused until every lock is undone.
    ++lock_count;
    return DD_OK;
}

HRESULT Surface::Unlock(LPRECT)
{
    // Unlock ignores its rect and undoes one lock per call.
    if (lock_count == 0)
        return DDERR_NOTLOCKED;
    --lock_count;
    return DD_OK;
}

HRESULT Surface::Restore()
{
    if (!lost)
        return DD_OK;
    // Nothing is restored while the owner is still in its loss condition.
    if (owner) {
        if (owner->InLossCondition())
            return DDERR_NOEXCLUSIVEMODE;
        // A primary chain made for another display mode cannot come back.
        if ((IsPrimary() || (caps & DDSCAPS_BACKBUFFER)) && mode_serial != owner->mode_serial)
            return DDERR_WRONGMODE;
    }
    lost = false;
    // The flip and mip chains are restored along with this surface; their results are not checked.
    if (flip_back)
        flip_back->Restore();
    if (mip_next)
        mip_next->Restore();
    return DD_OK;
}

HRESULT Surface::GetDDInterface(LPVOID *out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!owner)
        return DDERR_INVALIDOBJECT;
    // The caller owns the reference added.
    owner->AddRef();
    *out = static_cast<IDirectDraw7 *>(owner);
    return DD_OK;
}

// The rest of the layer's direct access ----------------------------------------

bool GetSurfaceMemory(IDirectDrawSurface7 *surface, SurfaceMemory *out)
{
    // The surface's fields are copied as they stand: nothing is locked and pending draws are not
    // finished.
    Surface *s = AsSurface(surface);
    if (!s || !out)
        return false;
    out->bits = s->memory;
    out->pitch = s->pitch;
    out->width = s->width;
    out->height = s->height;
    out->format = s->format;
    out->caps = s->caps;
    out->lost = s->lost;
    return true;
}

IDirectDrawSurface7 *AttachedZBuffer(IDirectDrawSurface7 *surface)
{
    Surface *s = AsSurface(surface);
    if (!s)
        return nullptr;
    // The first Z-buffer found is returned; AddAttachedSurface allows only one. No reference is
    // added.
    for (Surface *a : s->attached)
        if (a->IsZBuffer())
            return a;
    return nullptr;
}

IDirectDrawSurface7 *NextMipLevel(IDirectDrawSurface7 *surface)
{
    Surface *s = AsSurface(surface);
    return s ? s->mip_next : nullptr;
}

IDirectDraw7 *OwnerOf(IDirectDrawSurface7 *surface)
{
    Surface *s = AsSurface(surface);
    return s ? s->owner : nullptr;
}

} // namespace vx::ddraw
