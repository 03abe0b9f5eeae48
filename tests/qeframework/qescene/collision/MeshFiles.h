#pragma once
#include "support/ClosedMeshes.h"

#include <filesystem>
#include <string>

// Triangle meshes from the OBJ, PLY and STL files other programs made (the assimp test
// models Debian ships), read only to test the collider against real geometry. Polygons
// are split into fans; an unreadable file gives an empty mesh.
namespace VeTest
{
TriangleMesh ReadObj(const std::filesystem::path& path);
// ASCII or binary little-endian; vertex x, y, z as floats, faces as a list of ints.
TriangleMesh ReadPly(const std::filesystem::path& path);
// ASCII or binary.
TriangleMesh ReadStl(const std::filesystem::path& path);
TriangleMesh ReadMeshFile(const std::filesystem::path& path);
} // namespace VeTest
