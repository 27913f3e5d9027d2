// Eight vertices at a time through the path most of a frame's vertices
// take: position, normal and one texture coordinate (D3DFVF_VERTEX), lit by
// directional lights without specular or not lit at all, with linear
// vertex fog or none. Each value comes from the same operations in the same
// order as on the scalar path, so the two give the same bits.
#pragma once

#include <cstddef>

#include "d3d/geometry.h"

namespace vxd3d {

// What the wide path reads of a draw, worked out once by the caller.
struct WideVertexState {
    const D3DMATRIX *wvp, *wv;  // world x view x projection, world x view
    float nm[3][3];             // how normals transform
    bool normalize = false;
    float gx = 1.0f, gy = 1.0f;  // the guard band's planes
    float vpx = 0.0f, vpy = 0.0f, vhw = 0.0f, vhh = 0.0f, min_z = 0.0f, vdz = 0.0f;
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;  // of the pixel centres, a pixel out
    bool fog = false;  // linear, from fog_start to fog_end (never equal)
    float fog_start = 0.0f, fog_end = 1.0f;
    bool light = false;
    // Lit: every colour starts from `base`, and each light adds
    // `diffuse` (its colour times the material's) times N . dir unless
    // that is 0 or less; alpha is the material's.
    float base_r = 0.0f, base_g = 0.0f, base_b = 0.0f, alpha = 1.0f;
    int lights = 0;
    struct Light {
        float dir_x, dir_y, dir_z;
        float diffuse_r, diffuse_g, diffuse_b;
    } light_of[16];
};

// Whether this processor runs the wide path (AVX2), and it is not turned
// off (VX_SIMD=none asks for every scalar path).
bool WideVerticesRun();

// The first count / 8 * 8 vertices of `vertices` (D3DFVF_VERTEX, 32 bytes
// each) into out; the number done.
size_t ProcessVerticesWide(const WideVertexState &s, const void *vertices, size_t count, ClipVertex *out);

}  // namespace vxd3d
