#include "configsettings/ConfigManager.h"

#include "configsettings/ConfigFiles.h"
#include "configsettings/detail/ConfigXml.h"
#include "logging/Print.h"
#include "platform/DurableFile.h"

#include <cstring>
#include <set>

// Built before the ordinary static objects of the engine and destroyed after
// them, so that their constructors and destructors may use the settings.
__attribute__((init_priority(200))) VariableConfigurations ConfigManager::m_variables;
__attribute__((init_priority(200))) VariableConfigurations ConfigManager::m_constants;
__attribute__((init_priority(200)))
VariableChangedCallback ConfigManager::m_variableChangedCallback;
std::mutex ConfigManager::m_globalMutex;
std::atomic<bool> ConfigManager::m_loaded{false};

namespace
{
constexpr const char* kConfigFile = "config.xml";
constexpr const char* kConfigTempFile = "config.tmp";
constexpr const char* kUploadCopyFile = "temp_config.xml";
constexpr const char* kDefaultsResource = "DefaultVarConfig.xml";
constexpr const char* kConstantsResource = "ConstantsConfig.xml";

// Reports of single settings beyond this many are summed up in one line.
constexpr size_t kReportedSettings = 10;

std::filesystem::path SettingsPath(const char* file)
{
    return ConfigFiles::GetSettingsFolder() / file;
}

// Tells what is wrong with a settings file. Values are never shown: some
// settings hold secrets, and the names say enough to find the element.
void ReportDamage(const std::string& source, const ConfigXml::ParseReport& report)
{
    if (!report.problem.empty())
    {
        VE_LOG_WARNING("The settings file \"%s\" is damaged (%s); its valid settings are kept, the "
                       "defaults stand in for the rest",
                       source.c_str(), report.problem.c_str());
    }
    for (size_t i = 0; i < report.rejected.size() && i < kReportedSettings; ++i)
    {
        VE_LOG_WARNING("The setting %s in \"%s\" has no valid value; its default is used",
                       report.rejected[i].c_str(), source.c_str());
    }
    if (report.rejected.size() > kReportedSettings)
    {
        VE_LOG_WARNING("%zu more settings in \"%s\" have no valid value; their defaults are used",
                       report.rejected.size() - kReportedSettings, source.c_str());
    }
    if (report.unknownTags > 0)
    {
        VE_LOG_WARNING("%zu elements of an unknown type in \"%s\" were ignored", report.unknownTags,
                       source.c_str());
    }
}

// Parses the defaults; nothing when the resource cannot be opened. A damaged
// defaults file is a fault of the installation and reported as an error.
std::optional<VariableConfigurations::Maps> ReadDefaults()
{
    const auto bytes = ConfigFiles::ReadResource(kDefaultsResource);
    if (!bytes)
    {
        return std::nullopt;
    }
    VariableConfigurations::Maps defaults;
    const ConfigXml::ParseReport report = ConfigXml::Parse(*bytes, defaults);
    if (report.Damaged())
    {
        VE_LOG_ERROR("The resource \"%s\" is damaged", kDefaultsResource);
        ReportDamage(kDefaultsResource, report);
    }
    return defaults;
}

// Settings that the defaults do not know may come from a newer version: they
// are kept, and mentioned once.
void ReportUnknownNames(const std::string& source, const VariableConfigurations::Maps& loaded,
                        const VariableConfigurations::Maps& defaults)
{
    std::set<std::string> known;
    for (const auto& [key, name] : defaults.names)
    {
        known.insert(name);
    }
    size_t unknown = 0;
    std::string first;
    for (const auto& [key, name] : loaded.names)
    {
        if (known.count(name) == 0 && unknown++ == 0)
        {
            first = name;
        }
    }
    if (unknown > 0)
    {
        VE_LOG_WARNING("\"%s\" holds %zu settings that this version does not know (the first is "
                       "\"%.64s\"); they are kept",
                       source.c_str(), unknown, first.c_str());
    }
}

// Writes `bytes` over a settings file through "config.tmp".
bool ReplaceSettingsFile(const char* file, std::string_view bytes)
{
    const std::filesystem::path folder = ConfigFiles::GetSettingsFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path target = folder / file;
    const Ve::Status written =
        Platform::ReplaceFileDurably(target, folder / kConfigTempFile, bytes);
    if (!written)
    {
        VE_LOG_ERROR("Could not write the settings file \"%s\": %s", target.c_str(),
                     written.Reason().c_str());
        return false;
    }
    return true;
}

// Copies one settings file over another; nothing when the source is absent.
void CopySettingsFile(const char* from, const char* to)
{
    const std::filesystem::path source = SettingsPath(from);
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error))
    {
        return;
    }
    const auto bytes = ConfigFiles::ReadFile(source, SIZE_MAX - 1);
    if (!bytes)
    {
        VE_LOG_ERROR("Could not read the settings file \"%s\"", source.c_str());
        return;
    }
    ReplaceSettingsFile(to, *bytes);
}
} // namespace

void ConfigManager::Init()
{
    m_variableChangedCallback = std::function<void()>();
}

void ConfigManager::LoadConfig()
{
    std::lock_guard<std::mutex> lock(m_globalMutex);
    m_loaded.store(true);
    const std::filesystem::path path = SettingsPath(kConfigFile);
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
    {
        const auto bytes = ConfigFiles::ReadFile(path, ConfigXml::kMaxFileBytes);
        VariableConfigurations::Maps loaded;
        ConfigXml::ParseReport report;
        if (bytes)
        {
            report = ConfigXml::Parse(*bytes, loaded);
            m_variables.Merge(loaded);
        }
        else
        {
            report.problem = "it cannot be read";
        }
        const auto defaults = ReadDefaults();
        if (report.Damaged())
        {
            ReportDamage(path.string(), report);
            // Fill in now what the damage took, rather than one warning and one
            // rewrite of the file per setting on first use. The file itself is
            // left alone until the next save.
            if (defaults)
            {
                m_variables.Merge(*defaults, true);
            }
        }
        else if (report.unknownTags > 0)
        {
            ReportDamage(path.string(), report);
        }
        if (defaults)
        {
            ReportUnknownNames(path.string(), loaded, *defaults);
        }
    }
    else
    {
        ResetConfigLocked();
    }

    if (const auto bytes = ConfigFiles::ReadResource(kConstantsResource))
    {
        VariableConfigurations::Maps constants;
        const ConfigXml::ParseReport report = ConfigXml::Parse(*bytes, constants);
        m_constants.Merge(constants);
        if (report.Damaged() || report.unknownTags > 0)
        {
            VE_LOG_ERROR("The resource \"%s\" is damaged", kConstantsResource);
            ReportDamage(kConstantsResource, report);
        }
    }
}

bool ConfigManager::SaveLocked()
{
    if (!m_loaded.load())
    {
        return true;
    }
    return ReplaceSettingsFile(kConfigFile, ConfigXml::Write(m_variables.Snapshot()));
}

void ConfigManager::SaveConfig()
{
    std::lock_guard<std::mutex> lock(m_globalMutex);
    SaveLocked();
}

void ConfigManager::ResetConfigLocked()
{
    m_loaded.store(true);
    if (const auto defaults = ReadDefaults())
    {
        m_variables.Merge(*defaults);
    }
    SaveLocked();
}

void ConfigManager::ResetConfig()
{
    // Writes "config.xml" like a save, so it is serialised like one.
    std::lock_guard<std::mutex> lock(m_globalMutex);
    ResetConfigLocked();
}

void ConfigManager::ResetVariable(const char* name)
{
    if (!name)
    {
        VE_LOG_ERROR("A setting without a name cannot be reset");
        return;
    }
    std::lock_guard<std::mutex> lock(m_globalMutex);
    const auto bytes = ConfigFiles::ReadResource(kDefaultsResource);
    // Without the defaults (no engine has registered its resources yet, a host reads a
    // setting before the settings were loaded) there is nothing to reset to, and the file
    // written now would replace the user's settings by the few in memory: it stays.
    if (!bytes)
    {
        return;
    }
    VariableConfigurations::Maps one;
    const ConfigXml::ParseReport report = ConfigXml::ParseOne(*bytes, name, one);
    if (report.Damaged())
    {
        VE_LOG_ERROR("The resource \"%s\" is damaged", kDefaultsResource);
        ReportDamage(kDefaultsResource, report);
    }
    m_variables.Merge(one);
    SaveLocked();
}

bool ConfigManager::TakeShippedDefaults()
{
    std::lock_guard<std::mutex> lock(m_globalMutex);
    if (m_loaded.load())
    {
        return false;
    }
    const auto defaults = ReadDefaults();
    if (!defaults)
    {
        return false;
    }
    // What a host set stays: only the settings it has not are taken.
    m_variables.Merge(*defaults, true);
    return true;
}

std::filesystem::path ConfigManager::CreateTempConfig()
{
    std::lock_guard<std::mutex> lock(m_globalMutex);
    CopySettingsFile(kConfigFile, kUploadCopyFile);
    std::error_code error;
    const std::filesystem::path path = SettingsPath(kUploadCopyFile);
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

void ConfigManager::CopyTempToConfig()
{
    std::lock_guard<std::mutex> lock(m_globalMutex);
    CopySettingsFile(kUploadCopyFile, kConfigFile);
}

void ConfigManager::SetVariableChangedCallback(const std::function<void()>& callback)
{
    m_variableChangedCallback = callback;
}

template <typename T> T ConfigManager::GetVariable(const char* name)
{
    if (!name)
    {
        VE_LOG_ERROR("A setting was read without a name");
        return T{};
    }
    if (const auto value = m_variables.Find<T>(name))
    {
        return *value;
    }
    if (!m_loaded.load() && TakeShippedDefaults())
    {
        if (const auto value = m_variables.Find<T>(name))
        {
            return *value;
        }
    }
    VE_LOG_WARNING("Trying to get a variable \"%s\" that does not exist!!! Trying to reset it",
                   name);
    ResetVariable(name);
    if (const auto value = m_variables.Find<T>(name))
    {
        return *value;
    }
    VE_LOG_WARNING("Reset of settings didn't help. Stopping");
    return T{};
}

template <typename T> void ConfigManager::SetVariable(const char* name, const T& value)
{
    if (!name)
    {
        VE_LOG_ERROR("A setting was stored without a name");
        return;
    }
    m_variables.Set<T>(name, value);
    SaveConfig();
    m_variableChangedCallback();
}

bool ConfigManager::GetBoolVariable(const char* name)
{
    return GetVariable<bool>(name);
}

int32_t ConfigManager::GetIntVariable(const char* name)
{
    return GetVariable<int32_t>(name);
}

float ConfigManager::GetFloatVariable(const char* name)
{
    return GetVariable<float>(name);
}

glm::vec2 ConfigManager::GetVec2Variable(const char* name)
{
    return GetVariable<glm::vec2>(name);
}

glm::vec3 ConfigManager::GetVec3Variable(const char* name)
{
    return GetVariable<glm::vec3>(name);
}

std::string ConfigManager::GetStringVariable(const char* name)
{
    return GetVariable<std::string>(name);
}

void ConfigManager::SetBoolVariable(const char* name, bool value)
{
    SetVariable(name, value);
}

void ConfigManager::SetIntVariable(const char* name, int32_t value)
{
    SetVariable(name, value);
}

void ConfigManager::SetFloatVariable(const char* name, float value)
{
    SetVariable(name, value);
}

void ConfigManager::SetVec2Variable(const char* name, const glm::vec2& value)
{
    SetVariable(name, value);
}

void ConfigManager::SetVec3Variable(const char* name, const glm::vec3& value)
{
    SetVariable(name, value);
}

void ConfigManager::SetStringVariable(const char* name, const std::string& value)
{
    SetVariable(name, value);
}
