/*
 * Draws a mesh one batch at a time. Each batch looks up its material in material_list and sets it
 * on the device, scaled by a fade factor when fading, together with one texture, then issues one
 * triangle-list draw. The four public Draw variants differ only in whether a given texture
 * replaces the material's own and whether fading applies; all of them go through DrawBatches.
 * FindOrAddTexture looks a name up in texture_cache and queues a deferred add when the name is not
 * found.
 */
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/surface_cache.h"
#include "engine/texture_surface.h"
#include "platform/d3d.h"

void Mesh::DrawBatches(IDirect3DDevice7 *device, int32_t texture, bool faded, float fade)
{
    for (int32_t i = 0; i < batches.GetCount(); ++i) {
        MeshBatch *batch = static_cast<MeshBatch *>(batches.GetItem(i));
        if (!batch)
            continue;
        // A null batch, or a batch whose material index resolves to null, is skipped and nothing
        // is drawn for it.
        Material *mat = static_cast<Material *>(material_list.GetItem(batch->material));
        if (!mat)
            continue;
        if (faded) {
            // Only the colour channels are scaled and alpha stays 1, so fading darkens rather than
            // making the batch see-through. For example, fade 0.5 turns a diffuse red of 0.8 into
            // 0.4. Specular and power stay zero from the zero-initialised struct.
            D3DMATERIAL7 m = {};
            m.diffuse.r = fade * mat->diffuse.r;
            m.diffuse.g = fade * mat->diffuse.g;
            m.diffuse.b = fade * mat->diffuse.b;
            m.diffuse.a = 1.0f;
            m.ambient.r = fade * mat->ambient.r;
            m.ambient.g = fade * mat->ambient.g;
            m.ambient.b = fade * mat->ambient.b;
            m.ambient.a = 1.0f;
            m.emissive.r = fade * mat->d3d_material.emissive.r;
            m.emissive.g = fade * mat->d3d_material.emissive.g;
            m.emissive.b = fade * mat->d3d_material.emissive.b;
            device->SetMaterial(&m);
        } else {
            device->SetMaterial(&mat->d3d_material);
        }
        // Any negative texture, such as the -1 that Draw and DrawFaded pass, falls back to the
        // material's own texture.
        device->SetTexture(0, TextureSurface(texture >= 0 ? texture : mat->texture));
        // When smooth is 0, the unindexed vertex array is drawn. Otherwise the index list is used,
        // and with prelit set it draws the prelit vertices instead.
        if (smooth == 0) {
            device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, batch->vertices, batch->vertex_count, 0);
        } else if (prelit == 0) {
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, batch->vertices, batch->vertex_count,
                                         batch->indices, batch->index_count, 0);
        } else {
            // Prelit vertices carry their own colour, so lighting is switched off for the draw.
            // Afterwards it is set to TRUE, whatever state it had before.
            device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, batch->prelit_vertices,
                                         batch->vertex_count, batch->indices, batch->index_count, 0);
            device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
        }
    }
}

void Mesh::Draw(IDirect3DDevice7 *device)
{
    DrawBatches(device, -1, false, 1.0f);
}

void Mesh::DrawWithTexture(IDirect3DDevice7 *device, int32_t texture)
{
    DrawBatches(device, texture, false, 1.0f);
}

void Mesh::DrawFaded(IDirect3DDevice7 *device, float fade)
{
    DrawBatches(device, -1, true, fade);
}

void Mesh::DrawWithTextureFaded(IDirect3DDevice7 *device, int32_t texture, float fade)
{
    DrawBatches(device, texture, true, fade);
}

int32_t Mesh::FindOrAddTexture(const char *texture_name)
{
    // A name that is already cached returns its existing index, so a texture is never queued
    // twice.
    const int32_t index = texture_cache.IndexOf(texture_name);
    if (index >= 0)
        return index;
    return texture_cache.AddDeferred(texture_name, 1);
}
