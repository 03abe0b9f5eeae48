#include "foundation/swcmanager/SWCManager.h"

#include <algorithm>
#include <mutex>
#include <vector>

// Managers loaded from a store, so that a skeleton written into the store from outside (an
// import on a manager of its own) reaches an open project's manager. A reload runs under
// the registry's lock: a manager that goes meanwhile waits in its destructor until the
// reload is done with it.
namespace
{
struct Registry
{
    std::mutex mutex;
    std::vector<SWCManager*> managers;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}
} // namespace

void SWCManager::Register(SWCManager* manager)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (std::find(registry.managers.begin(), registry.managers.end(), manager) ==
        registry.managers.end())
        registry.managers.push_back(manager);
}

void SWCManager::Unregister(SWCManager* manager)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.managers.erase(
        std::remove(registry.managers.begin(), registry.managers.end(), manager),
        registry.managers.end());
}

void SWCManager::ReloadSkeletons(const ProjectIO::DBAccessor& db)
{
    const std::filesystem::path folder = db.GetFolder();
    if (folder.empty())
        return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (SWCManager* manager : registry.managers)
    {
        std::filesystem::path own;
        {
            std::lock_guard<std::mutex> managerLock(manager->m_mutex);
            own = manager->m_db.GetFolder();
        }
        if (own == folder)
            manager->Load();
    }
}
