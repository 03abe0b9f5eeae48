// Recorded narration streams as the wave writer extracts the narrator's voice from them:
// each part of the input is one stream of packets (f64 time, i32 length, state messages),
// whose audio blocks of slot 0 are collected and written as a wave file, every other
// message decoded by the session's state processors.
#include "audio/wavewriter/WaveWriter.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/FuzzSupport.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Fuzz::TempFolder folder("recordedaudio");
    std::vector<Qe::FileHandle> recording;
    for (std::string_view part : Fuzz::Split(data, size, 4))
        recording.emplace_back(std::make_unique<Qe::MemoryFile>(part.data(), part.size()),
                               "recording");
    WaveWriter writer;
    writer.ExtractRecordedAudio(recording, (folder.Path() / "voice.wav").wstring(),
                                Qe::Location::WorkingDir);
    return 0;
}
