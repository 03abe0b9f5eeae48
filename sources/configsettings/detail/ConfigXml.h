#pragma once
#include "configsettings/detail/VariableConfigurations.h"

#include <string>
#include <string_view>
#include <vector>

// The XML form shared by every configuration file:
//
//   <?xml version="1.0"?>
//   <config>
//   	<bool name="demoMode" value="False" />
//   	<int name="maxLevel" value="0" />
//   </config>
//
// Each child of the first top-level `config` element is one variable; its tag is
// the type (bool, int, float, vec2, vec3, vec4, quat, mat3, mat4, string), other
// tags are ignored. A later element of the same type and name replaces an earlier one.
namespace ConfigXml
{
// What parsing found wrong. Valid variables are delivered whatever else is
// damaged, so one bad element never costs the user the others.
struct ParseReport
{
    // Empty, or why the document as a whole is not sound (XML error, truncation,
    // no `config` element, too large).
    std::string problem;
    // "name (type)" of each element whose value text was rejected.
    std::vector<std::string> rejected;
    // Children of `config` with a tag that is no type.
    size_t unknownTags = 0;

    bool Damaged() const { return !problem.empty() || !rejected.empty(); }
};

// Files larger than this are not taken as settings at all.
constexpr size_t kMaxFileBytes = 32u << 20;

// Adds every valid variable of the document to `out`.
ParseReport Parse(std::string_view bytes, VariableConfigurations::Maps& out);

// Adds only the first child of `config` whose "name" attribute equals `name`
// exactly, whatever its type; nothing when there is none or it is not valid.
ParseReport ParseOne(std::string_view bytes, std::string_view name,
                     VariableConfigurations::Maps& out);

// The document for all variables: grouped by type in the order above, each
// type in ascending key order, one tab of indentation per level.
std::string Write(const VariableConfigurations::Maps& maps);
} // namespace ConfigXml
