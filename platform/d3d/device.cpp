// IDirect3DDevice7 over our rasterizer. States are kept as the platform
// keeps them (raw DWORDs with its defaults); each draw turns them into the
// geometry and pixel state, transforms and lights the vertices, clips and
// culls at once, and records the screen primitives. The recorded scene is
// scan-converted into the render target's memory directly (never through
// Lock, so the game may hold a DC on the target during a scene) at
// EndScene, or earlier when anyone else touches surface memory.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>

#include "d3d/band_pool.h"
#include "d3d/catalog.h"
#include "d3d/draw_queue.h"
#include "d3d/geometry.h"
#include "d3d/raster.h"
#include "ddraw/surface_memory.h"
#include "testing/frame_timing.h"

namespace vxd3d {
namespace {

// Texture stages whose states and textures are stored; BuildPixel reads only stage 0.
constexpr int kStages = 8;

// Float render states live in the DWORD table as raw bit patterns; memcpy moves the bits without
// converting the value.
inline DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}
inline float BitsFloat(DWORD d)
{
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

D3DMATRIX Identity()
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

PixelFmt FmtOf(const DDPIXELFORMAT &pf)
{
    // Only RGB formats map. The alpha mask counts only when DDPF_ALPHAPIXELS is set; otherwise 0
    // is passed.
    if (!(pf.dwFlags & DDPF_RGB))
        return PixelFmt::Unknown;
    DWORD a = (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0;
    return FmtFromMasks(pf.dwRGBBitCount, pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask, a);
}

// The pixels of a surface as the rasterizer sees them: ColorBuffer or TextureView.
template <class View>
void ViewOf(const vx::ddraw::SurfaceMemory &mem, View &view)
{
    view.bits = static_cast<decltype(view.bits)>(mem.bits);
    view.pitch = mem.pitch;
    view.width = (int)mem.width;
    view.height = (int)mem.height;
    view.fmt = FmtOf(mem.format);
}

// The whole surface, depth 0 to 1.
D3DVIEWPORT7 FullViewport(const vx::ddraw::SurfaceMemory &mem)
{
    return {0, 0, mem.width, mem.height, 0.0f, 1.0f};
}

// The Get and Set calls that copy one record: DDERR_INVALIDPARAMS for a
// null pointer, as the platform answers.
template <class T>
HRESULT CopyOut(T *out, const T &value)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = value;
    return D3D_OK;
}
template <class T>
HRESULT CopyIn(const T *in, T &field)
{
    if (!in)
        return DDERR_INVALIDPARAMS;
    field = *in;
    return D3D_OK;
}
// An object handed out with a reference of the caller's own.
template <class I>
HRESULT HandOut(I **out, I *object)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    object->AddRef();
    *out = object;
    return D3D_OK;
}

bool ValidRenderState(D3DRENDERSTATETYPE state)
{
    // State 0 and anything at or above D3DRENDERSTATE_COUNT are refused, which keeps rs_ indexing
    // in range.
    return (unsigned)state < D3DRENDERSTATE_COUNT && state != 0;
}

bool ValidStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state)
{
    // Bounds both indices of tss_.
    return stage < kStages && (unsigned)state < D3DTSS_COUNT;
}

class Device7 : public IDirect3DDevice7 {
public:
    // The device holds a reference on d3d and the target until its destructor. Only a device
    // reporting hardware rasterization gets a BandPool of at most 8 members; otherwise pool_ stays
    // null and is passed as such to queue_.Finish.
    Device7(IDirect3D7 *d3d, IDirectDrawSurface7 *target, const D3DDEVICEDESC7 &desc)
        : d3d_(d3d), target_(target), desc_(desc)
    {
        d3d_->AddRef();
        target_->AddRef();
        if (desc_.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION)
            pool_ = std::make_unique<BandPool>(std::min(BandPool::UsableCores(), 8));
        // ResetStates leaves a 1x1 viewport, which the whole target replaces when its memory can
        // be read; ZENABLE follows whether a z-buffer is attached at creation.
        ResetStates();
        vx::ddraw::SurfaceMemory mem;
        if (vx::ddraw::GetSurfaceMemory(target_, &mem))
            viewport_ = FullViewport(mem);
        rs_[D3DRENDERSTATE_ZENABLE] = vx::ddraw::AttachedZBuffer(target_) ? D3DZB_TRUE : D3DZB_FALSE;
    }

    HRESULT QueryInterface(REFIID, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT GetCaps(LPD3DDEVICEDESC7 desc) override { return CopyOut(desc, desc_); }

    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override
    {
        if (!callback)
            return DDERR_INVALIDPARAMS;
        // The setup is copied, and a CANCEL from the callback stops the listing early.
        auto setup = CurrentSetup();
        for (auto f : setup.texture_formats)
            if (callback(&f, context) == D3DENUMRET_CANCEL)
                break;
        return D3D_OK;
    }

    HRESULT BeginScene() override
    {
        // Scenes do not nest.
        if (in_scene_)
            return D3DERR_SCENE_IN_SCENE;
        in_scene_ = true;
        return D3D_OK;
    }

    HRESULT EndScene() override
    {
        if (!in_scene_)
            return D3DERR_SCENE_NOT_IN_SCENE;
        in_scene_ = false;
        // The scene's recorded work is drawn into the target here.
        FinishDraws();
        return D3D_OK;
    }

    HRESULT GetDirect3D(LPDIRECT3D7 *out) override { return HandOut(out, d3d_); }

    HRESULT SetRenderTarget(LPDIRECTDRAWSURFACE7 target, DWORD) override
    {
        vx::ddraw::SurfaceMemory mem;
        // The new target needs readable memory in a known format. Draws recorded for the old
        // target are finished first. The AddRef comes before the Release, so setting the same
        // target again keeps it alive.
        if (!target || !vx::ddraw::GetSurfaceMemory(target, &mem) || FmtOf(mem.format) == PixelFmt::Unknown)
            return DDERR_INVALIDPARAMS;
        FinishDraws();
        target->AddRef();
        target_->Release();
        target_ = target;
        viewport_ = FullViewport(mem);
        return D3D_OK;
    }

    HRESULT GetRenderTarget(LPDIRECTDRAWSURFACE7 *out) override { return HandOut(out, target_); }

    HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD) override
    {
        RasterTarget t;
        RasterClip clip;
        HRESULT hr = Target(t, clip);
        if (FAILED(hr))
            return hr;
        // A z-only clear with no z-buffer is refused; with D3DCLEAR_TARGET also set, the call goes
        // on.
        if ((flags & D3DCLEAR_ZBUFFER) && !t.depth.bits && !(flags & D3DCLEAR_TARGET))
            return DDERR_INVALIDPARAMS;
        std::vector<DrawQueue::Rect> list;
        // A null rects pointer leaves the list empty, whatever count says.
        if (rects)
            for (DWORD i = 0; i < count; ++i)
                list.push_back({(int)rects[i].x1, (int)rects[i].y1, (int)rects[i].x2, (int)rects[i].y2});
        Record([&] {
            queue_.AddClear(t, clip, list.data(), list.size(), (flags & D3DCLEAR_TARGET) != 0, color,
                            (flags & D3DCLEAR_ZBUFFER) != 0, z);
        });
        return D3D_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX m) override
    {
        D3DMATRIX *slot = TransformSlot(state);
        return slot ? CopyIn(m, *slot) : DDERR_INVALIDPARAMS;
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX m) override
    {
        D3DMATRIX *slot = TransformSlot(state);
        return slot ? CopyOut(m, *slot) : DDERR_INVALIDPARAMS;
    }

    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX m) override
    {
        D3DMATRIX *slot = TransformSlot(state);
        if (!slot || !m)
            return DDERR_INVALIDPARAMS;
        *slot = *m * *slot;
        return D3D_OK;
    }

    HRESULT SetViewport(LPD3DVIEWPORT7 vp) override
    {
        // Zero-sized viewports are refused. The extent is summed in 64 bits so dwX + dwWidth
        // cannot wrap. If the target's memory cannot be read, the viewport is taken unchecked.
        if (!vp || vp->dwWidth == 0 || vp->dwHeight == 0)
            return DDERR_INVALIDPARAMS;
        vx::ddraw::SurfaceMemory mem;
        if (vx::ddraw::GetSurfaceMemory(target_, &mem) &&
            ((uint64_t)vp->dwX + vp->dwWidth > mem.width || (uint64_t)vp->dwY + vp->dwHeight > mem.height))
            return DDERR_INVALIDPARAMS;
        viewport_ = *vp;
        return D3D_OK;
    }

    HRESULT GetViewport(LPD3DVIEWPORT7 vp) override { return CopyOut(vp, viewport_); }

    HRESULT SetMaterial(LPD3DMATERIAL7 m) override { return CopyIn(m, material_); }

    HRESULT GetMaterial(LPD3DMATERIAL7 m) override { return CopyOut(m, material_); }

    HRESULT SetLight(DWORD index, LPD3DLIGHT7 light) override
    {
        // Only light types from point through directional are taken. A new index is created
        // disabled; an existing one keeps its enabled flag.
        if (!light || light->dltType < D3DLIGHT_POINT || light->dltType > D3DLIGHT_DIRECTIONAL)
            return DDERR_INVALIDPARAMS;
        lights_[index].light = *light;
        return D3D_OK;
    }

    HRESULT GetLight(DWORD index, LPD3DLIGHT7 light) override
    {
        auto it = lights_.find(index);
        return it != lights_.end() ? CopyOut(light, it->second.light) : DDERR_INVALIDPARAMS;
    }

    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        auto it = lights_.find(index);
        // Enabling an index that was never set creates it, so a later GetLight on it succeeds.
        if (it == lights_.end()) {
            // The platform gives a light enabled before it was set the
            // default: white, directional, along +z.
            Light l;
            std::memset(&l.light, 0, sizeof(l.light));
            l.light.dltType = D3DLIGHT_DIRECTIONAL;
            l.light.dcvDiffuse = {1, 1, 1, 0};
            l.light.dvDirection = D3DVECTOR(0, 0, 1);
            it = lights_.emplace(index, l).first;
        }
        it->second.enabled = enable != FALSE;
        return D3D_OK;
    }

    HRESULT GetLightEnable(DWORD index, BOOL *enable) override
    {
        auto it = lights_.find(index);
        return it != lights_.end() ? CopyOut(enable, BOOL(it->second.enabled ? TRUE : FALSE)) : DDERR_INVALIDPARAMS;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        if (!ValidRenderState(state))
            return DDERR_INVALIDPARAMS;
        rs_[state] = value;
        return D3D_OK;
    }

    HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override
    {
        return ValidRenderState(state) ? CopyOut(value, rs_[state]) : DDERR_INVALIDPARAMS;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count, DWORD) override
    {
        // A plain draw walks count vertices in order, with no index list.
        return Draw(type, fvf, vertices, count, nullptr, count);
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertex_count,
                                 LPWORD indices, DWORD index_count, DWORD) override
    {
        if (!indices)
            return DDERR_INVALIDPARAMS;
        return Draw(type, fvf, vertices, vertex_count, indices, index_count);
    }

    HRESULT ComputeSphereVisibility(LPD3DVECTOR centers, LPD3DVALUE radii, DWORD count, DWORD,
                                    LPDWORD results) override
    {
        if (!centers || !radii || !results || count == 0)
            return DDERR_INVALIDPARAMS;
        // The world, view and projection product for row vectors, which SphereVisibility tests
        // each sphere against.
        const D3DMATRIX m = world_ * view_ * proj_;
        for (DWORD i = 0; i < count; ++i)
            results[i] = SphereVisibility(m, centers[i], radii[i]);
        return D3D_OK;
    }

    HRESULT GetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 *out) override
    {
        // An empty stage gives a null pointer and still D3D_OK.
        if (stage >= kStages || !out)
            return DDERR_INVALIDPARAMS;
        *out = textures_[stage];
        if (*out)
            (*out)->AddRef();
        return D3D_OK;
    }

    HRESULT SetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 texture) override
    {
        if (stage >= kStages)
            return DDERR_INVALIDPARAMS;
        // AddRef before Release, so setting the same texture again does not free it.
        if (texture)
            texture->AddRef();
        if (textures_[stage])
            textures_[stage]->Release();
        textures_[stage] = texture;
        return D3D_OK;
    }

    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) override
    {
        return ValidStageState(stage, state) ? CopyOut(value, tss_[stage][state]) : DDERR_INVALIDPARAMS;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override
    {
        if (!ValidStageState(stage, state))
            return DDERR_INVALIDPARAMS;
        tss_[stage][state] = value;
        // ADDRESS sets both U and V; setting U or V alone leaves ADDRESS stale.
        if (state == D3DTSS_ADDRESS) {
            tss_[stage][D3DTSS_ADDRESSU] = value;
            tss_[stage][D3DTSS_ADDRESSV] = value;
        }
        return D3D_OK;
    }

protected:
    ~Device7() override
    {
        // Pending draws are finished while the pool still exists, since Finish runs on it; then
        // the references are dropped.
        FinishDraws();
        pool_.reset();
        for (auto *t : textures_)
            if (t)
                t->Release();
        target_->Release();
        d3d_->Release();
    }

private:
    struct Light {
        D3DLIGHT7 light;
        bool enabled = false;
    };

    void ResetStates()
    {
        // The platform's defaults. Float states are stored as bit patterns. Stage 0 modulates the
        // texture with the current colour and takes its alpha, later stages are disabled, and each
        // stage reads the coordinate set with its own number.
        std::memset(rs_, 0, sizeof(rs_));
        rs_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
        rs_[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
        rs_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
        rs_[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
        rs_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
        rs_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
        rs_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
        rs_[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
        rs_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
        rs_[D3DRENDERSTATE_FOGSTART] = FloatBits(0.0f);
        rs_[D3DRENDERSTATE_FOGEND] = FloatBits(1.0f);
        rs_[D3DRENDERSTATE_FOGDENSITY] = FloatBits(1.0f);
        rs_[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
        rs_[D3DRENDERSTATE_LIGHTING] = TRUE;
        rs_[D3DRENDERSTATE_COLORVERTEX] = TRUE;
        rs_[D3DRENDERSTATE_LOCALVIEWER] = TRUE;
        rs_[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
        rs_[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
        rs_[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
        rs_[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
        std::memset(tss_, 0, sizeof(tss_));
        for (int s = 0; s < kStages; ++s) {
            tss_[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            tss_[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
            tss_[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
            tss_[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            tss_[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            tss_[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
            tss_[s][D3DTSS_TEXCOORDINDEX] = (DWORD)s;
            tss_[s][D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
            tss_[s][D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
            tss_[s][D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
            tss_[s][D3DTSS_MAGFILTER] = D3DTFG_POINT;
            tss_[s][D3DTSS_MINFILTER] = D3DTFN_POINT;
            tss_[s][D3DTSS_MIPFILTER] = D3DTFP_NONE;
            tss_[s][D3DTSS_MAXANISOTROPY] = 1;
        }
        world_ = view_ = proj_ = Identity();
        std::memset(&material_, 0, sizeof(material_));
        viewport_ = {0, 0, 1, 1, 0.0f, 1.0f};
    }

    D3DMATRIX *TransformSlot(D3DTRANSFORMSTATETYPE state)
    {
        switch (state) {
        case D3DTRANSFORMSTATE_WORLD: return &world_;
        case D3DTRANSFORMSTATE_VIEW: return &view_;
        case D3DTRANSFORMSTATE_PROJECTION: return &proj_;
        default: return nullptr;
        }
    }

    // The render target's and z-buffer's memory and the viewport's scissor.
    HRESULT Target(RasterTarget &t, RasterClip &clip)
    {
        vx::ddraw::SurfaceMemory mem;
        // Errors come in order: no memory, lost surface, then an unknown format or null bits.
        if (!vx::ddraw::GetSurfaceMemory(target_, &mem))
            return DDERR_INVALIDOBJECT;
        if (mem.lost)
            return DDERR_SURFACELOST;
        ViewOf(mem, t.color);
        if (t.color.fmt == PixelFmt::Unknown || !t.color.bits)
            return DDERR_INVALIDPIXELFORMAT;
        vx::ddraw::SurfaceMemory zmem;
        IDirectDrawSurface7 *z = vx::ddraw::AttachedZBuffer(target_);
        if (z && vx::ddraw::GetSurfaceMemory(z, &zmem) && zmem.bits && !zmem.lost) {
            // A 16-bit z-buffer is read as 2 bytes a texel, 24 bits or more as 4. Any other depth
            // leaves depth.bits null, so drawing goes on without depth memory.
            int bytes = zmem.format.dwZBufferBitDepth == 16 ? 2 : 4;
            if (zmem.format.dwZBufferBitDepth == 16 || zmem.format.dwZBufferBitDepth >= 24) {
                t.depth.bits = (uint8_t *)zmem.bits;
                t.depth.pitch = zmem.pitch;
                // Limited to the colour buffer so the two are indexed alike.
                t.depth.width = std::min<int>((int)zmem.width, t.color.width);
                t.depth.height = std::min<int>((int)zmem.height, t.color.height);
                t.depth.bytes = bytes;
            }
        }
        // The viewport is cut to the surface, summing in 64 bits. On an 800-wide target, dwX = 600
        // with dwWidth = 400 gives x0 = 600 and x1 = 800.
        clip.x0 = (int)std::min<DWORD>(viewport_.dwX, mem.width);
        clip.y0 = (int)std::min<DWORD>(viewport_.dwY, mem.height);
        clip.x1 = (int)std::min<uint64_t>((uint64_t)viewport_.dwX + viewport_.dwWidth, mem.width);
        clip.y1 = (int)std::min<uint64_t>((uint64_t)viewport_.dwY + viewport_.dwHeight, mem.height);
        if (t.depth.bits) {
            // Never draw where the z-buffer has no memory.
            clip.x1 = std::min(clip.x1, t.depth.width);
            clip.y1 = std::min(clip.y1, t.depth.height);
        }
        return D3D_OK;
    }

    // Records through add; the first record of a batch tells DirectDraw
    // that this device holds draws to finish before surface memory is used.
    template <class Add>
    void Record(const Add &add)
    {
        const bool was_empty = queue_.empty();
        add();
        // Only the empty-to-filled change registers with DirectDraw, so each batch registers once.
        if (was_empty && !queue_.empty())
            vx::ddraw::SetPendingDraws(this, &Device7::FinishThunk);
    }

    static void FinishThunk(void *device) { static_cast<Device7 *>(device)->FinishDraws(); }

    void FinishDraws()
    {
        // The registration is dropped even when nothing is queued, so DirectDraw stops calling
        // FinishThunk.
        vx::ddraw::ForgetPendingDraws(this);
        if (queue_.empty())
            return;
        vx::testing::timing::Scope timed(vx::testing::timing::kDraw);
        queue_.Finish(pool_.get());
    }

    void BuildGeom(GeomState &g)
    {
        g.world = world_;
        g.view = view_;
        g.proj = proj_;
        g.viewport = viewport_;
        g.lighting = rs_[D3DRENDERSTATE_LIGHTING] != FALSE;
        g.specular = rs_[D3DRENDERSTATE_SPECULARENABLE] != FALSE;
        g.normalize_normals = rs_[D3DRENDERSTATE_NORMALIZENORMALS] != FALSE;
        g.local_viewer = rs_[D3DRENDERSTATE_LOCALVIEWER] != FALSE;
        g.color_vertex = rs_[D3DRENDERSTATE_COLORVERTEX] != FALSE;
        g.diffuse_source = (int)rs_[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE];
        g.specular_source = (int)rs_[D3DRENDERSTATE_SPECULARMATERIALSOURCE];
        g.ambient_source = (int)rs_[D3DRENDERSTATE_AMBIENTMATERIALSOURCE];
        g.emissive_source = (int)rs_[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE];
        g.material = material_;
        g.ambient = rs_[D3DRENDERSTATE_AMBIENT];
        // Rebuilt on each draw; geom_.lights points into this vector and stays valid only until
        // the next BuildGeom.
        enabled_lights_.clear();
        // The map is ordered by index, so lights enter in index order.
        for (auto &kv : lights_)
            if (kv.second.enabled)
                enabled_lights_.push_back(kv.second.light);
        g.lights = enabled_lights_.data();
        g.light_count = enabled_lights_.size();
        g.fog = rs_[D3DRENDERSTATE_FOGENABLE] != FALSE;
        g.fog_vertex_mode = (int)rs_[D3DRENDERSTATE_FOGVERTEXMODE];
        g.fog_table_mode = (int)rs_[D3DRENDERSTATE_FOGTABLEMODE];
        g.fog_start = BitsFloat(rs_[D3DRENDERSTATE_FOGSTART]);
        g.fog_end = BitsFloat(rs_[D3DRENDERSTATE_FOGEND]);
        g.fog_density = BitsFloat(rs_[D3DRENDERSTATE_FOGDENSITY]);
        g.range_fog = rs_[D3DRENDERSTATE_RANGEFOGENABLE] != FALSE;
        g.cull = (int)rs_[D3DRENDERSTATE_CULLMODE];
        g.flat = rs_[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    }

    // The stage-0 texture as the rasterizer reads it; false when none is usable.
    bool TextureOf(IDirectDrawSurface7 *surface, TextureView &view)
    {
        vx::ddraw::SurfaceMemory mem;
        if (!surface || !vx::ddraw::GetSurfaceMemory(surface, &mem) || !mem.bits)
            return false;
        ViewOf(mem, view);
        if (view.fmt == PixelFmt::Unknown)
            return false;
        DDCOLORKEY key;
        // The source colour key is read from the surface on each draw.
        view.has_key = surface->GetColorKey(DDCKEY_SRCBLT, &key) == DD_OK;
        if (view.has_key) {
            view.key_lo = key.dwColorSpaceLowValue;
            view.key_hi = key.dwColorSpaceHighValue;
        }
        return true;
    }

    void BuildPixel(PixelState &p, TextureView &tex)
    {
        p.z_enable = rs_[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE;
        p.z_write = rs_[D3DRENDERSTATE_ZWRITEENABLE] != FALSE;
        p.z_func = (int)rs_[D3DRENDERSTATE_ZFUNC];
        p.flat = false;  // flat colours are spread in the geometry stage
        p.alpha_blend = rs_[D3DRENDERSTATE_ALPHABLENDENABLE] != FALSE;
        p.src_blend = (int)rs_[D3DRENDERSTATE_SRCBLEND];
        p.dst_blend = (int)rs_[D3DRENDERSTATE_DESTBLEND];
        p.alpha_test = rs_[D3DRENDERSTATE_ALPHATESTENABLE] != FALSE;
        p.alpha_func = (int)rs_[D3DRENDERSTATE_ALPHAFUNC];
        p.alpha_ref = (int)rs_[D3DRENDERSTATE_ALPHAREF];
        p.fog = rs_[D3DRENDERSTATE_FOGENABLE] != FALSE;
        p.fog_color = rs_[D3DRENDERSTATE_FOGCOLOR];
        p.specular = rs_[D3DRENDERSTATE_SPECULARENABLE] != FALSE;
        p.dither = rs_[D3DRENDERSTATE_DITHERENABLE] != FALSE;
        p.color_key = rs_[D3DRENDERSTATE_COLORKEYENABLE] != FALSE;
        // Only stage 0 feeds the pixel state.
        const DWORD *s0 = tss_[0];
        p.color_op = (int)s0[D3DTSS_COLOROP];
        p.color_arg1 = (int)s0[D3DTSS_COLORARG1];
        p.color_arg2 = (int)s0[D3DTSS_COLORARG2];
        p.alpha_op = (int)s0[D3DTSS_ALPHAOP];
        p.alpha_arg1 = (int)s0[D3DTSS_ALPHAARG1];
        p.alpha_arg2 = (int)s0[D3DTSS_ALPHAARG2];
        p.tfactor = rs_[D3DRENDERSTATE_TEXTUREFACTOR];
        p.address_u = (int)s0[D3DTSS_ADDRESSU];
        p.address_v = (int)s0[D3DTSS_ADDRESSV];
        p.mag_filter = (int)s0[D3DTSS_MAGFILTER];
        p.min_filter = (int)s0[D3DTSS_MINFILTER];
        // tex belongs to Draw's frame, so p.texture points there.
        p.texture = TextureOf(textures_[0], tex) ? &tex : nullptr;
        if (p.color_op == D3DTOP_DISABLE) {
            // A disabled stage 0 passes the diffuse colour through.
            p.texture = nullptr;
        }
    }

    HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertex_count, const WORD *indices,
                 DWORD count)
    {
        // Scene, pointer, type and vertex format are checked before the target, so an empty draw
        // still reports a lost or unusable surface.
        if (!in_scene_)
            return D3DERR_SCENE_NOT_IN_SCENE;
        if (!vertices)
            return DDERR_INVALIDPARAMS;
        if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)
            return D3DERR_INVALIDPRIMITIVETYPE;
        if (FvfStride(fvf) == 0)
            return D3DERR_INVALIDVERTEXTYPE;
        RasterTarget t;
        RasterClip clip;
        HRESULT hr = Target(t, clip);
        if (FAILED(hr))
            return hr;
        if (count == 0 || vertex_count == 0)
            return D3D_OK;
        // Each index is checked against vertex_count before anything is recorded.
        if (indices) {
            for (DWORD i = 0; i < count; ++i)
                if (indices[i] >= vertex_count)
                    return DDERR_INVALIDPARAMS;
        }

        BuildGeom(geom_);
        PixelState p;
        TextureView tex;
        BuildPixel(p, tex);
        Record([&] { queue_.AddDraw(t, p, clip, geom_, type, fvf, vertices, vertex_count, indices, count); });
        return D3D_OK;
    }

    IDirect3D7 *d3d_;
    IDirectDrawSurface7 *target_;
    D3DDEVICEDESC7 desc_;
    std::unique_ptr<BandPool> pool_;
    bool in_scene_ = false;
    DWORD rs_[D3DRENDERSTATE_COUNT];
    DWORD tss_[kStages][D3DTSS_COUNT];
    IDirectDrawSurface7 *textures_[kStages] = {};
    D3DMATRIX world_, view_, proj_;
    D3DVIEWPORT7 viewport_;
    D3DMATERIAL7 material_;
    std::map<DWORD, Light> lights_;
    // Filled again by BuildGeom for each draw.
    GeomState geom_;
    std::vector<D3DLIGHT7> enabled_lights_;  // what geom_ points at
    DrawQueue queue_;
};

}  // namespace

HRESULT CreateDevice7(IDirect3D7 *direct3d, const GUID &guid, IDirectDrawSurface7 *target, IDirect3DDevice7 **out)
{
    // *out is nulled first, so every later failure leaves it null.
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!target)
        return DDERR_INVALIDPARAMS;
    auto setup = CurrentSetup();
    const D3DDEVICEDESC7 *desc = nullptr;
    // The device description is looked up by GUID in the current setup; if several match, the last
    // one wins.
    for (auto &d : setup.devices)
        if (d.desc.deviceGUID == guid)
            desc = &d.desc;
    if (!desc)
        return D3DERR_INVALID_DEVICE;
    vx::ddraw::SurfaceMemory mem;
    if (!vx::ddraw::GetSurfaceMemory(target, &mem))
        return DDERR_INVALIDOBJECT;
    PixelFmt f = FmtOf(mem.format);
    // The target's pixel size must match a depth the device renders: 2 bytes needs DDBD_16 and 4
    // bytes DDBD_32. Any other size gives 0, so it is refused.
    DWORD depth_bit = BytesPerPixel(f) == 2 ? DDBD_16 : BytesPerPixel(f) == 4 ? DDBD_32 : 0;
    if (f == PixelFmt::Unknown || !(desc->dwDeviceRenderBitDepth & depth_bit))
        return DDERR_INVALIDPIXELFORMAT;
    *out = new Device7(direct3d, target, *desc);
    return D3D_OK;
}

}  // namespace vxd3d
