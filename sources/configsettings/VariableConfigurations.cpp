#include "configsettings/detail/VariableConfigurations.h"

#include "logging/Print.h"

#include <xxhash.h>

namespace
{
constexpr uint32_t kKeySeed = 0x01234567u;
}

uint32_t VariableConfigurations::Key(std::string_view name)
{
    return XXH32(name.data(), name.size(), kKeySeed);
}

size_t VariableConfigurations::Maps::VariableCount() const
{
    size_t count = 0;
    ForEachMap([&count](const auto& map) { count += map.size(); });
    return count;
}

template <typename T> T VariableConfigurations::Get(const char* name) const
{
    if (!name)
    {
        VE_LOG_ERROR("A setting was read without a name");
        return T{};
    }
    return Find<T>(name).value_or(T{});
}

template <typename T> void VariableConfigurations::SetChecked(const char* name, const T& value)
{
    if (!name)
    {
        VE_LOG_ERROR("A setting was stored without a name");
        return;
    }
    Set<T>(name, value);
}

template bool VariableConfigurations::Get<bool>(const char*) const;
template int32_t VariableConfigurations::Get<int32_t>(const char*) const;
template float VariableConfigurations::Get<float>(const char*) const;
template glm::vec2 VariableConfigurations::Get<glm::vec2>(const char*) const;
template glm::vec3 VariableConfigurations::Get<glm::vec3>(const char*) const;
template glm::vec4 VariableConfigurations::Get<glm::vec4>(const char*) const;
template glm::quat VariableConfigurations::Get<glm::quat>(const char*) const;
template glm::mat3 VariableConfigurations::Get<glm::mat3>(const char*) const;
template glm::mat4 VariableConfigurations::Get<glm::mat4>(const char*) const;
template std::string VariableConfigurations::Get<std::string>(const char*) const;

template void VariableConfigurations::SetChecked<bool>(const char*, const bool&);
template void VariableConfigurations::SetChecked<int32_t>(const char*, const int32_t&);
template void VariableConfigurations::SetChecked<float>(const char*, const float&);
template void VariableConfigurations::SetChecked<glm::vec2>(const char*, const glm::vec2&);
template void VariableConfigurations::SetChecked<glm::vec3>(const char*, const glm::vec3&);
template void VariableConfigurations::SetChecked<glm::vec4>(const char*, const glm::vec4&);
template void VariableConfigurations::SetChecked<glm::quat>(const char*, const glm::quat&);
template void VariableConfigurations::SetChecked<glm::mat3>(const char*, const glm::mat3&);
template void VariableConfigurations::SetChecked<glm::mat4>(const char*, const glm::mat4&);
template void VariableConfigurations::SetChecked<std::string>(const char*, const std::string&);

VariableConfigurations::Maps VariableConfigurations::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_maps;
}

void VariableConfigurations::Merge(const Maps& maps, bool onlyMissing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto mergeType = [&](const auto& source)
    {
        using Value = typename std::decay_t<decltype(source)>::mapped_type;
        auto& target = m_maps.Of<Value>();
        for (const auto& [key, value] : source)
        {
            if (onlyMissing && target.count(key) != 0)
            {
                continue;
            }
            target[key] = value;
            const auto name = maps.names.find(key);
            if (name != maps.names.end())
            {
                m_maps.names[key] = name->second;
            }
        }
    };
    maps.ForEachMap(mergeType);
}

void VariableConfigurations::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maps = Maps{};
}
