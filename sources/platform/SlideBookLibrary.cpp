#include "platform/SlideBookLibrary.h"

#include <mutex>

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

std::mutex& LibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SlideBookLibrary>& Installed()
{
    static std::shared_ptr<SlideBookLibrary> library =
        std::make_shared<UnavailableSlideBookLibrary>();
    return library;
}

std::shared_ptr<SlideBookLibrary> Current()
{
    std::lock_guard<std::mutex> lock(LibraryMutex());
    return Installed();
}
} // namespace

std::unique_ptr<SlideBookFile> III_NewSBReadFile(const std::string& path, int flags)
{
    return Current()->NewSBReadFile(path, flags);
}

bool IsSlideBookLibraryAvailable()
{
    return Current()->IsAvailable();
}

std::shared_ptr<SlideBookLibrary> SetSlideBookLibrary(std::shared_ptr<SlideBookLibrary> library)
{
    std::lock_guard<std::mutex> lock(LibraryMutex());
    std::shared_ptr<SlideBookLibrary> previous = Installed();
    Installed() = library ? std::move(library) : std::make_shared<UnavailableSlideBookLibrary>();
    return previous;
}
} // namespace Platform
