#include "qeframework/qematerials/Material.h"

#include "qeframework/qeshader/ShaderCache.h"

#include <glm/glm.hpp>
#include <pugixml.hpp>

MaterialTemplate::MaterialTemplate(const std::string& name, Qe::Shader* shader)
    : m_name(name), m_shader(shader)
{
    uint32_t offset = 0;
    std::string uniform;
    shader->BeginUniformIteration();
    while (const UniformInfo* info = shader->NextUniform(uniform))
    {
        ShaderParameter parameter;
        parameter.location = info->location;
        parameter.type = info->type;
        parameter.size = info->size;
        parameter.offsetAndGlobal = offset;
        m_parameterIndex[uniform] = int(m_parameters.size());
        m_parameters.push_back(parameter);
        offset += ShaderParameter::ComponentCount(info->type);
    }
    m_defaults.assign(offset, 0);
}

void MaterialTemplate::Parse(const pugi::xml_node& element)
{
    for (const pugi::xml_node& child : element.children("parameter"))
    {
        const std::string name = child.attribute("name").as_string();
        const bool global = child.attribute("global").as_bool(false);
        ShaderParameter* parameter = FindParameter(name);
        if (!parameter)
            continue;
        parameter->ParseValue(child, m_defaults);
        if (global)
            MaterialRegistry::Instance().RegisterGlobal(name, *parameter);
    }
}

MaterialPtr MaterialTemplate::CreateInstance(const std::string& name)
{
    return std::make_shared<Material>(name, m_self.lock());
}

ShaderParameter* MaterialTemplate::FindParameter(const std::string& name)
{
    const int index = GetParameterIndex(name);
    return index < 0 ? nullptr : &m_parameters[size_t(index)];
}

int MaterialTemplate::GetParameterIndex(const std::string& name) const
{
    const auto found = m_parameterIndex.find(name);
    return found == m_parameterIndex.end() ? -1 : found->second;
}

Material::Material(const std::string& name, MaterialTemplatePtr materialTemplate)
    : m_name(name), m_template(std::move(materialTemplate)), m_values(m_template->m_defaults)
{
}

void Material::Bind()
{
    m_template->m_shader->Use();
    const ShaderValueBlock& globals = MaterialRegistry::Instance().GetGlobalValues();
    for (const ShaderParameter& parameter : m_template->m_parameters)
        parameter.Apply(m_values, globals);
    for (size_t i = 0; i < m_textures.size(); ++i)
    {
        if (m_textures[i])
            m_textures[i]->Bind(int(i));
    }
}

void Material::UnbindTextures()
{
    for (const Qe::TexturePtr& texture : m_textures)
    {
        if (texture)
            texture->Unbind();
    }
}

int Material::GetParameterIndex(const std::string& name) const
{
    return m_template->GetParameterIndex(name);
}

ShaderParameter* Material::FindParameter(const std::string& name)
{
    return m_template->FindParameter(name);
}

void Material::SetVec3Parameter(const std::string& name, float x, float y, float z)
{
    if (ShaderParameter* parameter = FindParameter(name))
        parameter->SetVec3(m_values, glm::vec3(x, y, z));
}

MaterialRegistry& MaterialRegistry::Instance()
{
    static MaterialRegistry registry;
    return registry;
}

MaterialTemplatePtr MaterialRegistry::CreateTemplate(const std::string& name, Qe::Shader* shader)
{
    auto created = std::make_shared<MaterialTemplate>(name, shader);
    created->m_self = created;
    return created;
}

MaterialTemplatePtr MaterialRegistry::LoadTemplate(const pugi::xml_node& element)
{
    const pugi::xml_node shader = element.child("shader");
    Qe::Shader* program = ShaderCache::Instance().GetProgram(shader.attribute("fs").as_string(),
                                                             shader.attribute("vs").as_string());
    MaterialTemplatePtr loaded = CreateTemplate(element.attribute("name").as_string(), program);
    loaded->Parse(element);
    return loaded;
}

void MaterialRegistry::RegisterGlobal(const std::string& name, ShaderParameter& parameter)
{
    const auto found = m_globalIndex.find(name);
    if (found != m_globalIndex.end())
    {
        parameter = m_globals[found->second];
        return;
    }
    // The block starts with one unused word; globals follow the ones registered before.
    uint32_t offset = 0;
    for (const ShaderParameter& global : m_globals)
        offset += ShaderParameter::ComponentCount(global.type);
    const uint32_t end = offset + ShaderParameter::ComponentCount(parameter.type);
    if (m_globalValues.size() < end)
        m_globalValues.resize(end, 0);
    parameter.offsetAndGlobal = offset | ShaderParameter::kGlobalFlag;
    m_globalIndex[name] = m_globals.size();
    m_globals.push_back(parameter);
}

ShaderParameter* MaterialRegistry::FindGlobal(const std::string& name)
{
    const auto found = m_globalIndex.find(name);
    return found == m_globalIndex.end() ? nullptr : &m_globals[found->second];
}

void MaterialRegistry::Reset()
{
    m_globals.clear();
    m_globalIndex.clear();
    m_globalValues.assign(1, 0);
}
