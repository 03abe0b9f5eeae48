// A presentation's subtitle file ("<stem>Transcription.json"), written by the speech
// runner or copied in by a user: the player reads it when a presentation narration starts
// and shows its entries on the clock. Entries of wrong types or order show nothing wrong.
#include "configsettings/ConfigManager.h"
#include "datalibraries/narration/NarrationFile.h"
#include "narration/NarrationPlayer.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/FuzzSupport.h"
#include "support/SourceSettings.h"
#include "support/WorldNarrationServices.h"

#include <memory>
#include <string>

namespace
{
class SubtitleServices final : public Fuzz::WorldNarrationServices
{
public:
    std::string GetCurrentPresentationFilePath() const override { return "Fuzz.vep"; }
    float GetPresentationElapsedSeconds() const override { return clock; }
    float clock = 0.0f;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // ProgramData lies in the process folder.
    Fuzz::LoadSourceSettings();
    ConfigManager::SetBoolVariable("enableSubtitles", true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFolder folder("data");
    folder.Write("Veltrin/whisperTranscriptions/FuzzTranscription.json",
                 std::string_view(reinterpret_cast<const char*>(data), size));
    SubtitleServices services;
    NarrationPlayer player(&services);
    NarrationFile file;
    file.header.formatVersion = 5;
    std::string records;
    for (int second = 0; second < 8; ++second)
    {
        const double time = second;
        const int32_t empty = 0;
        records.append(reinterpret_cast<const char*>(&time), 8);
        records.append(reinterpret_cast<const char*>(&empty), 4);
    }
    file.narration.recording = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
    file.narration.recording.Write(records.data(), records.size());
    file.narration.recording.Seek(0);
    if (!player.PlayPresentation("fuzz", file))
        return 0;
    for (int frame = 0; frame < 40 && player.GetState() == NarrationPlayer::Playing; ++frame)
    {
        services.clock = 0.25f * float(frame);
        player.Update(0.25f);
        if (frame == 20)
            player.Seek(1.0);
    }
    return 0;
}
