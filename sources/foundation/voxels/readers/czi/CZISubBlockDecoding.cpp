#include "foundation/voxels/readers/czi/detail/CZISubBlockDecoding.h"

#include "platform/HelperProcess.h"
#include "platform/ModulePath.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>
#include <zstd.h>

namespace CZI
{
namespace
{
std::unique_ptr<uint8_t[]> Allocate(size_t bytes)
{
    // Not value-initialised: the decoders write every byte they report.
    return std::unique_ptr<uint8_t[]>(new uint8_t[bytes > 0 ? bytes : 1]);
}

Ve::Result<DecodedPixels> DecodeZstdFrames(const uint8_t* data, size_t size, size_t maxBytes)
{
    DecodedPixels out;
    if (size == 0)
    {
        return Ve::Status::Error("no zstd data");
    }
    const unsigned long long declared = ZSTD_getFrameContentSize(data, size);
    if (declared == ZSTD_CONTENTSIZE_ERROR)
    {
        return Ve::Status::Error("the data is no valid zstd stream");
    }
    // One frame that declares its size: decode it in one go. Anything else
    // (no size, several frames) streams.
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && ZSTD_findFrameCompressedSize(data, size) == size)
    {
        if (declared > maxBytes)
        {
            return Ve::Status::Error("the zstd stream declares " + std::to_string(declared) +
                                     " bytes, more than the sub-block can hold");
        }
        out.bytes = Allocate(size_t(declared));
        const size_t got = ZSTD_decompress(out.bytes.get(), size_t(declared), data, size);
        if (ZSTD_isError(got))
        {
            return Ve::Status::Error(std::string("zstd: ") + ZSTD_getErrorName(got));
        }
        if (got != declared)
        {
            return Ve::Status::Error("the zstd stream decodes to fewer bytes than it declares");
        }
        out.size = got;
        return out;
    }

    // No declared size: grow the output as it comes, never past maxBytes.
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context)
    {
        return Ve::Status::Error("zstd: out of memory");
    }
    size_t capacity = std::min(maxBytes, std::max<size_t>(size * 4, 1 << 16));
    out.bytes = Allocate(capacity);
    out.size = 0;
    ZSTD_inBuffer in{data, size, 0};
    for (;;)
    {
        ZSTD_outBuffer o{out.bytes.get(), capacity, out.size};
        const size_t r = ZSTD_decompressStream(context.get(), &o, &in);
        out.size = o.pos;
        if (ZSTD_isError(r))
        {
            return Ve::Status::Error(std::string("zstd: ") + ZSTD_getErrorName(r));
        }
        if (r == 0 && in.pos == in.size)
        {
            return out;
        }
        if (out.size < capacity)
        {
            if (in.pos == in.size)
            {
                return Ve::Status::Error("the zstd stream is truncated");
            }
            continue;
        }
        if (capacity >= maxBytes)
        {
            return Ve::Status::Error(
                "the zstd stream decodes to more bytes than the sub-block can hold");
        }
        const size_t grown = std::min(maxBytes, capacity * 2);
        auto bigger = Allocate(grown);
        std::memcpy(bigger.get(), out.bytes.get(), out.size);
        out.bytes = std::move(bigger);
        capacity = grown;
    }
}

// Beside the library (or program) that holds this code, else where the build
// put it.
std::filesystem::path JpegXrDecoderProgram()
{
    static const std::filesystem::path program = []()
    {
        std::error_code ec;
        const std::filesystem::path module =
            Platform::GetModulePath(reinterpret_cast<const void*>(&JpegXrDecoderProgram));
        if (!module.empty() && std::filesystem::exists(module.parent_path() / "ve-jxr-decode", ec))
        {
            return module.parent_path() / "ve-jxr-decode";
        }
#ifdef VE_JXR_DECODER_BUILD_PATH
        if (std::filesystem::exists(VE_JXR_DECODER_BUILD_PATH, ec))
        {
            return std::filesystem::path(VE_JXR_DECODER_BUILD_PATH);
        }
#endif
        return std::filesystem::path();
    }();
    return program;
}
} // namespace

Ve::Result<DecodedPixels> DecodeZstd0(const uint8_t* data, size_t size, size_t maxBytes)
{
    return DecodeZstdFrames(data, size, maxBytes);
}

Ve::Result<DecodedPixels> DecodeZstd1(const uint8_t* data, size_t size, size_t maxBytes)
{
    if (size < 1)
    {
        return Ve::Status::Error("no zstd1 header");
    }
    size_t headerSize = 0;
    bool hiLo = false;
    if (data[0] == 1)
    {
        headerSize = 1;
    }
    else if (data[0] == 3 && size >= 3 && data[1] == 1)
    {
        headerSize = 3;
        hiLo = (data[2] & 1) != 0;
    }
    else
    {
        return Ve::Status::Error("unknown zstd1 header");
    }

    Ve::Result<DecodedPixels> decoded =
        DecodeZstdFrames(data + headerSize, size - headerSize, maxBytes);
    if (!decoded || !hiLo)
    {
        return decoded;
    }
    const DecodedPixels& packed = *decoded;
    if (packed.size % 2 != 0)
    {
        return Ve::Status::Error("hi-lo packed zstd1 data of an odd byte count");
    }
    // The low bytes of all samples come first, then all the high bytes.
    DecodedPixels out;
    const size_t half = packed.size / 2;
    out.bytes = Allocate(packed.size);
    out.size = packed.size;
    const uint8_t* low = packed.bytes.get();
    const uint8_t* high = low + half;
    uint8_t* d = out.bytes.get();
    for (size_t i = 0; i < half; ++i)
    {
        d[2 * i] = low[i];
        d[2 * i + 1] = high[i];
    }
    return out;
}

Ve::Result<DecodedPixels> DecodeJpegXr(const uint8_t* data, size_t size, int width, int height,
                                       size_t maxBytes)
{
    if (size == 0 || width <= 0 || height <= 0)
    {
        return Ve::Status::Error("no JPEG XR data");
    }
    const size_t pixels = size_t(width) * size_t(height);
    if (pixels > maxBytes)
    {
        return Ve::Status::Error("JPEG XR image larger than the sub-block can hold");
    }
    const std::filesystem::path program = JpegXrDecoderProgram();
    if (program.empty())
    {
        return Ve::Status::Error("the JPEG XR decoder program ve-jxr-decode is missing");
    }

    // jxrlib is not safe on hostile data (it asserts or crashes on some), so it
    // runs in a process of its own. Its output: the bytes per pixel (64 bits),
    // then the pixels, at most 6 bytes each.
    constexpr size_t kHeader = 8;
    const size_t capacity = kHeader + std::min(pixels * 6, maxBytes);
    std::unique_ptr<uint8_t[]> output(new uint8_t[capacity]);
    const auto timeout = std::chrono::milliseconds(10000 + capacity / 16384); // +1 s per 16 MB
    std::string message;
    const Platform::HelperOutcome outcome =
        Platform::RunHelperProcess(program, {std::to_string(width), std::to_string(height)}, data,
                                   size, output.get(), capacity, timeout, message);
    switch (outcome)
    {
    case Platform::HelperOutcome::Succeeded:
        break;
    case Platform::HelperOutcome::Failed:
        return Ve::Status::Error(message);
    case Platform::HelperOutcome::Crashed:
        return Ve::Status::Error("the JPEG XR decoder broke down on this data (" + message + ")");
    case Platform::HelperOutcome::TimedOut:
        return Ve::Status::Error("the JPEG XR decoder did not finish");
    case Platform::HelperOutcome::NotStarted:
        return Ve::Status::Error("the JPEG XR decoder could not be started: " + message);
    }
    uint64_t bytesPerPixel = 0;
    for (size_t i = 0; i < kHeader; ++i)
    {
        bytesPerPixel |= uint64_t(output[i]) << (8 * i);
    }
    if (bytesPerPixel == 0 || bytesPerPixel > 6 || pixels * bytesPerPixel > capacity - kHeader)
    {
        return Ve::Status::Error("the JPEG XR decoder gave an unusable answer");
    }
    DecodedPixels out;
    out.size = pixels * bytesPerPixel;
    out.bytes = Allocate(out.size);
    std::memcpy(out.bytes.get(), output.get() + kHeader, out.size);
    return out;
}
} // namespace CZI
