#pragma once
#include "common/VeApi.h"
#include "toolchain/toolfactory/ToolParameter.h"

#include <optional>
#include <string>

class Tool;

// A component's parameter of the tool document read with its default: a parameter that is
// missing or of another type than T gives the default and one warning naming the tool, the
// component and the parameter.
template <typename T>
VE_API T ReadToolParameterOr(const ToolParameterMap& parameters, const std::string& name,
                             const T& fallback, const Tool* tool, const char* component);

// The warning itself (for parameters that are elements rather than typed values).
VE_API void WarnToolParameter(const Tool* tool, const char* component, const std::string& name);

// An argument text of a menu action as a decimal integer in [low, high]: the whole text or
// nothing (empty, trailing characters, out of range).
VE_API std::optional<int> ParseWholeInteger(const std::string& text, int low, int high);
