#pragma once
#include "common/Result.h"

#include <string>

#include <json/value.h>

namespace DataLibraries
{
// The document in the layout of JsonCpp's styled writer, the form the catalogues of
// exercises, questions and presentations are kept in.
std::string StyledWriterText(const Json::Value& document);
// The document text holds, or the parser's reason; comments are kept.
Ve::Result<Json::Value> ParseJsonDocument(const std::string& text);
} // namespace DataLibraries
