#pragma once
// Header-only: for tests that link configsettings.
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include <filesystem>

namespace VeTest
{
// The configuration store for one test: the shipped defaults of the source tree's data/
// and a settings file in a temporary folder, so that sets never touch the user's.
class ConfigSandbox
{
public:
    ConfigSandbox()
    {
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
