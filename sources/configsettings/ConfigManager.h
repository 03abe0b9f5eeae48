#pragma once
#include "common/VeApi.h"
#include "configsettings/detail/VariableChangedCallback.h"
#include "configsettings/detail/VariableConfigurations.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

// The user's settings: named, typed variables read by name from anywhere in the
// engine and kept in "config.xml" in the LocalAppData root (see ConfigFiles.h).
// Defaults are data, not code: a variable missing from the settings is restored
// from the resource "DefaultVarConfig.xml" on its first read, and a first start
// without "config.xml" takes every default. "ConstantsConfig.xml" is loaded into
// a second store, `m_constants`.
//
// Every set rewrites the whole file and then calls the host's change callback,
// so sets belong to user actions, not to per-frame code. A save replaces the
// file atomically: a crash or a failed write leaves the previous file whole.
// A damaged or hostile "config.xml" is reported; its valid settings are kept and
// the defaults stand in for the rest.
//
// Thread safety: reads and sets may come from any thread. The store's mutex
// guards each single read or write of its maps; the global mutex serialises the
// whole-file operations and is always taken before the store's mutex.
class VE_API ConfigManager
{
public:
    // Empties the change callback.
    static void Init();
    // Reads "config.xml" (or, when there is none, takes every default and writes
    // it), then the constants.
    static void LoadConfig();
    // Writes all variables to "config.xml".
    static void SaveConfig();
    // Loads every default and writes "config.xml"; the callback is not called.
    static void ResetConfig();
    // Restores one variable from the defaults, found by name whatever its type,
    // and writes "config.xml"; an unknown name changes nothing in memory.
    static void ResetVariable(const char* name);
    // Copies "config.xml" to "temp_config.xml" and returns the copy's absolute path.
    static std::filesystem::path CreateTempConfig();
    // Copies "temp_config.xml" over "config.xml"; memory keeps its values until
    // the next LoadConfig.
    static void CopyTempToConfig();
    // Stores a copy of the callback; an empty function removes it.
    static void SetVariableChangedCallback(const std::function<void()>& callback);

    // A missing variable is restored from the defaults (with a warning) and read
    // again; when that fails too, the zero value is returned. Before the settings were
    // loaded (a host that uses a manager without starting an engine), a missing variable
    // is its shipped default, without a warning: the defaults of every setting not in
    // memory are taken from the resources, or, when no engine registered the resource
    // archive, from the archive where the engine finds it or the build's (the parent of
    // the library's folder). Nothing is saved then.
    static bool GetBoolVariable(const char* name);
    static int32_t GetIntVariable(const char* name);
    static float GetFloatVariable(const char* name);
    static glm::vec2 GetVec2Variable(const char* name);
    static glm::vec3 GetVec3Variable(const char* name);
    static std::string GetStringVariable(const char* name);

    // Store the value, save the file, then call the change callback (on this
    // thread), also when the value did not change.
    static void SetBoolVariable(const char* name, bool value);
    static void SetIntVariable(const char* name, int32_t value);
    static void SetFloatVariable(const char* name, float value);
    static void SetVec2Variable(const char* name, const glm::vec2& value);
    static void SetVec3Variable(const char* name, const glm::vec3& value);
    static void SetStringVariable(const char* name, const std::string& value);

    // The user's settings. Code that sets several variables at once may set them
    // here and then call SaveConfig and the callback itself.
    static VariableConfigurations m_variables;
    // The constants; nothing in the store reads them.
    static VariableConfigurations m_constants;
    static VariableChangedCallback m_variableChangedCallback;
    // Whether the settings were loaded (LoadConfig, ResetConfig). Until then nothing is
    // saved: a host that reads or sets a setting before the engine starts must not replace
    // the user's file by the few settings in memory.
    static std::atomic<bool> m_loaded;

private:
    template <typename T> static T GetVariable(const char* name);
    template <typename T> static void SetVariable(const char* name, const T& value);
    static void ResetConfigLocked();
    // Before the settings were loaded (a host's manager without an engine), a read of a
    // missing setting takes the shipped defaults of every setting not in memory, in memory
    // only; false when they cannot be found.
    static bool TakeShippedDefaults();
    static bool SaveLocked();

    static std::mutex m_globalMutex;
};
