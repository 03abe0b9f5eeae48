#include "materialmanager/MaterialFactory.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qetexture/TextureManager.h"

#include <cmath>
#include <pugixml.hpp>

namespace
{
constexpr const char* kMaterialList = "Materials.xml";
constexpr int kTexture = 2;
constexpr int kGivenValue = 1;
constexpr const char* kMaterialColor = "u_materialColor";

// Model files give display (gamma-encoded) colours; the programs work in linear light,
// as the proxies' colours do.
glm::vec4 Linear(const glm::vec4& display)
{
    const glm::vec4 c = glm::clamp(display, 0.0f, 1.0f);
    return glm::vec4(std::pow(c.r, 2.2f), std::pow(c.g, 2.2f), std::pow(c.b, 2.2f), c.a);
}
} // namespace

void MaterialFactory::LoadMaterialList()
{
    Print(LogLevel::Info, "Reading material list: %s", kMaterialList);
    Qe::FileHandle file = Qe::FileSystem::OpenFileAuto(kMaterialList);
    if (!file.Valid())
    {
        VE_LOG_ERROR("Missing file: %s", kMaterialList);
        return;
    }
    std::string text(file.GetSize(), '\0');
    file.Seek(0);
    if (!text.empty() && !file.Read(text.data(), text.size()))
    {
        VE_LOG_ERROR("Missing file: %s", kMaterialList);
        return;
    }
    LoadMaterialListText(text, kMaterialList);
}

void MaterialFactory::LoadMaterialListText(const std::string& text, const std::string& name)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed)
    {
        VE_LOG_ERROR("Material list %s does not parse: %s", name.c_str(), parsed.description());
        return;
    }
    for (const pugi::xml_node& material : document.child("materials").children("material"))
        m_templates[material.attribute("name").as_string()] =
            MaterialRegistry::Instance().LoadTemplate(material);
}

std::string MaterialFactory::ChooseTemplate(const ModelMaterialDescription& d)
{
    if (d.channels[8].kind == kGivenValue && d.channels[8].scalar > 0.8f)
        return "GlassDisplay";
    if (d.channels[2].kind == kTexture)
    {
        if (d.channels[1].kind == kTexture)
            return "UnlitTexture";
        if (d.channels[0].kind == kTexture)
            return "LitTextureLightmap";
        return "LitTexture";
    }
    return "LitColor";
}

std::string MaterialFactory::TextureFileName(const std::string& name)
{
    if (name.size() < 3)
        return name + "pvr";
    return name.substr(0, name.size() - 3) + "pvr";
}

MaterialTemplatePtr MaterialFactory::GetTemplate(const std::string& name) const
{
    const auto found = m_templates.find(name);
    return found == m_templates.end() ? nullptr : found->second;
}

MaterialPtr MaterialFactory::CreateMaterial(const ModelMaterialDescription& description,
                                            const std::string& /*symbol*/)
{
    const std::string chosen = ChooseTemplate(description);
    const MaterialTemplatePtr found = GetTemplate(chosen);
    if (!found)
    {
        VE_LOG_ERROR("The material list has no template \"%s\"", chosen.c_str());
        return nullptr;
    }
    MaterialPtr material = found->CreateInstance("MaterialFactory" + chosen);
    auto add = [&](int channel)
    {
        material->m_textures.push_back(TextureManager::Instance().GetTexture(
            TextureFileName(description.channels[channel].texture), true));
    };
    if (chosen == "UnlitTexture")
        add(1);
    else if (chosen == "LitTextureLightmap")
    {
        add(2);
        add(0);
    }
    else if (chosen == "LitTexture")
        add(2);
    else if (chosen == "LitColor")
    {
        // The model's own colour: the proxies' colours only tint or dim it (the room's
        // brightness), so without it every flat part would be drawn white.
        if (ShaderParameter* colour = material->FindParameter(kMaterialColor))
            colour->SetVec4(material->m_values, Linear(description.channels[2].color));
    }
    return material;
}
