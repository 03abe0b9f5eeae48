#include "foundation/voxels/readers/bossdb/BossDBSettings.h"

#include "foundation/voxels/readers/bossdb/BossDBSettingsDefault.h"

#include <mutex>

namespace
{
std::mutex g_settingsMutex;

BossDBSettings& Current()
{
    static BossDBSettings settings = BossDBSettings::Default();
    return settings;
}
} // namespace

BossDBSettings BossDBSettings::Default()
{
    BossDBSettings settings;
    settings.apiEndpoint = VE_BOSSDB_API_ENDPOINT_DEFAULT;
    settings.accessToken = VE_BOSSDB_ACCESS_TOKEN_DEFAULT;
    return settings;
}

BossDBSettings BossDBSettings::Get()
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return Current();
}

void BossDBSettings::Set(const BossDBSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    Current() = settings;
}
