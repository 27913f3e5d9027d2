/*
 * Base behaviour for sprites that own a vertex array: the destructor frees it, Draw draws nothing
 * and Update only records the time.
 */
#include "combat/sprite_object.h"

SpriteObject::SpriteObject() : vertex_count(0), vertices(nullptr), position(0.0f, 0.0f, 0.0f)
{
    radius = 0.0f;
}

SpriteObject::~SpriteObject()
{
    delete[] vertices;
    vertices = nullptr;
}

void SpriteObject::Draw(IDirect3DDevice7 *) {}

void SpriteObject::Update(int32_t time, IDirect3DDevice7 *)
{
    last_time = time;
}
