#include "foundation/learningmodules/detail/ExerciseJson.h"

#include "foundation/learningmodules/IExercise.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"

#include <json/writer.h>
#include <limits>

namespace ExerciseJson
{
bool Has(const Json::Value& json, const char* key)
{
    return json.isObject() && json.isMember(key) && !json[key].isNull();
}

bool ReadInt(const Json::Value& json, const char* key, int32_t& value)
{
    if (!Has(json, key))
        return false;
    const Json::Value& member = json[key];
    if (!member.isNumeric() || !member.isConvertibleTo(Json::intValue))
    {
        VE_LOG_WARNING("Exercise JSON: \"%s\" is not a whole number", key);
        return false;
    }
    value = member.asInt();
    return true;
}

bool ReadFloat(const Json::Value& json, const char* key, float& value)
{
    if (!Has(json, key))
        return false;
    const Json::Value& member = json[key];
    if (!member.isNumeric())
    {
        VE_LOG_WARNING("Exercise JSON: \"%s\" is not a number", key);
        return false;
    }
    value = member.asFloat();
    return true;
}

std::string Text(const Json::Value& value, const char* key)
{
    if (value.isArray() || value.isObject())
    {
        VE_LOG_WARNING("Exercise JSON: \"%s\" is not a text; it is left empty", key);
        return std::string();
    }
    return value.asString();
}

std::string TextMember(const Json::Value& json, const char* key)
{
    if (!json.isObject() || !json.isMember(key))
        return std::string();
    return Text(json[key], key);
}

bool ReadArray(const Json::Value& json, const char* key, const Json::Value*& array)
{
    if (!Has(json, key))
        return false;
    const Json::Value& member = json[key];
    if (!member.isArray())
    {
        VE_LOG_WARNING("Exercise JSON: \"%s\" is not a list", key);
        return false;
    }
    array = &member;
    return true;
}

std::vector<std::string> TextElements(const Json::Value& array, const char* key)
{
    std::vector<std::string> texts;
    for (const Json::Value& element : array)
    {
        if (element.isArray() || element.isObject())
        {
            VE_LOG_WARNING("Exercise JSON: an element of \"%s\" is not a text; it is skipped", key);
            continue;
        }
        texts.push_back(element.asString());
    }
    return texts;
}

Json::Value TextArray(const std::vector<std::string>& texts)
{
    Json::Value array(Json::arrayValue);
    for (const std::string& text : texts)
        array.append(text);
    return array;
}
} // namespace ExerciseJson

std::string IExercise::GetAsJsonText()
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, GetAsJson());
}

bool IExercise::LoadFromJsonText(const std::string& text)
{
    Json::Value value;
    std::string errors;
    if (!JsonText::Parse(text, value, errors))
        return false;
    return LoadFromJson(value);
}
