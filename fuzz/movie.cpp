// A movie file for the room screen (an MP4 or a GIF a presenter added or a peer shared): the
// video decoder opens it, decodes its first pictures and sound, and takes its still picture.
// Whatever the file holds, neither may crash or hang.
#include "audio/MP4Decoder.h"
#include "support/FuzzSupport.h"

#include <chrono>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MP4Decoder decoder(nullptr);
    const Fuzz::TempFile movie(data, size, "m.mp4");
    (void)MP4Decoder::GetThumbnail(movie.Path().c_str());
    if (!decoder.Open(movie.Path().c_str()))
        return 0;
    decoder.Play();
    // A few frames while the decode thread works through the packets.
    for (int i = 0; i < 5; ++i)
    {
        decoder.Update(0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    decoder.Close();
    return 0;
}
