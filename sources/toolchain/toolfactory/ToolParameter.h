#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <string>

namespace pugi
{
class xml_node;
}

// One typed "parameter" element of a component's element in the tool document (name, value,
// type). The null parameter stands for an absent one: its values read as zeros.
class VE_API ToolParameter
{
public:
    ToolParameter() = default;
    ToolParameter(std::string name, std::string type)
        : m_name(std::move(name)), m_type(std::move(type))
    {
    }
    virtual ~ToolParameter() = default;
    virtual bool IsNull() const { return true; }

    const std::string& GetName() const { return m_name; }
    const std::string& GetType() const { return m_type; }
    // The value when the parameter holds a T, else T's zero (an empty string, zeros).
    template <typename T> T Get() const;

    static const ToolParameter& Null();

protected:
    std::string m_name;
    std::string m_type;
};

template <typename T> class TypedToolParameter : public ToolParameter
{
public:
    TypedToolParameter(std::string name, std::string type, T value)
        : ToolParameter(std::move(name), std::move(type)), m_value(std::move(value))
    {
    }
    bool IsNull() const override { return false; }
    T m_value;
};

template <typename T> T ToolParameter::Get() const
{
    if (const auto* typed = dynamic_cast<const TypedToolParameter<T>*>(this))
        return typed->m_value;
    if constexpr (std::is_same_v<T, glm::quat>)
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    else
        return T{};
}

// Parameters by name (byte order); an empty entry stands for a parameter of unknown type.
class VE_API ToolParameterMap : public std::map<std::string, std::shared_ptr<ToolParameter>>
{
public:
    // The entry's parameter, or the null parameter for an absent name or an empty entry.
    const ToolParameter& Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return count(name) != 0; }
};

// Types "int" and "float" (C conversion), "string", "vec2" to "vec4", "quat" (w x y z, as
// every settings text of the engine writes them: "1 0 0 0" is the identity), "mat3" and
// "mat4" (column by column); numbers through the locale-independent settings reader. Any
// other type gives an empty pointer.
std::shared_ptr<ToolParameter> ParseToolParameter(const pugi::xml_node& element);
// One entry per "parameter" child, the later of two equal names winning.
ToolParameterMap ReadToolParameters(const pugi::xml_node& element);
// A vec4 parameter of empty name and type from a value text.
VE_API std::shared_ptr<TypedToolParameter<glm::vec4>> MakeVec4Parameter(const std::string& value);
