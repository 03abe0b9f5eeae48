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

InstallableSeam<SlideBookLibrary>& Seam()
{
    static InstallableSeam<SlideBookLibrary> seam(std::make_shared<UnavailableSlideBookLibrary>());
    return seam;
}
} // namespace

std::unique_ptr<SlideBookFile> III_NewSBReadFile(const std::string& path, int flags)
{
    return Seam().Get()->NewSBReadFile(path, flags);
}

bool IsSlideBookLibraryAvailable()
{
    return Seam().Get()->IsAvailable();
}

std::shared_ptr<SlideBookLibrary> SetSlideBookLibrary(std::shared_ptr<SlideBookLibrary> library)
{
    return Seam().Install(std::move(library));
}
} // namespace Platform
