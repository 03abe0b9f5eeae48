#pragma once
#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading the service's JSON answers, which come from outside: every accessor
// takes any value (null, wrong kinds, numbers out of range) without throwing.
namespace BossDBDetail
{
// The member of an object; the null value for an absent member or a value that
// is no object.
const Json::Value& Member(const Json::Value& object, const char* name);

// Strings as they are, numbers and booleans in their text form; "" for null,
// arrays and objects.
std::string AsString(const Json::Value& value);

// A number whose integer part fits 64 bits, truncated toward zero; nothing for
// any other value (booleans and strings included).
std::optional<int64_t> AsInteger(const Json::Value& value);

// The elements of the array member `name`, each as AsString, in order; empty when
// the member is absent or no array.
std::vector<std::string> StringElements(const Json::Value& object, const char* name);
} // namespace BossDBDetail
