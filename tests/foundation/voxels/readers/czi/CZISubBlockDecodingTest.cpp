#include "foundation/voxels/readers/czi/detail/CZISubBlockDecoding.h"
#include "CziTestFile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <zstd.h>

using namespace CziTest;

namespace
{
// A zstd stream that does not declare its size: the decoder must grow its output.
std::vector<uint8_t> ZstdWithoutSize(const std::vector<uint8_t>& raw)
{
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 0);
    std::vector<uint8_t> out(ZSTD_compressBound(raw.size()));
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_inBuffer i{raw.data(), raw.size(), 0};
    while (ZSTD_compressStream2(context.get(), &o, &i, ZSTD_e_end) != 0)
    {
    }
    out.resize(o.pos);
    return out;
}

std::vector<uint8_t> Bytes(const CZI::DecodedPixels& pixels)
{
    return std::vector<uint8_t>(pixels.bytes.get(), pixels.bytes.get() + pixels.size);
}

std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n)
{
    v.resize(n);
    return v;
}
} // namespace

TEST(CZISubBlockDecoding, ZstdFormsDecodeToTheStoredBytes)
{
    const std::vector<uint8_t> gray16 = Pixels16(300, 200, 5);
    // So compressible that the decoder, which starts from a few times the stored size,
    // grows its output several times.
    const std::vector<uint8_t> dark(size_t(1) << 20, 0);
    struct Case
    {
        const char* name;
        int form;
        std::vector<uint8_t> stored;
        const std::vector<uint8_t>& expected;
    };
    std::vector<uint8_t> withHeader{1};
    const std::vector<uint8_t> unsized = ZstdWithoutSize(gray16);
    withHeader.insert(withHeader.end(), unsized.begin(), unsized.end());
    const Case cases[] = {
        // clang-format off
        {"zstd0", 0, Zstd0(gray16), gray16},
        {"zstd0 without size", 0, unsized, gray16},
        {"zstd0 growing", 0, ZstdWithoutSize(dark), dark},
        {"zstd1", 1, Zstd1(gray16, false), gray16},
        {"zstd1 hi-lo", 1, Zstd1(gray16, true), gray16},
        {"zstd1 without size", 1, withHeader, gray16},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        const size_t max = c.expected.size();
        const Ve::Result<CZI::DecodedPixels> decoded =
            c.form == 0 ? CZI::DecodeZstd0(c.stored.data(), c.stored.size(), max)
                        : CZI::DecodeZstd1(c.stored.data(), c.stored.size(), max);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.Reason();
        EXPECT_EQ(Bytes(*decoded), c.expected) << c.name;
    }
}

TEST(CZISubBlockDecoding, DamagedOrOversizedStreamsFailWithTheirReason)
{
    const std::vector<uint8_t> gray16 = Pixels16(64, 32, 2);
    const std::vector<uint8_t> sized = Zstd0(gray16);
    const std::vector<uint8_t> unsized = ZstdWithoutSize(gray16);
    struct Case
    {
        const char* name;
        int form;
        std::vector<uint8_t> stored;
        size_t max;
        const char* reason;
    };
    const Case cases[] = {
        {"nothing", 0, {}, 1 << 20, "no zstd data"},
        {"garbage", 0, std::vector<uint8_t>(40, 0x5A), 1 << 20, "no valid zstd stream"},
        {"declares more than fits", 0, sized, gray16.size() - 1, "more than the sub-block"},
        {"grows past what fits", 0, unsized, gray16.size() / 2, "more bytes than the sub-block"},
        {"cut short without size", 0, Cut(unsized, unsized.size() - 4), 1 << 20, "truncated"},
        {"zstd1 without header", 1, {}, 1 << 20, "no zstd1 header"},
        {"zstd1 unknown header", 1, {7, 1, 2, 3}, 1 << 20, "unknown zstd1 header"},
        {"zstd1 hi-lo odd", 1, Zstd1(Cut(gray16, 9), true), 1 << 20, "odd byte count"},
    };
    for (const Case& c : cases)
    {
        const Ve::Result<CZI::DecodedPixels> decoded =
            c.form == 0 ? CZI::DecodeZstd0(c.stored.data(), c.stored.size(), c.max)
                        : CZI::DecodeZstd1(c.stored.data(), c.stored.size(), c.max);
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_NE(decoded.Reason().find(c.reason), std::string::npos)
            << c.name << ": " << decoded.Reason();
    }
}
