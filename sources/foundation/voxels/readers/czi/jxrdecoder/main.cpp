// ve-jxr-decode: decodes one JPEG XR image of a CZI sub-block on behalf of the
// CZI reader, in a process of its own (platform/HelperProcess.h).
//
//   ve-jxr-decode <width> <height>
//
// Input (descriptor 3): the stored JPEG XR bytes. Output (descriptor 4): the
// bytes per pixel as a little-endian 64-bit number, then the rows of pixels.
#include "foundation/voxels/readers/czi/jxrdecoder/JpegXrDecoder.h"
#include "platform/HelperProcess.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Without exit handlers: a decoder that gave up part-way may leave memory
// behind, which is no failure of the decoding.
[[noreturn]] void Fail(const std::string& message)
{
    Platform::WriteHelperMessage(message);
    _exit(Platform::kHelperFailed);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        Fail("usage: ve-jxr-decode <width> <height>");
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    std::vector<uint8_t> input;
    if (!Platform::ReadHelperInput(input))
    {
        Fail("cannot read the JPEG XR data");
    }
    std::vector<uint8_t> pixels;
    size_t bytesPerPixel = 0;
    if (const Ve::Status decoded =
            JpegXr::Decode(input.data(), input.size(), width, height, pixels, bytesPerPixel);
        !decoded)
    {
        Fail(decoded.Reason());
    }
    uint8_t header[8] = {};
    for (int i = 0; i < 8; ++i)
    {
        header[i] = uint8_t(uint64_t(bytesPerPixel) >> (8 * i));
    }
    if (!Platform::WriteHelperOutput(header, sizeof(header)) ||
        !Platform::WriteHelperOutput(pixels.data(), pixels.size(), sizeof(header)))
    {
        Fail("the decoded picture does not fit the output");
    }
    _exit(0);
}
