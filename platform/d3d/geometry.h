// The vertex half of the software device: flexible-format vertices through
// world, view and projection, per-vertex lighting and fog, then clipping,
// culling and the viewport mapping that hands screen vertices to raster.h.
#pragma once

#include <vector>

#include "d3d/raster.h"
#include "d3d/room_memory.h"
#include "platform/d3dtypes.h"

namespace vxd3d {

// A vertex in clip space with its shaded attributes.
struct ClipVertex {
    float x, y, z, w;
    float r, g, b, a;
    float sr, sg, sb;
    float fog;
    float u, v;
    bool pretransformed;  // x, y, z, w hold screen x, y, z and rhw
    unsigned outcode;     // clip planes the vertex lies outside of
    float sx, sy, sz, rhw;  // its screen position when outcode is 0
    // Sides of the viewport that position lies beyond by over a pixel, so
    // far that no snapping brings it back (0 when outcode is not 0).
    unsigned offscreen;
};

struct GeomState {
    D3DMATRIX world, view, proj;
    D3DVIEWPORT7 viewport;
    bool lighting = true;
    bool specular = false;
    bool normalize_normals = false;
    bool local_viewer = true;
    bool color_vertex = true;
    int diffuse_source = 1, specular_source = 2, ambient_source = 0, emissive_source = 0;
    D3DMATERIAL7 material;
    DWORD ambient = 0;
    // The enabled lights, held by whoever built the state for as long as
    // it is used: a draw recorded for later keeps no copy of its own.
    const D3DLIGHT7 *lights = nullptr;
    size_t light_count = 0;
    bool fog = false;
    int fog_vertex_mode = 0, fog_table_mode = 0;
    float fog_start = 0.0f, fog_end = 1.0f, fog_density = 1.0f;
    bool range_fog = false;
    int cull = 3;  // D3DCULL_CCW
    bool flat = false;
};

// Vertex buffers the draw queue keeps from frame to frame.
using ClipVertices = RoomVector<ClipVertex>;
using ScreenVertices = RoomVector<RasterVertex>;

// Bytes per vertex of a flexible vertex format, 0 when we cannot read it.
unsigned FvfStride(DWORD fvf);

// Transform and light `count` vertices into `out` (resized to count).
// False for a vertex format we cannot read.
bool ProcessVertices(const GeomState &g, DWORD fvf, const void *vertices, DWORD count,
                     ClipVertices &out);

// Clips, culls and maps one triangle (vertices in draw order, the first
// provoking) and appends what survives as screen triangles, three
// vertices each.
void EmitTriangle(const GeomState &g, const ClipVertex &a, const ClipVertex &b, const ClipVertex &c,
                  ScreenVertices &out);
void EmitLine(const GeomState &g, const ClipVertex &a, const ClipVertex &b, ScreenVertices &out);
void EmitPoint(const GeomState &g, const ClipVertex &a, ScreenVertices &out);

// Screen vertices a draw of `count` vertices or indices gives unclipped.
size_t ScreenVerticesGiven(D3DPRIMITIVETYPE type, DWORD count);

// One draw call's primitives: `count` vertices, or indices into them when
// indices is not null, of primitive `type`, transformed and lit into
// `scratch`, then clipped, culled and mapped onto the end of `out` (three
// vertices per triangle, two per line, one per point). False for a vertex
// format we cannot read.
bool ProcessDraw(const GeomState &g, D3DPRIMITIVETYPE type, DWORD fvf, const void *vertices, DWORD vertex_count,
                 const WORD *indices, DWORD count, ClipVertices &scratch, ScreenVertices &out);

// Clip status of spheres given under world x view x projection: union bits
// (D3DCLIP_*) for every plane the sphere reaches past, intersection bits
// (D3DSTATUS_CLIPINTERSECTION*) for every plane it lies wholly outside.
DWORD SphereVisibility(const D3DMATRIX &world_view_proj, const D3DVECTOR &centre, float radius);

}  // namespace vxd3d
