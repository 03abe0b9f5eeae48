#pragma once
#include <string>
#include <string_view>

// The JSON library's document, known to the callers, which include the library themselves.
namespace Json
{
class Value;
}

namespace ProjectIO
{
// Parses a JSON document of outside text (an imported file, a stored value) into root.
// False with the reason in `errors` when it does not parse, also when it nests deeper than
// the reader's stack limit, which the library reports by throwing: a file's brackets must
// never end an import with an exception.
bool ParseJsonText(std::string_view text, Json::Value& root, std::string& errors,
                   bool allowComments = true);
} // namespace ProjectIO
