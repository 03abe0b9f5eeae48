#include "foundation/voxels/readers/bossdb/detail/BossDBJson.h"

#include <cmath>

namespace BossDBDetail
{
const Json::Value& Member(const Json::Value& object, const char* name)
{
    if (!object.isObject())
        return Json::Value::nullSingleton();
    return object[name];
}

std::string AsString(const Json::Value& value)
{
    if (value.isNull() || value.isArray() || value.isObject())
        return std::string();
    return value.asString();
}

std::optional<int64_t> AsInteger(const Json::Value& value)
{
    if (value.isBool())
        return std::nullopt;
    if (value.isInt64())
        return value.asInt64();
    if (value.isUInt64())
        return std::nullopt; // beyond int64 (isInt64 took the rest)
    if (value.isDouble())
    {
        const double truncated = std::trunc(value.asDouble());
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (std::isfinite(truncated) && truncated >= -9223372036854775808.0 &&
            truncated < 9223372036854775808.0)
            return static_cast<int64_t>(truncated);
    }
    return std::nullopt;
}

std::vector<std::string> StringElements(const Json::Value& object, const char* name)
{
    std::vector<std::string> elements;
    const Json::Value& array = Member(object, name);
    if (!array.isArray())
        return elements;
    for (Json::ArrayIndex i = 0; i < array.size(); ++i)
        elements.push_back(AsString(array[i]));
    return elements;
}
} // namespace BossDBDetail
