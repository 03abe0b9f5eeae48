#pragma once
#include "common/VeApi.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Preprocessor definitions injected into GLSL sources: the defines text "A;B=1" becomes
// the lines "#define A" and "#define B 1" right after the source's "#version" line,
// followed by a "#line" directive so that the compiler's line numbers stay those of the
// file. Pure text; no GL.
namespace Qe::ShaderSource
{
using Define = std::pair<std::string, std::string>;

// The entries of a defines text, in order: names of letters and '_' (a digit ends the
// name), an optional '=' with a value of letters, digits and '_', entries separated by
// ';', blanks skipped before an entry, after a name and around '='. Parsing stops after
// an entry not followed by ';'. Nothing when an entry starts with anything else: the
// whole text is then unusable.
VE_API std::optional<std::vector<Define>> ParseDefines(const std::string& defines);

// The source split after its version directive (leading blanks, line breaks and
// comments included); an empty version part when the source has none.
struct Split
{
    std::string version;
    std::string body;
};
VE_API Split SplitVersion(const std::string& source);

// The full source handed to GL and the number of define lines in it.
struct Injected
{
    std::string source;
    int defineLines = 0;
};
VE_API Injected Inject(const std::string& defines, const std::string& source);
} // namespace Qe::ShaderSource
