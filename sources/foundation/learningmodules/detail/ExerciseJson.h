#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

// The checked reads of the exercises' JSON forms: a member of the wrong type is never
// converted (JsonCpp would throw), it is skipped with a log line that names the key.
namespace ExerciseJson
{
// True when json is an object holding the key with a value other than null.
bool Has(const Json::Value& json, const char* key);
// The member as an int32; false, with a log line, when it is no number of that range.
bool ReadInt(const Json::Value& json, const char* key, int32_t& value);
// The member as a float; false, with a log line, when it is no number.
bool ReadFloat(const Json::Value& json, const char* key, float& value);
// A text by JsonCpp's rules for scalars (null gives "", a boolean "true" or "false", a
// number its digits); an array or object gives "" with a log line.
std::string Text(const Json::Value& value, const char* key);
// The member as text (see Text); "" when it is missing.
std::string TextMember(const Json::Value& json, const char* key);
// The member, which must be an array; false, with a log line, when it is something else.
bool ReadArray(const Json::Value& json, const char* key, const Json::Value*& array);
// The elements of an array as texts; arrays and objects among them are skipped.
std::vector<std::string> TextElements(const Json::Value& array, const char* key);
// An array of the texts (an empty array when there are none).
Json::Value TextArray(const std::vector<std::string>& texts);
} // namespace ExerciseJson
