#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <string>
#include <string_view>

#include <json/reader.h>
#include <json/value.h>

// Every reader of JSON that comes from outside the process (a file, host text, a peer's
// message) parses through here. The library throws, rather than fails, on brackets nested
// deeper than its stack limit, on some malformed numbers and on a stack limit it cannot
// keep; one nested document must fail its one read with a reason, never unwind a loader,
// a frame update or a host's call.
namespace JsonText
{
// The library's own reader settings with comments allowed and not collected.
Json::CharReaderBuilder DefaultRules();

// Parses `text` by `rules` into `root`; false, with the reason in `errors`, when it does not
// parse (nested too deep among the reasons). `root` then holds what the reader had read
// before the fault, null when the reader gave up by throwing.
bool Parse(const Json::CharReaderBuilder& rules, std::string_view text, Json::Value& root,
           std::string& errors);
// The same with a reader made once by the caller (a reader costs more to make than a small
// document to read).
bool Parse(Json::CharReader& reader, std::string_view text, Json::Value& root, std::string& errors);
// The same with the default rules.
bool Parse(std::string_view text, Json::Value& root, std::string& errors);

// The document, or the reason there is none.
Ve::Result<Json::Value> ParseDocument(const Json::CharReaderBuilder& rules, std::string_view text);
Ve::Result<Json::Value> ParseDocument(std::string_view text);
} // namespace JsonText
