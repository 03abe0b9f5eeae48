#pragma once
#include "foundation/surfacemesh/MeshBounds.h"
#include "foundation/surfacemesh/MeshTag.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <string>

// The relative keys of a mesh's records in the project store: a prefix and the mesh name
// (the store puts the experiment and "::" in front). A scan takes the name back as the
// text after the last ':' of the full key.
namespace MeshStoreKeys
{
inline constexpr const char* Record = "meshes::";
inline constexpr const char* BoundingBox = "meshBoundingBoxes::";
inline constexpr const char* Meta = "meshMeta::";
inline constexpr const char* Color = "meshColors::";
inline constexpr const char* SpecificTags = "meshSpecificTags::";
inline constexpr const char* Materials = "meshMaterials::";
inline constexpr const char* Transform = "meshTransform::";
inline constexpr const char* SetTransform = "meshTransform";
inline constexpr const char* Tags = "meshTags";
inline constexpr const char* TagOpacity = "tagOpacities::";
inline constexpr const char* NeedsMeshOnlyAdjustment = "needsMeshOnlyAdjustment";

inline std::string Of(const char* prefix, const std::string& name)
{
    return prefix + name;
}

// The name a mesh imported from a file gets: the file's name, each ':' (which a scan
// would take for a separator) made a '_'.
inline std::string NameOfImportedFile(std::string fileName)
{
    for (char& c : fileName)
        if (c == ':')
            c = '_';
    return fileName;
}

// The mesh name of a scanned full key: what follows its last ':'.
inline std::string NameOfKey(const std::string& key)
{
    const size_t colon = key.rfind(':');
    return colon == std::string::npos ? key : key.substr(colon + 1);
}
} // namespace MeshStoreKeys

// Six float32 (min, then max) and two int32 (vertices, triangles), as the store holds them.
namespace QeSerialisation
{
inline void Serialise(Serialiser& s, MeshBounds& value)
{
    Serialise(s, value.min);
    Serialise(s, value.max);
}

inline void Serialise(Serialiser& s, MeshMeta& value)
{
    Serialise(s, value.vertexCount);
    Serialise(s, value.triangleCount);
}
} // namespace QeSerialisation
