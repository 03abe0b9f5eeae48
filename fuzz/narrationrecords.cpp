// A narration's record stream as the player reads it while it plays and seeks: a stream
// shared by a classroom or damaged on disk. Playback must stop with a reason, never read
// past a record or the stream.
#include "datalibraries/narration/NarrationFile.h"
#include "narration/NarrationPlayer.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/WorldNarrationServices.h"

#include <memory>

namespace
{
using RecordServices = Fuzz::WorldNarrationServices;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RecordServices services;
    NarrationPlayer player(&services);
    NarrationFile file;
    file.header.formatVersion = 5;
    file.narration.recording = Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
    file.narration.recording.Write(reinterpret_cast<const char*>(data), size);
    file.narration.recording.Seek(0);
    file.audioTrack = Qe::FileHandle();
    NarrationFile::NarrationIndexEntry start;
    services.world.Clone(start.state);
    file.narrationIndex[-1.0] = std::move(start);
    if (!player.PlayPresentation("fuzz", file))
        return 0;
    // Past the fade, then a few frames, a seek back and the rest.
    for (int frame = 0; frame < 12 && player.GetState() == NarrationPlayer::Playing; ++frame)
        player.Update(0.45f);
    if (player.GetState() == NarrationPlayer::Playing)
        player.Seek(0.5);
    for (int frame = 0; frame < 40 && player.GetState() == NarrationPlayer::Playing; ++frame)
        player.Update(0.45f);
    return 0;
}
