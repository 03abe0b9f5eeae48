#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"

#include <map>
#include <string>
#include <vector>

// The scheme file "shaders/RenderSchemes.xml" without GL: its renders (sliders, options,
// rules) and global options, and the option combinations that become shader variants.
// The engine's catalogue and the build's variant generator both read it through here,
// so the files the build writes are exactly the files the engine opens.
namespace SchemeFile
{
struct Document
{
    std::vector<RenderSchemes::Render::Option> globalOptions;
    std::vector<RenderSchemes::Render> renders; // no variants yet
};

// Parses the document. A document without a root element fails with "No root node in
// document!". Damaged parts (unknown rule targets, sliders whose defaults lie outside
// their range, numbers that are not numbers, duplicate names) are reported with the name
// through the log, left out or repaired, and the rest is returned.
VE_API Ve::Result<Document> Parse(const std::string& text);

// One accepted option combination: the fragment-file suffix (default defines, then
// "-" + defines of each enabled option) and the enabled options, highest index first.
struct Combination
{
    std::string suffix;
    std::vector<RenderSchemes::Render::Option> enabled;
};

// The combinations of `options` (bit k of the candidate number is option k) that the
// rules accept, in candidate order. Rules are looked up by an option's defines; a
// candidate is refused when an enabled option's rule wants a name that is not enabled
// or forbids one that is. Absent rule keys are inserted empty, as variant building does.
VE_API std::vector<Combination>
AcceptedCombinations(const std::vector<RenderSchemes::Render::Option>& options,
                     std::map<std::string, RenderSchemes::Render::Rule>& rules,
                     const std::string& defaultDefines);

// Resource paths of a variant's files.
VE_API std::string VertexShaderPath(const std::string& vertexShader);
VE_API std::string FragmentShaderPath(const std::string& fragmentShader, const std::string& suffix);
} // namespace SchemeFile
