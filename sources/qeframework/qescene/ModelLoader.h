#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "qeframework/qescene/IMaterialFactory.h"
#include "qeframework/qescene/Mesh.h"
#include "qeframework/qescene/SceneNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pugi
{
class xml_node;
}

// One part of a geometry: its mesh and the material symbol the COLLADA scene binds.
struct SubMesh
{
    std::shared_ptr<Mesh> mesh;
    std::string symbol;
};

// Builds a SceneNode tree from a ".bdae" model file: four tables of counted records
// (a string table, material descriptions, material keys, geometries with their vertex
// and index data), then a COLLADA document whose visual scene gives the nodes, their
// transforms, the geometry each shows and the material of each part.
//
// Layout (little-endian int32 and float32; a string is an int32 byte count and the
// bytes): see the writer in tools/bdaewriter. Every count and size is checked against the
// bytes that remain before anything is allocated, every index against its vertex count,
// and the node nesting is bounded: a file that breaks a rule is refused with the file's
// name and the reason, and Load returns null. A COLLADA text that does not parse gives a
// root without children (logged). One loader per file; GL work only in UploadMeshes.
class VE_API ModelLoader
{
public:
    ModelLoader() = default;

    void SetMaterialFactory(Qe::IMaterialFactory* factory) { m_materialFactory = factory; }
    // A new root named "root" that the caller owns, or null when the file cannot be
    // opened or is refused.
    SceneNode* Load(const std::string& fileName, bool modelFlag);
    // The same from bytes in memory (name labels the reports).
    SceneNode* LoadFromMemory(const uint8_t* data, size_t size, const std::string& name,
                              bool modelFlag);

    // Deepest node nesting accepted in the COLLADA scene.
    static constexpr int kMaxDepth = 256;

    std::map<std::string, std::vector<SubMesh>> m_geometries;
    std::map<std::string, ModelMaterialDescription> m_materialDescriptions;
    std::map<std::string, std::string> m_strings;
    std::map<std::string, std::string> m_materialKeys;
    Qe::IMaterialFactory* m_materialFactory = nullptr;

private:
    Ve::Status ReadTables(const uint8_t* data, size_t size, std::string& collada);
    VE_INTERNAL Ve::Status LoadNode(const pugi::xml_node& element, SceneNode* parent,
                                    SceneNode* root, int depth);
};

// The COLLADA number form the model files use: blanks, an optional sign, digits, an
// optional fraction and exponent; no digit reads as 0. Advances text past the number.
VE_API float ParseColladaFloat(const char*& text);
