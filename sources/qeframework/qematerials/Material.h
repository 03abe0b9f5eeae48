#pragma once
#include "common/VeApi.h"
#include "qeframework/qematerials/ShaderParameter.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qetexture/Texture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Material;
class MaterialTemplate;
using MaterialPtr = std::shared_ptr<Material>;
using MaterialTemplatePtr = std::shared_ptr<MaterialTemplate>;

// The typed parameters of one program: one ShaderParameter per active uniform (in the
// byte-wise order of the uniform names) laid out in a value block, with defaults read
// from a material description. Always owned through a shared pointer (made by
// MaterialRegistry), because its instances hold it.
class VE_API MaterialTemplate
{
public:
    MaterialTemplate(const std::string& name, Qe::Shader* shader);

    // Applies the "parameter" children of a material description: each value goes into
    // the defaults; one marked global is registered with the registry. Names that are
    // no active uniform are skipped.
    VE_INTERNAL void Parse(const pugi::xml_node& element);

    // A new instance with an empty texture list and a copy of the defaults.
    MaterialPtr CreateInstance(const std::string& name);

    ShaderParameter* FindParameter(const std::string& name);
    int GetParameterIndex(const std::string& name) const;
    // The parameter at an index from GetParameterIndex.
    ShaderParameter& GetParameter(int index) { return m_parameters[size_t(index)]; }
    size_t GetParameterCount() const { return m_parameters.size(); }

    Qe::Shader* GetShader() const { return m_shader; }
    const std::string& GetName() const { return m_name; }

    std::string m_name;
    std::weak_ptr<MaterialTemplate> m_self;
    std::vector<ShaderParameter> m_parameters;
    ShaderValueBlock m_defaults;
    std::map<std::string, int> m_parameterIndex;
    Qe::Shader* m_shader = nullptr; // the shader cache's

private:
    friend class Material;
};

// What a drawable binds before it draws: the template's program, its own parameter
// values and textures (texture i goes to unit i). Owners change m_values through the
// template's typed parameters and fill m_textures directly.
class VE_API Material
{
public:
    Material(const std::string& name, MaterialTemplatePtr materialTemplate);

    // Makes the program current, uploads every parameter (globals from the registry),
    // binds the textures to units 0, 1, 2, ...
    void Bind();
    void UnbindTextures();

    Qe::Shader* GetShader() const { return m_template->GetShader(); }
    int GetParameterIndex(const std::string& name) const;
    ShaderParameter* FindParameter(const std::string& name);
    // Stores a three-float value in the named parameter; nothing when there is none.
    void SetVec3Parameter(const std::string& name, float x, float y, float z);

    std::string m_name;
    std::vector<Qe::TexturePtr> m_textures;
    MaterialTemplatePtr m_template;
    ShaderValueBlock m_values;
};

// The process-wide registry of global parameters: uniforms such as the sun direction
// whose value lives once, in the global block, and is shared by every material that
// declares them global. A global's uniform must sit at the same location in every
// program that declares it. Created on first use; GL thread.
class VE_API MaterialRegistry
{
public:
    static MaterialRegistry& Instance();

    MaterialTemplatePtr CreateTemplate(const std::string& name, Qe::Shader* shader);
    // A template from a "material" element: attribute "name", child "shader" with "fs"
    // and "vs" (from the shader cache), "parameter" children. Not stored here.
    VE_INTERNAL MaterialTemplatePtr LoadTemplate(const pugi::xml_node& element);

    // Registered already: the parameter takes over the registered record. Otherwise it
    // gets the next room of the global block, with the global flag, and is registered.
    void RegisterGlobal(const std::string& name, ShaderParameter& parameter);
    ShaderParameter* FindGlobal(const std::string& name);
    ShaderValueBlock& GetGlobalValues() { return m_globalValues; }

    // Forgets every global (tests and a process that restarts its scene).
    void Reset();

private:
    std::vector<ShaderParameter> m_globals;
    std::map<std::string, size_t> m_globalIndex;
    ShaderValueBlock m_globalValues = ShaderValueBlock(1, 0);
};
