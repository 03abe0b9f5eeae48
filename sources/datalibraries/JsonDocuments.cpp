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
} // namespace DataLibraries
