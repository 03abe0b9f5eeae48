#pragma once
// The configuration store over this clone's shipped defaults, its settings file in the
// process's folder, for the targets whose parsers read settings.
#include "FuzzSupport.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace Fuzz
{
// The settings file in the process's folder, the defaults read from the clone's data/.
inline void UseSourceResources()
{
    ConfigFiles::SetSettingsFolder(ProcessFolder() / "settings");
    ConfigFiles::SetResourceReader([](const std::string& name) -> std::optional<std::string>
                                   { return SourceFile("data/" + name); });
}

// As UseSourceResources, with the program data in the process's folder too, and the
// settings loaded.
inline void LoadSourceSettings()
{
    setenv("XDG_DATA_HOME", (ProcessFolder() / "data").c_str(), 1);
    UseSourceResources();
    ConfigManager::LoadConfig();
}
} // namespace Fuzz
