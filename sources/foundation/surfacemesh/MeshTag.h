#pragma once
#include <cstdint>
#include <string>

// A tag that groups meshes. One object per tag name, shared by the mesh manager and the
// meshes that carry it, so that a review grade or time written through one holder is seen
// by all. grade: 0 not reviewed, 1 good, 2 bad; reviewTime in seconds.
struct MeshTag
{
    std::string name;
    int32_t grade = 0;
    float reviewTime = 0.0f;
};

// The sizes stored with a mesh, read without decompressing it.
struct MeshMeta
{
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
};
