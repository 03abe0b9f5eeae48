#include "jsontext/JsonText.h"

#include <exception>
#include <memory>

namespace JsonText
{
Json::CharReaderBuilder DefaultRules()
{
    Json::CharReaderBuilder rules;
    rules["allowComments"] = true;
    rules["collectComments"] = false;
    return rules;
}

bool Parse(Json::CharReader& reader, std::string_view text, Json::Value& root, std::string& errors)
{
    errors.clear();
    try
    {
        if (reader.parse(text.data(), text.data() + text.size(), &root, &errors))
            return true;
    }
    catch (const std::exception& error)
    {
        errors = error.what();
        root = Json::Value();
    }
    if (errors.empty())
        errors = "not a JSON document";
    return false;
}

bool Parse(const Json::CharReaderBuilder& rules, std::string_view text, Json::Value& root,
           std::string& errors)
{
    const std::unique_ptr<Json::CharReader> reader(rules.newCharReader());
    return Parse(*reader, text, root, errors);
}

bool Parse(std::string_view text, Json::Value& root, std::string& errors)
{
    return Parse(DefaultRules(), text, root, errors);
}

Ve::Result<Json::Value> ParseDocument(const Json::CharReaderBuilder& rules, std::string_view text)
{
    Json::Value root;
    std::string errors;
    if (!Parse(rules, text, root, errors))
        return Ve::Status::Error(errors);
    return root;
}

Ve::Result<Json::Value> ParseDocument(std::string_view text)
{
    return ParseDocument(DefaultRules(), text);
}
} // namespace JsonText
