// Global objects of the engine that exist before the entry routine runs
// (defined in engine/globals.cpp, in their order of construction).
#pragma once

#include "engine/material.h"
#include "engine/tlistmy.h"
#include "platform/d3dtypes.h"

// Model templates (SceneNode pointers, owned: shutdown deletes them).
extern TListMy model_list;
// AnimDesc pointers, filled at start-up.
extern TListMy anim_list;

// The identity, set by the entry routine.
extern D3DMATRIX identity_matrix;
