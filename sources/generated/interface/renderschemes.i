// sources/foundation/voxels/renderschemes: a project's render settings (renders with their
// sliders and options, palettes, the transfer function), their JSON forms and the
// per-project presets. JSON documents travel as their text.

%{
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "foundation/voxels/renderschemes/TransferFunction.h"
#include "jsontext/JsonText.h"
#include <json/json.h>
#include <memory>

// The JSON text of a value (compact); a text that is no JSON document is handed on as a
// string value, which the engine reports.
static std::string VeJsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}
static Json::Value VeJsonFromText(const std::string& text)
{
    Json::Value value;
    std::string errors;
    if (!JsonText::Parse(text, value, errors))
        return Json::Value(text);
    return value;
}
%}

#if defined(SWIGCSHARP)
%typemap(ctype) Json::Value "const char *"
%typemap(imtype) Json::Value "string"
%typemap(cstype) Json::Value "string"
%typemap(in, canthrow=1) Json::Value
%{ if (!$input) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "null string", 0);
    return $null;
   }
   $1 = VeJsonFromText($input); %}
%typemap(out) Json::Value %{ $result = SWIG_csharp_string_callback(VeJsonText($1).c_str()); %}
%typemap(csin) Json::Value "$csinput"
%typemap(csout, excode=SWIGEXCODE) Json::Value {
    string ret = $imcall;$excode
    return ret;
  }
#else
%typemap(in) Json::Value
{
    if (!PyUnicode_Check($input))
        SWIG_exception_fail(SWIG_TypeError, "a JSON text is expected");
    $1 = VeJsonFromText(PyUnicode_AsUTF8($input));
}
%typemap(out) Json::Value
{
    const std::string text = VeJsonText($1);
    $result = PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) Json::Value
{
    $1 = PyUnicode_Check($input) ? 1 : 0;
}
#endif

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
