// Arbitrary bytes as an audio file: opened and closed as the player opens it, measured as
// a waveform, and converted in memory to MP3.
#include "audio/mp3utils/MP3Utils.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "sound.bin");
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    if (MP3Utils::OpenInputFile(file.Path().c_str(), &format, &decoder))
        (void)MP3Utils::GetAudioStreamIndex(format);
    MP3Utils::CloseInputFile(&format, &decoder);
    (void)MP3Utils::GetAudioMagnitudes(file.Path());

    auto memory = std::make_unique<MemoryFileAppenable>(size);
    if (size > 0)
        std::memcpy(memory->GetPointer(), data, size);
    (void)MP3Utils::ConvertMemoryFileToMP3(Qe::FileHandle(std::move(memory), {}));
    return 0;
}
