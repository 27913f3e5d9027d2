// A Direct3D device for tests that draws nothing and writes every call it
// gets into a journal, one readable line per call, keeping the arguments
// that tests inspect (matrices, materials, vertex pointers). Test objects
// may add their own lines (Note) so that the order of object calls and
// device calls can be checked together.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d.h"

// Texture surfaces in tests are addresses inside this block: index i is
// &fake_textures[i]. They are never dereferenced.
inline char fake_textures[4096];

// Maps an index in 0..4095 to a distinct fake surface pointer; any other index gives nullptr,
// which TextureName reports as "none".
inline LPDIRECTDRAWSURFACE7 FakeTextureSurface(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(sizeof fake_textures))
        return nullptr;
    return reinterpret_cast<LPDIRECTDRAWSURFACE7>(&fake_textures[index]);
}

// Names a surface for journal lines: "none" for null, "texN" for an address inside fake_textures
// (so FakeTextureSurface(3) prints as tex3), and "surface" for any other pointer.
inline std::string TextureName(LPDIRECTDRAWSURFACE7 surface)
{
    if (!surface)
        return "none";
    const char *p = reinterpret_cast<const char *>(surface);
    if (p >= fake_textures && p < fake_textures + sizeof fake_textures)
        return "tex" + std::to_string(p - fake_textures);
    return "surface";
}

// One journal entry. Only the fields the recording method fills are set and the rest keep their
// zero values, so a "material" entry has an all-zero matrix and null vertex pointers.
struct DeviceCall {
    std::string line;
    D3DMATRIX matrix{};
    D3DMATERIAL7 material{};
    // Vertex and index pointers are the caller's, kept as given without copying the data, so a
    // test may read through them only while the caller's buffers still exist.
    const void *vertices = nullptr;
    const void *indices = nullptr;
    DWORD vertex_count = 0;
    DWORD index_count = 0;
    DWORD fvf = 0;
};

class RecordingDevice : public IDirect3DDevice7 {
public:
    // Every recorded call and Note, in the order received; tests read it through Lines or Find.
    std::vector<DeviceCall> calls;
    // Last value set for each render state, zero until set, and the value GetRenderState hands
    // back.
    DWORD states[D3DRENDERSTATE_COUNT] = {};

    // Appends a line with no arguments attached. Methods that record only text go through here, as
    // do test objects interleaving their own lines with device calls.
    void Note(const std::string &line)
    {
        DeviceCall c;
        c.line = line;
        calls.push_back(c);
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const DeviceCall &c : calls)
            out.push_back(c.line);
        return out;
    }
    // The calls whose line starts with the prefix.
    std::vector<DeviceCall> Find(const std::string &prefix) const
    {
        std::vector<DeviceCall> out;
        for (const DeviceCall &c : calls)
            if (c.line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    static std::string StateName(D3DRENDERSTATETYPE s)
    {
        switch (s) {
        case D3DRENDERSTATE_ZENABLE: return "ZENABLE";
        case D3DRENDERSTATE_ZWRITEENABLE: return "ZWRITEENABLE";
        case D3DRENDERSTATE_ALPHABLENDENABLE: return "ALPHABLENDENABLE";
        case D3DRENDERSTATE_SRCBLEND: return "SRCBLEND";
        case D3DRENDERSTATE_DESTBLEND: return "DESTBLEND";
        case D3DRENDERSTATE_FOGENABLE: return "FOGENABLE";
        case D3DRENDERSTATE_LIGHTING: return "LIGHTING";
        case D3DRENDERSTATE_AMBIENT: return "AMBIENT";
        // States without a name appear as "STATE" plus their numeric value, so journals still show
        // every state set.
        default: return "STATE" + std::to_string(static_cast<int>(s));
        }
    }
    static std::string ValueName(D3DRENDERSTATETYPE s, DWORD v)
    {
        // Blend values are named only for the two blend states and only for these three values;
        // anything else falls through to decimal.
        if (s == D3DRENDERSTATE_SRCBLEND || s == D3DRENDERSTATE_DESTBLEND) {
            switch (v) {
            case D3DBLEND_ONE: return "ONE";
            case D3DBLEND_SRCALPHA: return "SRCALPHA";
            case D3DBLEND_INVSRCALPHA: return "INVSRCALPHA";
            default: break;
            }
        }
        // The ambient colour is printed as eight upper-case hex digits, so 0x00404040 appears as
        // 00404040.
        if (s == D3DRENDERSTATE_AMBIENT) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(v));
            return buf;
        }
        return std::to_string(v);
    }
    static std::string PrimitiveName(D3DPRIMITIVETYPE t)
    {
        switch (t) {
        case D3DPT_POINTLIST: return "POINTLIST";
        case D3DPT_TRIANGLELIST: return "TRIANGLELIST";
        case D3DPT_TRIANGLESTRIP: return "TRIANGLESTRIP";
        default: return "PT" + std::to_string(static_cast<int>(t));
        }
    }
    // Upper-case hex with a 0x prefix and no zero padding.
    static std::string Hex(DWORD v)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
        return buf;
    }

    HRESULT GetCaps(LPD3DDEVICEDESC7) override { return Unused("GetCaps"); }
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK, LPVOID) override { return Unused("EnumTextureFormats"); }
    // Methods that are not modelled journal "unexpected <name>" and return E_NOTIMPL, so a test
    // comparing lines sees any such call. This includes BeginScene and EndScene.
    HRESULT BeginScene() override { return Unused("BeginScene"); }
    HRESULT EndScene() override { return Unused("EndScene"); }
    HRESULT GetDirect3D(LPDIRECT3D7 *) override { return Unused("GetDirect3D"); }
    HRESULT SetRenderTarget(LPDIRECTDRAWSURFACE7, DWORD) override { return Unused("SetRenderTarget"); }
    HRESULT GetRenderTarget(LPDIRECTDRAWSURFACE7 *) override { return Unused("GetRenderTarget"); }
    HRESULT Clear(DWORD, LPD3DRECT, DWORD, D3DCOLOR, D3DVALUE, DWORD) override { return Unused("Clear"); }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) override
    {
        DeviceCall c;
        // Any transform state other than WORLD or VIEW is labelled PROJECTION. With a null matrix
        // the entry keeps a zero matrix.
        c.line = state == D3DTRANSFORMSTATE_WORLD  ? "transform WORLD"
                 : state == D3DTRANSFORMSTATE_VIEW ? "transform VIEW"
                                                   : "transform PROJECTION";
        if (matrix)
            c.matrix = *matrix;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, LPD3DMATRIX) override { return Unused("GetTransform"); }
    HRESULT SetViewport(LPD3DVIEWPORT7) override { return Unused("SetViewport"); }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, LPD3DMATRIX) override { return Unused("MultiplyTransform"); }
    HRESULT GetViewport(LPD3DVIEWPORT7) override { return Unused("GetViewport"); }
    HRESULT SetMaterial(LPD3DMATERIAL7 material) override
    {
        DeviceCall c;
        c.line = "material";
        if (material)
            c.material = *material;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT GetMaterial(LPD3DMATERIAL7) override { return Unused("GetMaterial"); }
    HRESULT SetLight(DWORD, LPD3DLIGHT7) override { return Unused("SetLight"); }
    HRESULT GetLight(DWORD, LPD3DLIGHT7) override { return Unused("GetLight"); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        // Out-of-range states are journaled but not stored, so the array is never indexed past its
        // end.
        if ((unsigned)state < D3DRENDERSTATE_COUNT)
            states[state] = value;
        Note(StateName(state) + "=" + ValueName(state, value));
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override
    {
        // A never-set state reads back as 0. The read itself is journaled as "get NAME", so a test
        // can see where code queries state.
        if (value && (unsigned)state < D3DRENDERSTATE_COUNT)
            *value = states[state];
        Note("get " + StateName(state));
        return D3D_OK;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count, DWORD flags) override
    {
        DeviceCall c;
        // For example, a TRIANGLELIST of 6 vertices with fvf 0x112 and no flags becomes "draw
        // TRIANGLELIST 0x112 n=6". The flags suffix is added only when flags are nonzero.
        c.line = "draw " + PrimitiveName(type) + " " + Hex(fvf) + " n=" + std::to_string(count) +
                 (flags ? " flags=" + Hex(flags) : "");
        c.vertices = vertices;
        c.vertex_count = count;
        c.fvf = fvf;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count, LPWORD indices,
                                 DWORD index_count, DWORD flags) override
    {
        DeviceCall c;
        // count is the vertex count and index_count the index count, written as v= and i=
        // respectively.
        c.line = "drawindexed " + PrimitiveName(type) + " " + Hex(fvf) + " v=" + std::to_string(count) +
                 " i=" + std::to_string(index_count) + (flags ? " flags=" + Hex(flags) : "");
        c.vertices = vertices;
        c.indices = indices;
        c.vertex_count = count;
        c.index_count = index_count;
        c.fvf = fvf;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT ComputeSphereVisibility(LPD3DVECTOR, LPD3DVALUE, DWORD, DWORD, LPDWORD results) override
    {
        // Only the first result word is written, set to 0, whatever sphere count was passed.
        if (results)
            *results = 0;
        Note("spherevisibility");
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD, LPDIRECTDRAWSURFACE7 *) override { return Unused("GetTexture"); }
    HRESULT SetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 texture) override
    {
        // For example, stage 0 with FakeTextureSurface(3) journals "texture0=tex3", and a null
        // texture gives "texture0=none".
        Note("texture" + std::to_string(stage) + "=" + TextureName(texture));
        return D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, LPDWORD) override
    {
        return Unused("GetTextureStageState");
    }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override
    {
        return Unused("SetTextureStageState");
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        // enable is printed as a number, giving lines such as "light1=1" or "light1=0".
        Note("light" + std::to_string(index) + "=" + std::to_string(enable));
        return D3D_OK;
    }
    HRESULT GetLightEnable(DWORD, BOOL *) override { return Unused("GetLightEnable"); }

private:
    HRESULT Unused(const char *what)
    {
        Note(std::string("unexpected ") + what);
        return E_NOTIMPL;
    }
};
