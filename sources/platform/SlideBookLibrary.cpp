#include "platform/SlideBookLibrary.h"

#include "platform/InstallableSeam.h"

namespace Platform
{
namespace
{
// No vendor library ships for this platform: nothing opens.
class UnavailableSlideBookLibrary : public SlideBookLibrary
{
public:
    bool IsAvailable() const override { return false; }
    std::unique_ptr<SlideBookFile> NewSBReadFile(const std::string&, int) override
    {
        return nullptr;
    }
};

InstallableSeam<SlideBookLibrary>& SlideBookLibrarySeam()
{
    static InstallableSeam<SlideBookLibrary> seam(std::make_shared<UnavailableSlideBookLibrary>());
    return seam;
}
} // namespace

std::unique_ptr<SlideBookFile> III_NewSBReadFile(const std::string& path, int flags)
{
    return SlideBookLibrarySeam().Get()->NewSBReadFile(path, flags);
}

bool IsSlideBookLibraryAvailable()
{
    return SlideBookLibrarySeam().Get()->IsAvailable();
}

std::shared_ptr<SlideBookLibrary> SetSlideBookLibrary(std::shared_ptr<SlideBookLibrary> library)
{
    return SlideBookLibrarySeam().Install(std::move(library));
}
} // namespace Platform
