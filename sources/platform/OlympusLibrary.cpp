#include "platform/OlympusLibrary.h"

#include <mutex>

namespace Platform
{
namespace
{
// No vendor build exists for this platform: nothing opens, and the reason says why.
class UnavailableOlympusLibrary final : public OlympusLibrary
{
public:
    std::unique_ptr<OlympusImageFile> Open(const std::string& /*path*/, std::string& error) override
    {
        error = "the Olympus image data access library is not available on this platform";
        return nullptr;
    }
};

std::mutex g_mutex;
std::shared_ptr<OlympusLibrary> g_library;

std::shared_ptr<OlympusLibrary> Default()
{
    static const std::shared_ptr<OlympusLibrary> library =
        std::make_shared<UnavailableOlympusLibrary>();
    return library;
}
} // namespace

size_t OlympusSampleBytes(OlympusSampleType type)
{
    switch (type)
    {
    case OlympusSampleType::UInt8:
        return 1;
    case OlympusSampleType::UInt16:
        return 2;
    case OlympusSampleType::UInt32:
    case OlympusSampleType::Float32:
        return 4;
    }
    return 0;
}

std::shared_ptr<OlympusLibrary> GetOlympusLibrary()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_library ? g_library : Default();
}

std::shared_ptr<OlympusLibrary> SetOlympusLibrary(std::shared_ptr<OlympusLibrary> library)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<OlympusLibrary> previous = g_library ? g_library : Default();
    g_library = std::move(library);
    return previous;
}
} // namespace Platform
