// The hook through which the model loaders make the node of each mesh
// object. The combat code installs its factory (radar dishes become
// spinning nodes); without one every mesh object gets a plain SceneNode.
#pragma once

class SceneNode;

using ModelNodeFactory = SceneNode *(*)(const char *name);

// Null until the combat code sets it.
extern ModelNodeFactory model_node_factory;
