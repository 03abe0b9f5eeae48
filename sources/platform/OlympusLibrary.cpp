#include "platform/OlympusLibrary.h"

#include "platform/InstallableSeam.h"

namespace Platform
{
namespace
{
// No vendor build exists for this platform: nothing opens, and the reason says why.
class UnavailableOlympusLibrary final : public OlympusLibrary
{
public:
    Ve::Result<std::unique_ptr<OlympusImageFile>> Open(const std::string& /*path*/) override
    {
        return Ve::Status::Error(
            "the Olympus image data access library is not available on this platform");
    }
};

InstallableSeam<OlympusLibrary>& OlympusLibrarySeam()
{
    static InstallableSeam<OlympusLibrary> seam(std::make_shared<UnavailableOlympusLibrary>());
    return seam;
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
    return OlympusLibrarySeam().Get();
}

std::shared_ptr<OlympusLibrary> SetOlympusLibrary(std::shared_ptr<OlympusLibrary> library)
{
    return OlympusLibrarySeam().Install(std::move(library));
}
} // namespace Platform
