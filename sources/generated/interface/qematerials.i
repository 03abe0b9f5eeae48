// sources/qeframework/qematerials: typed shader parameters, material templates and
// instances, and the registry of global parameters. Value blocks are lists of 32-bit
// words (ShaderValueBlock); templates come from the registry or the material factory.

%{
#include "qeframework/qematerials/Material.h"
#include "qeframework/qematerials/ShaderParameter.h"
%}

%template(ShaderValueBlock) std::vector<uint32_t>;
%shared_ptr(MaterialTemplate)
%shared_ptr(Material)

// XML elements are the engine's own reading of "Materials.xml".
%ignore ShaderParameter::ParseValue;
#if defined(SWIGCSHARP)
// A parameter's value type keeps its C++ name; it hides object.GetType() on purpose.
%csmethodmodifiers ShaderParameter::GetType "public new";
#endif
%ignore MaterialTemplate::Parse;
%ignore MaterialTemplate::m_self;
%ignore MaterialTemplate::m_parameterIndex;
%ignore MaterialTemplate::m_parameters;
%ignore MaterialRegistry::LoadTemplate;
%ignore Material::m_textures;
%include "qeframework/qematerials/ShaderParameter.h"
%include "qeframework/qematerials/Material.h"
