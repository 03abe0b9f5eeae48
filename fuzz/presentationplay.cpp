// A presentation file (".vep") as the presentation manager plays it: from the library, item
// by item, with next, previous, jumps, seeks and seek thumbnails at times and indices the
// input chooses, including negative ones and ones past its items. Nothing outside the
// presentation may start, and a damaged recording stops only its narration.
#include "datalibraries/presentation/PresentationLibrary.h"
#include "narration/NarrationPlayer.h"
#include "presentations/NeutralPresentationServices.h"
#include "presentations/PresentationManager.h"
#include "support/FuzzSupport.h"
#include "support/SourceSettings.h"
#include "support/WorldNarrationServices.h"

#include <cstdlib>
#include <cstring>

namespace
{
class WorldServices final : public Fuzz::WorldNarrationServices
{
public:
    int GetPresentationState() const override { return presentationState; }
    int presentationState = 0;
};

// The input's last bytes steer the calls; the whole input is the file.
int32_t Steer(const uint8_t* data, size_t size, size_t at)
{
    int32_t value = 0;
    if (size >= 4 * (at + 1))
        std::memcpy(&value, data + size - 4 * (at + 1), 4);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::LoadSourceSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFolder folder("data");
    folder.Write("Veltrin/presentation/Fuzz.vep",
                 std::string_view(reinterpret_cast<const char*>(data), size));
    WorldServices narrationServices;
    NarrationPlayer player(&narrationServices);
    PresentationLibrary library;
    library.ReloadLibrary();
    library.SetEncryptionKey("fuzz");
    NeutralPresentationServices services;
    services.player = &player;
    services.library = &library;
    PresentationManager manager(&services);
    manager.PlayPresentation("Fuzz", Steer(data, size, 0));
    const size_t items = manager.GetCurrentPresentationNumberOfItems();
    for (int frame = 0; frame < 60; ++frame)
    {
        narrationServices.presentationState = manager.GetState();
        player.Update(0.25f);
        manager.Update(0.25);
        switch (frame % 12)
        {
        case 2:
            manager.PlayNextPresentationItem();
            break;
        case 4:
            manager.Seek(double(Steer(data, size, 1) % 100000) / 100.0);
            break;
        case 6:
            manager.SetNarrationIndex(Steer(data, size, 2) % 8);
            break;
        case 8:
            manager.SetPresentationIndex(Steer(data, size, 3) % 8);
            break;
        case 10:
            manager.PlayPreviousPresentationItem();
            break;
        default:
            break;
        }
        (void)manager.GetSeekThumbnail(float(frame) - 3.0f);
        (void)manager.GetElapsedSeconds();
        (void)manager.WillNarrationChangeProjects();
        const int index = manager.GetPresentationIndex();
        if (manager.GetState() == PresentationManager::Playing && items > 0 &&
            (index < 0 || size_t(index) >= items))
            std::abort();
    }
    manager.StopPlaying();
    player.StopPlaying();
    return 0;
}
