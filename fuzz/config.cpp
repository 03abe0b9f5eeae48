// The user's settings file ("config.xml") as the configuration store loads it at
// start-up: every typed variable of the first config element, damage reported and
// filled in from the shipped defaults, then read back and saved as the engine does.
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "support/FuzzSupport.h"
#include "support/SourceSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::UseSourceResources();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input starts from nothing, as a fresh start of the engine does.
    ConfigManager::Init();
    ConfigManager::m_variables.Clear();
    ConfigManager::m_constants.Clear();
    const Fuzz::TempFolder settings("settings");
    settings.Write("config.xml", std::string_view(reinterpret_cast<const char*>(data), size));
    ConfigManager::LoadConfig();
    ConfigManager::GetBoolVariable("advanceFrameOnRelease");
    ConfigManager::GetIntVariable("assistedTracingCh.L");
    ConfigManager::GetFloatVariable("autoCountKernel");
    ConfigManager::GetVec2Variable("podiumOffset");
    ConfigManager::GetVec3Variable("lastDronePosition");
    ConfigManager::GetStringVariable("activeSupplementalDirectory");
    ConfigManager::SaveConfig();
    return 0;
}
