#include "datalibraries/detail/JsonDocuments.h"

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

Ve::Result<Json::Value> ParseJsonDocument(const std::string& text)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors))
        return Ve::Status::Error(errors);
    return document;
}
} // namespace DataLibraries
