#pragma once
// Header-only: what the benchmarks of the scene's components set up once: the headless
// context, the source tree's data/ and the build's generated resources, the shader and
// texture folders, and a settings folder of their own (removed again at the end).
#include "BenchGLContext.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/TextureManager.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class BenchEngineSetup
{
public:
    explicit BenchEngineSetup(const std::string& name)
    {
        ok = MakeContext();
        if (!ok)
            return;
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        ShaderCache::Instance().SetPath("shaders/");
        TextureManager::Instance().SetPath("Textures/");
        m_settings = std::filesystem::temp_directory_path() /
                     ("ve-" + name + "-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_settings);
        ConfigFiles::SetSettingsFolder(m_settings);
        ConfigFiles::SetResourceReader(
            ConfigFiles::FolderReader(std::filesystem::path(VE_PROJECT_DIR) / "data"));
        ConfigManager::LoadConfig();
    }
    ~BenchEngineSetup()
    {
        if (m_settings.empty())
            return;
        ConfigFiles::SetSettingsFolder({});
        ConfigFiles::SetResourceReader({});
        std::error_code ignored;
        std::filesystem::remove_all(m_settings, ignored);
    }
    BenchEngineSetup(const BenchEngineSetup&) = delete;
    BenchEngineSetup& operator=(const BenchEngineSetup&) = delete;

    bool ok = false;

private:
    std::filesystem::path m_settings;
};
