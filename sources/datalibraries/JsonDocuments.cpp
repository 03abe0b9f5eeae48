#include "datalibraries/JsonDocuments.h"

#include "jsontext/JsonText.h"
#include "logging/Print.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace DataLibraries
{
std::string StyledWriterText(const Json::Value& document)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(document);
#pragma GCC diagnostic pop
}

bool WriteCatalogue(LibraryFile& file, const Json::Value& document, const char* what)
{
    if (Ve::Status written = file.Write(StyledWriterText(document)); !written)
    {
        VE_LOG_ERROR("The %s is not saved: %s", what, written.Reason().c_str());
        return false;
    }
    return true;
}

Ve::Result<Json::Value> ParseJsonDocument(const std::string& text)
{
    Json::CharReaderBuilder rules = JsonText::DefaultRules();
    rules["collectComments"] = true;
    return JsonText::ParseDocument(rules, text);
}

Ve::Result<Json::Value> ParseCatalogue(const std::string& text, const char* version)
{
    Ve::Result<Json::Value> parsed = ParseJsonDocument(text);
    if (!parsed)
        return Ve::Status::Error("it is no JSON: " + parsed.Reason());
    const Json::Value& root = *parsed;
    if (!root.isObject())
        return Ve::Status::Error("it is no JSON object");
    if (!root["Version"].isString() || root["Version"].asString() != version)
        return Ve::Status::Error(std::string("its version is not ") + version);
    return parsed;
}
} // namespace DataLibraries
