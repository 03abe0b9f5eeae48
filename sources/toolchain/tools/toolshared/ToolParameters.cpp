#include "toolchain/tools/toolshared/ToolParameters.h"

#include "logging/Print.h"
#include "toolchain/Tool.h"

#include <charconv>
#include <glm/glm.hpp>

void WarnToolParameter(const Tool* tool, const char* component, const std::string& name)
{
    Print(LogLevel::Warning, "Tool %s: %s has no usable parameter \"%s\"; the default is used",
          tool ? tool->GetName().c_str() : "?", component ? component : "?", name.c_str());
}

std::optional<int> ParseWholeInteger(const std::string& text, int low, int high)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

template <typename T>
T ReadToolParameterOr(const ToolParameterMap& parameters, const std::string& name,
                      const T& fallback, const Tool* tool, const char* component)
{
    const ToolParameter& parameter = parameters.Find(name);
    if (!parameter.IsNull())
        if (const auto* typed = dynamic_cast<const TypedToolParameter<T>*>(&parameter))
            return typed->m_value;
    WarnToolParameter(tool, component, name);
    return fallback;
}

template int32_t ReadToolParameterOr<int32_t>(const ToolParameterMap&, const std::string&,
                                              const int32_t&, const Tool*, const char*);
template float ReadToolParameterOr<float>(const ToolParameterMap&, const std::string&, const float&,
                                          const Tool*, const char*);
template std::string ReadToolParameterOr<std::string>(const ToolParameterMap&, const std::string&,
                                                      const std::string&, const Tool*, const char*);
template glm::vec3 ReadToolParameterOr<glm::vec3>(const ToolParameterMap&, const std::string&,
                                                  const glm::vec3&, const Tool*, const char*);
