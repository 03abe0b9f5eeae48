#include "toolchain/toolfactory/ToolParameter.h"

#include "qeframework/qeutils/ParameterReader.h"

#include <cstdlib>
#include <pugixml.hpp>

namespace
{
template <typename T>
std::shared_ptr<ToolParameter> MakeParsed(const std::string& name, const std::string& type,
                                          const std::string& value)
{
    T parsed{};
    Qe::ParameterReader(value).Parse(parsed);
    return std::make_shared<TypedToolParameter<T>>(name, type, parsed);
}
} // namespace

const ToolParameter& ToolParameter::Null()
{
    static const ToolParameter null;
    return null;
}

const ToolParameter& ToolParameterMap::Find(const std::string& name) const
{
    auto it = find(name);
    if (it == end() || !it->second)
        return ToolParameter::Null();
    return *it->second;
}

std::shared_ptr<ToolParameter> ParseToolParameter(const pugi::xml_node& element)
{
    const std::string name = element.attribute("name").value();
    const std::string type = element.attribute("type").value();
    const std::string value = element.attribute("value").value();
    if (type == "int")
        return std::make_shared<TypedToolParameter<int32_t>>(name, type,
                                                             int32_t(std::atoi(value.c_str())));
    if (type == "float")
        return MakeParsed<float>(name, type, value);
    if (type == "string")
        return std::make_shared<TypedToolParameter<std::string>>(name, type, value);
    if (type == "vec2")
        return MakeParsed<glm::vec2>(name, type, value);
    if (type == "vec3")
        return MakeParsed<glm::vec3>(name, type, value);
    if (type == "vec4")
        return MakeParsed<glm::vec4>(name, type, value);
    if (type == "quat")
        return MakeParsed<glm::quat>(name, type, value);
    if (type == "mat3")
        return MakeParsed<glm::mat3>(name, type, value);
    if (type == "mat4")
        return MakeParsed<glm::mat4>(name, type, value);
    return nullptr;
}

ToolParameterMap ReadToolParameters(const pugi::xml_node& element)
{
    ToolParameterMap parameters;
    for (pugi::xml_node child : element.children("parameter"))
        parameters[child.attribute("name").value()] = ParseToolParameter(child);
    return parameters;
}

std::shared_ptr<TypedToolParameter<glm::vec4>> MakeVec4Parameter(const std::string& value)
{
    glm::vec4 parsed(0.0f);
    Qe::ParameterReader(value).Parse(parsed);
    return std::make_shared<TypedToolParameter<glm::vec4>>(std::string(), std::string(), parsed);
}
