// One material of a loaded model. All models share the one global
// material_list; faces and batches name a material by its index there.
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "platform/d3dtypes.h"

struct Material {
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE specular;
    // Index into texture_cache; -1 for none.
    int32_t texture;
    D3DMATERIAL7 d3d_material;
};

// TListMy of Material pointers, in load order; emptied at shutdown with
// the models.
extern TListMy material_list;
