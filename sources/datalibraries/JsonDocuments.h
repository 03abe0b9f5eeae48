#pragma once
#include "common/Result.h"
#include "datalibraries/detail/LibraryFiles.h"

#include <string>

#include <json/value.h>

// JSON documents of the catalogues.

namespace DataLibraries
{
// The document in the layout of JsonCpp's styled writer, the form the catalogues of
// exercises, questions and presentations are kept in.
std::string StyledWriterText(const Json::Value& document);
// Writes the document in the styled layout to the catalogue's file; false, with the reason
// logged under `what` ("exercise library"), when it could not be written.
bool WriteCatalogue(LibraryFile& file, const Json::Value& document, const char* what);
// The document text holds, or the parser's reason; comments are kept.
Ve::Result<Json::Value> ParseJsonDocument(const std::string& text);
// A catalogue document: a JSON object whose "Version" is the text version; otherwise the
// reason ("it is no JSON: ...", "it is no JSON object", "its version is not <version>").
Ve::Result<Json::Value> ParseCatalogue(const std::string& text, const char* version);
} // namespace DataLibraries
