#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// One store of named, typed settings. A variable is found by the 32-bit hash of
// its name (XXH32, seed 0x01234567), so reading it every frame costs one hash and
// one map lookup. Each type has its own map: the same name may exist as a bool
// and as an int, as two unrelated variables. Names are case-sensitive.
//
// Every operation takes the store's mutex for its own duration only; the store
// never calls out while holding it. Sets only change memory: saving the file
// and telling the host are the business of ConfigManager.
class VariableConfigurations
{
public:
    // The maps of a store, in a plain copyable form. The keys order the maps as
    // unsigned numbers; `names` holds the name each key was made from.
    struct Maps
    {
        std::map<uint32_t, bool> bools;
        std::map<uint32_t, int32_t> ints;
        std::map<uint32_t, float> floats;
        std::map<uint32_t, glm::vec2> vec2s;
        std::map<uint32_t, glm::vec3> vec3s;
        std::map<uint32_t, glm::vec4> vec4s;
        std::map<uint32_t, glm::quat> quats;
        std::map<uint32_t, glm::mat3> mat3s;
        std::map<uint32_t, glm::mat4> mat4s;
        std::map<uint32_t, std::string> strings;
        std::map<uint32_t, std::string> names;

        // The map of one value type (bool, int32_t, float, glm vec2/vec3/vec4,
        // quat, mat3, mat4 or std::string).
        template <typename T> std::map<uint32_t, T>& Of();
        template <typename T> const std::map<uint32_t, T>& Of() const;

        // Stores one value and its name.
        template <typename T> void Put(std::string_view name, const T& value)
        {
            const uint32_t key = Key(name);
            Of<T>()[key] = value;
            names[key] = std::string(name);
        }
        // Calls f(map) for each of the ten value maps, in file order.
        template <typename F> void ForEachMap(F&& f);
        template <typename F> void ForEachMap(F&& f) const;
        size_t VariableCount() const;
    };

    // The key of a name: XXH32 of its bytes, without a terminating zero.
    static uint32_t Key(std::string_view name);

    // The value when the store holds the variable.
    template <typename T> std::optional<T> Find(std::string_view name) const
    {
        const uint32_t key = Key(name);
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto& map = m_maps.Of<T>();
        const auto it = map.find(key);
        if (it == map.end())
        {
            return std::nullopt;
        }
        return it->second;
    }

    // Inserts or overwrites the variable and records its name.
    template <typename T> void Set(std::string_view name, const T& value)
    {
        const uint32_t key = Key(name);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_maps.Of<T>()[key] = value;
        m_maps.names[key] = std::string(name);
    }

    // The typed forms used across the engine. A get of an absent variable gives
    // false, 0, 0.0, the zero vector, the empty string, or the identity for
    // quaternions and matrices; use Find to tell absence apart. A null name is
    // reported and reads as absent; a set with a null name is reported and ignored.
    bool GetBool(const char* name) const { return Get<bool>(name); }
    int32_t GetInt(const char* name) const { return Get<int32_t>(name); }
    float GetFloat(const char* name) const { return Get<float>(name); }
    glm::vec2 GetVec2(const char* name) const { return Get<glm::vec2>(name); }
    glm::vec3 GetVec3(const char* name) const { return Get<glm::vec3>(name); }
    glm::vec4 GetVec4(const char* name) const { return Get<glm::vec4>(name); }
    glm::quat GetQuat(const char* name) const { return Get<glm::quat>(name); }
    glm::mat3 GetMat3(const char* name) const { return Get<glm::mat3>(name); }
    glm::mat4 GetMat4(const char* name) const { return Get<glm::mat4>(name); }
    std::string GetString(const char* name) const { return Get<std::string>(name); }

    void SetBool(const char* name, bool value) { SetChecked(name, value); }
    void SetInt(const char* name, int32_t value) { SetChecked(name, value); }
    void SetFloat(const char* name, float value) { SetChecked(name, value); }
    void SetVec2(const char* name, const glm::vec2& value) { SetChecked(name, value); }
    void SetVec3(const char* name, const glm::vec3& value) { SetChecked(name, value); }
    void SetVec4(const char* name, const glm::vec4& value) { SetChecked(name, value); }
    void SetQuat(const char* name, const glm::quat& value) { SetChecked(name, value); }
    void SetMat3(const char* name, const glm::mat3& value) { SetChecked(name, value); }
    void SetMat4(const char* name, const glm::mat4& value) { SetChecked(name, value); }
    void SetString(const char* name, const std::string& value) { SetChecked(name, value); }

    // A consistent copy of all maps, taken under the mutex.
    Maps Snapshot() const;

    // Stores every variable of `maps` under one hold of the mutex: all of them
    // (overwriting), or with `onlyMissing` those whose key the type's map lacks.
    void Merge(const Maps& maps, bool onlyMissing = false);

    // Empties every map.
    void Clear();

private:
    template <typename T> T Get(const char* name) const;
    template <typename T> void SetChecked(const char* name, const T& value);

    Maps m_maps;
    mutable std::mutex m_mutex;
};

template <typename T> std::map<uint32_t, T>& VariableConfigurations::Maps::Of()
{
    return const_cast<std::map<uint32_t, T>&>(std::as_const(*this).template Of<T>());
}

template <typename T> const std::map<uint32_t, T>& VariableConfigurations::Maps::Of() const
{
    if constexpr (std::is_same_v<T, bool>)
        return bools;
    else if constexpr (std::is_same_v<T, int32_t>)
        return ints;
    else if constexpr (std::is_same_v<T, float>)
        return floats;
    else if constexpr (std::is_same_v<T, glm::vec2>)
        return vec2s;
    else if constexpr (std::is_same_v<T, glm::vec3>)
        return vec3s;
    else if constexpr (std::is_same_v<T, glm::vec4>)
        return vec4s;
    else if constexpr (std::is_same_v<T, glm::quat>)
        return quats;
    else if constexpr (std::is_same_v<T, glm::mat3>)
        return mat3s;
    else if constexpr (std::is_same_v<T, glm::mat4>)
        return mat4s;
    else
    {
        static_assert(std::is_same_v<T, std::string>, "not a setting type");
        return strings;
    }
}

template <typename F> void VariableConfigurations::Maps::ForEachMap(F&& f)
{
    f(bools), f(ints), f(floats), f(vec2s), f(vec3s), f(vec4s), f(quats), f(mat3s), f(mat4s),
        f(strings);
}

template <typename F> void VariableConfigurations::Maps::ForEachMap(F&& f) const
{
    f(bools), f(ints), f(floats), f(vec2s), f(vec3s), f(vec4s), f(quats), f(mat3s), f(mat4s),
        f(strings);
}
