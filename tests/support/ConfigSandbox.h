#pragma once
// Header-only: for tests that link configsettings.
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "support/ProcessState.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include <filesystem>
#include <set>
#include <string>

namespace VeTest
{
namespace Detail
{
// The user's settings in memory as one more thing every test leaves as it found it
// (ProcessState.h): a variable set outside a sandbox would reach the tests after it.
class ConfigStateCheck : public ProcessStateCheck
{
public:
    const char* What() const override { return "the settings (ConfigManager)"; }
    void Record() override { m_saved = ConfigManager::m_variables.Snapshot(); }
    std::string Compare() const override
    {
        const VariableConfigurations::Maps now = ConfigManager::m_variables.Snapshot();
        std::set<std::string> changed;
        std::set<std::string> appeared;
        auto compare = [&](const auto& before, const auto& after)
        {
            for (const auto& [key, value] : before)
            {
                const auto it = after.find(key);
                if (it == after.end() || !(it->second == value))
                    changed.insert(Name(key, now));
            }
            for (const auto& [key, value] : after)
                if (!before.count(key))
                    appeared.insert(Name(key, now));
        };
        compare(m_saved.bools, now.bools);
        compare(m_saved.ints, now.ints);
        compare(m_saved.floats, now.floats);
        compare(m_saved.vec2s, now.vec2s);
        compare(m_saved.vec3s, now.vec3s);
        compare(m_saved.vec4s, now.vec4s);
        compare(m_saved.quats, now.quats);
        compare(m_saved.mat3s, now.mat3s);
        compare(m_saved.mat4s, now.mat4s);
        compare(m_saved.strings, now.strings);
        // A setting missing from the settings file comes from the defaults at its first read:
        // one that appeared holding its default was read, not changed, and leaves the tests
        // after it what their own first read would give them.
        for (const std::string& name : appeared)
        {
            VariableConfigurations::Maps without = now;
            for (const auto& [key, text] : now.names)
                if (text == name)
                    Erase(without, key);
            ConfigManager::m_variables.Clear();
            ConfigManager::m_variables.Merge(without);
            ConfigManager::ResetVariable(name.c_str());
            if (!SameValues(ConfigManager::m_variables.Snapshot(), now))
                changed.insert(name);
            ConfigManager::m_variables.Clear();
            ConfigManager::m_variables.Merge(now);
        }
        std::string text;
        for (const std::string& name : changed)
            text += "\"" + name + "\" changed\n";
        return text;
    }
    void Restore() override
    {
        ConfigManager::m_variables.Clear();
        ConfigManager::m_variables.Merge(m_saved);
    }

private:
    static void Erase(VariableConfigurations::Maps& maps, uint32_t key)
    {
        maps.bools.erase(key);
        maps.ints.erase(key);
        maps.floats.erase(key);
        maps.vec2s.erase(key);
        maps.vec3s.erase(key);
        maps.vec4s.erase(key);
        maps.quats.erase(key);
        maps.mat3s.erase(key);
        maps.mat4s.erase(key);
        maps.strings.erase(key);
        maps.names.erase(key);
    }
    static bool SameValues(const VariableConfigurations::Maps& a,
                           const VariableConfigurations::Maps& b)
    {
        return a.bools == b.bools && a.ints == b.ints && a.floats == b.floats &&
               a.vec2s == b.vec2s && a.vec3s == b.vec3s && a.vec4s == b.vec4s &&
               a.quats == b.quats && a.mat3s == b.mat3s && a.mat4s == b.mat4s &&
               a.strings == b.strings;
    }
    std::string Name(uint32_t key, const VariableConfigurations::Maps& now) const
    {
        for (const auto* names : {&m_saved.names, &now.names})
            if (const auto it = names->find(key); it != names->end())
                return it->second;
        return std::to_string(key);
    }
    VariableConfigurations::Maps m_saved;
};

// Every program with a test that includes this header checks the settings around each test.
inline const bool g_configStateChecked = []
{
    AddProcessStateCheck(std::make_unique<ConfigStateCheck>());
    return true;
}();
} // namespace Detail

// The settings in memory come back as they were at its end: for tests that start the
// engine, whose start-up loads the user's settings.
class SettingsRestore
{
public:
    SettingsRestore() : m_saved(ConfigManager::m_variables.Snapshot())
    {
        (void)Detail::g_configStateChecked;
    }
    ~SettingsRestore()
    {
        ConfigManager::m_variables.Clear();
        ConfigManager::m_variables.Merge(m_saved);
    }
    SettingsRestore(const SettingsRestore&) = delete;
    SettingsRestore& operator=(const SettingsRestore&) = delete;

private:
    VariableConfigurations::Maps m_saved;
};

// The configuration store for one test: the shipped defaults of the source tree's data/
// and a settings file in a temporary folder, so that sets never touch the user's.
class ConfigSandbox
{
public:
    ConfigSandbox()
    {
        (void)Detail::g_configStateChecked;
        ConfigFiles::SetSettingsFolder(m_folder.Path());
        ConfigFiles::SetResourceReader(
            ConfigFiles::FolderReader(std::filesystem::path(VE_PROJECT_DIR) / "data"));
        Reset();
        ConfigManager::LoadConfig();
    }
    ~ConfigSandbox()
    {
        Reset();
        ConfigFiles::SetSettingsFolder({});
        ConfigFiles::SetResourceReader({});
    }
    ConfigSandbox(const ConfigSandbox&) = delete;
    ConfigSandbox& operator=(const ConfigSandbox&) = delete;

private:
    static void Reset()
    {
        ConfigManager::Init();
        ConfigManager::m_variables.Clear();
        ConfigManager::m_constants.Clear();
    }
    TempDir m_folder;
};
} // namespace VeTest
