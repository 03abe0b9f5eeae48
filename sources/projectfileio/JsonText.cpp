#include "projectfileio/JsonText.h"

#include <json/json.h>
#include <memory>

namespace ProjectIO
{
bool ParseJsonText(std::string_view text, Json::Value& root, std::string& errors,
                   bool allowComments)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = allowComments;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try
    {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    }
    catch (const Json::Exception& error)
    {
        errors = error.what();
        root = Json::Value();
        return false;
    }
}
} // namespace ProjectIO
