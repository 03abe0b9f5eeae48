#pragma once
#include "BdaeWriter.h"

#include <string>

// The pieces the built-in models are made of: materials, boxes and placed parts.
namespace ModelParts
{
// A lit material of one colour under the id, keyed by key.
inline void AddColour(BdaeWriter::Model& model, const std::string& id, const std::string& key,
                      const glm::vec4& colour)
{
    BdaeWriter::MaterialDescription material;
    material.key = key;
    material.channels[2].color = colour;
    model.materials.push_back(material);
    model.materialKeys.emplace_back(id, key);
}

// An unlit material showing the texture under the id, keyed by key.
inline void AddUnlitTexture(BdaeWriter::Model& model, const std::string& id, const std::string& key,
                            const std::string& texture)
{
    BdaeWriter::MaterialDescription material;
    material.key = key;
    material.channels[1].kind = 2;
    material.channels[1].texture = texture;
    material.channels[2].kind = 2;
    material.channels[2].texture = texture;
    model.materials.push_back(material);
    model.materialKeys.emplace_back(id, key);
}

inline void AddBox(BdaeWriter::Model& model, const std::string& id, const glm::vec3& halfExtent)
{
    model.geometries.push_back({id, {BdaeWriter::Box(halfExtent, "surface")}});
}

// A named node at a place showing the geometry (none for an empty id) in the material.
inline BdaeWriter::Node Part(const std::string& name, const std::string& geometry,
                             const glm::vec3& at, const std::string& material)
{
    BdaeWriter::Node node;
    node.name = name;
    node.translate = at;
    node.geometry = geometry;
    if (!geometry.empty())
        node.bind.emplace_back("surface", material);
    return node;
}
} // namespace ModelParts
