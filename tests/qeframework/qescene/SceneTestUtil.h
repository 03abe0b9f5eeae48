#pragma once
#include "qeframework/qescene/IMaterialFactory.h"
#include "qeframework/qescene/Mesh.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"

#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>

namespace VeTest
{
// A template of the shipped "Materials.xml" by name.
inline MaterialTemplatePtr ShippedTemplate(const std::string& name)
{
    pugi::xml_document document;
    if (!document.load_file((std::string(VE_PROJECT_DIR) + "/data/Materials.xml").c_str()))
        return nullptr;
    for (const pugi::xml_node& material : document.child("materials").children("material"))
    {
        if (name == material.attribute("name").as_string())
            return MaterialRegistry::Instance().LoadTemplate(material);
    }
    return nullptr;
}

// Every model material is the shipped flat-colour one.
class FlatColorFactory : public Qe::IMaterialFactory
{
public:
    FlatColorFactory() : m_template(ShippedTemplate("LitColor")) {}
    MaterialPtr CreateMaterial(const ModelMaterialDescription& description,
                               const std::string& symbol) override
    {
        m_descriptions.push_back(description);
        m_symbols.push_back(symbol);
        return m_template->CreateInstance("flat");
    }
    MaterialTemplatePtr m_template;
    std::vector<ModelMaterialDescription> m_descriptions;
    std::vector<std::string> m_symbols;
};

// A square from (x0, y0) to (x1, y1) at depth z, facing +z: position, normal (3 bytes and
// a pad), stride 16.
inline std::shared_ptr<Mesh> Square(float x0, float y0, float x1, float y1, float z = 0.0f)
{
    auto mesh = std::make_shared<Mesh>();
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    mesh->m_verticesCount = 4;
    mesh->m_vertexStride = 16;
    mesh->m_positionOffset = 0;
    mesh->m_normalOffset = 12;
    mesh->m_rawVertices = std::make_unique<uint8_t[]>(64);
    for (int i = 0; i < 4; ++i)
    {
        const float p[3] = {corners[i][0], corners[i][1], z};
        std::memcpy(mesh->m_rawVertices.get() + 16 * i, p, 12);
        const int8_t n[4] = {0, 0, 127, 0};
        std::memcpy(mesh->m_rawVertices.get() + 16 * i + 12, n, 4);
    }
    mesh->m_indicesCount = 6;
    mesh->m_rawShortIndices.reset(new uint16_t[6]{0, 1, 2, 0, 2, 3});
    return mesh;
}
} // namespace VeTest
