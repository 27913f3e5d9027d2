// AtmosphereNode: the glow round the planet. Its model is turned at every
// walk so that the model's +z axis faces the camera, and drawn 1.08 times
// the size of the planet model; the parent matrix only places its centre.
#pragma once

#include "combat/spinning_node.h"

class AtmosphereNode : public SpinningNode {
public:
    AtmosphereNode();
    ~AtmosphereNode() override;

    void RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device) override;
};
