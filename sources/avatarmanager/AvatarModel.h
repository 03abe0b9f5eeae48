#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <tiny_gltf.h>

namespace Avatar
{
// The morph-target indices the expressions may bind: a model whose first mesh's first
// primitive has exactly seven targets uses the low column (up to 6), any other the high
// one (up to 42).
int HighestExpressionTarget(const tinygltf::Model& model);

// Parses a binary glTF avatar from memory and checks the whole model before anything of it
// is used: nothing is read from outside the bytes (external buffers and images are
// refused), images are decoded only from views inside their buffer and of at most 8192
// pixels a side. The reason when it is refused.
Ve::Status LoadAvatarModel(const uint8_t* bytes, size_t size, tinygltf::Model& model);

// Every index, range, stride and value the drawing relies on: buffer views inside their
// buffers, accessors (and their sparse indices and values) inside their views, index
// values below the vertex count, node, mesh, material, texture and image indices, a node
// tree without cycles or shared children, finite transforms, morph targets the
// expressions can bind, decoded images of their stated size. The first fault found.
Ve::Status CheckAvatarModel(const tinygltf::Model& model);
} // namespace Avatar
