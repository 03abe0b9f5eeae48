// sources/foundation/voxels/renderschemes: a project's render settings (renders with their
// sliders and options, palettes, the transfer function), their JSON forms and the
// per-project presets. JSON documents travel as their text.

%{
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "foundation/voxels/renderschemes/TransferFunction.h"
#include <memory>
%}

// The JSON documents travel as their text: the text forms take the names of the forms
// over JsonCpp's values, which stay inside the engine.
%ignore RenderSchemes::Render::Serialize;
%ignore RenderSchemes::Render::Deserialize;
%ignore RenderSchemes::Serialize;
%ignore RenderSchemes::Deserialize;
%rename(Serialize) RenderSchemes::Render::SerializeText;
%rename(Deserialize) RenderSchemes::Render::DeserializeText;
%rename(Serialize) RenderSchemes::SerializeText;
%rename(Deserialize) RenderSchemes::DeserializeText;

// Variants hold shared GL programs and are built by the engine; the catalogue's palette
// textures and images are reached through a project's RenderSchemes.
%ignore RenderSchemes::Render::ProgramLoader;
%ignore RenderSchemes::Render::BuildVariants;
%ignore RenderSchemes::Render::GetVariants;
%ignore RenderSchemes::Render::Variant;
%ignore RenderSchemes::GetPalettes;
%ignore RenderSchemes::GetPaletteRaster;
%ignore RenderSchemes::RenderSchemes(const RenderSchemes&);
%ignore RenderSchemes::operator=;

%include "foundation/voxels/renderschemes/TransferFunction.h"
%include "foundation/voxels/renderschemes/RenderSchemes.h"

%template(FloatVec3Pair) std::pair<float, glm::vec3>;
%template(TransferFunctionColorVector) std::vector<std::pair<float, glm::vec3> >;
%template(Vec4Pair) std::pair<glm::vec4, glm::vec4>;
// StringStringMap: http.i names std::map<std::string, std::string>.
%template(IntStringMap) std::map<int, std::string>;
%template(RenderVector) std::vector<RenderSchemes::Render>;
%template(RenderOptionVector) std::vector<RenderSchemes::Render::Option>;
%template(RenderRuleMap) std::map<std::string, RenderSchemes::Render::Rule>;
%template(FloatSliderVector) std::vector<RenderSchemes::Render::FloatSlider>;
%template(Vec2SliderVector) std::vector<RenderSchemes::Render::Vec2Slider>;
%template(Vec3SliderVector) std::vector<RenderSchemes::Render::Vec3Slider>;
%template(Vec4SliderVector) std::vector<RenderSchemes::Render::Vec4Slider>;
