#pragma once
// Header-only: what the benchmarks that run menus and panels share: a headless context, the
// resources of data/ and those the build authors, and a settings folder of their own that
// goes with them.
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

struct BenchResources
{
    explicit BenchResources(const std::string& name)
    {
        ok = MakeContext();
        if (!ok)
            return;
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        ShaderCache::Instance().SetPath("shaders/");
        TextureManager::Instance().SetPath("Textures/");
        settings = std::filesystem::temp_directory_path() /
                   ("ve-" + name + "-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(settings);
        ConfigFiles::SetSettingsFolder(settings);
        ConfigFiles::SetResourceReader(
            ConfigFiles::FolderReader(std::filesystem::path(VE_PROJECT_DIR) / "data"));
        ConfigManager::LoadConfig();
    }
    ~BenchResources()
    {
        if (settings.empty())
            return;
        ConfigFiles::SetSettingsFolder({});
        ConfigFiles::SetResourceReader({});
        std::error_code ignored;
        std::filesystem::remove_all(settings, ignored);
    }
    BenchResources(const BenchResources&) = delete;
    BenchResources& operator=(const BenchResources&) = delete;

    bool ok = false;
    std::filesystem::path settings;
};
