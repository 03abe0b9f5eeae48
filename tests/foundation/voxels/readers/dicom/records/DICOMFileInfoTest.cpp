#include "foundation/voxels/readers/dicom/records/DICOMFileInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <unistd.h>

namespace
{

// A file of 64 bytes 0, 1, ..., 63 whose "pixel data" starts at byte 16.
class DICOMFileInfoFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = std::filesystem::temp_directory_path() /
                 ("dicomfileinfo-" + std::to_string(::getpid()) + ".dcm");
        std::vector<char> bytes(64);
        std::iota(bytes.begin(), bytes.end(), char(0));
        std::ofstream(m_path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        m_info = DICOMFileInfo(m_path.string());
        m_info.m_ivSize = glm::ivec3(4, 2, 3); // columns, rows, frames
        m_info.m_iAllocated = 8;
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    std::filesystem::path m_path;
    DICOMFileInfo m_info;
};

TEST(DICOMFileInfoSizes, DivideBitsFirstAndHoldSizesBeyondThirtyTwoBits)
{
    struct Case
    {
        glm::ivec3 size;
        uint32_t bits, components;
        uint64_t dataSize, pixelBytes;
    };
    const Case cases[] = {
        {{4, 2, 3}, 16, 1, 48, 48},
        {{4, 2, 1}, 8, 3, 24, 24},
        // One-bit samples: the data size divides first and is 0; the element is 1 byte.
        {{4, 2, 1}, 1, 1, 0, 1},
        {{65536, 65536, 2}, 16, 1, uint64_t(1) << 34, uint64_t(1) << 34},
    };
    for (const Case& c : cases)
    {
        DICOMFileInfo info("unused");
        info.m_ivSize = c.size;
        info.m_iAllocated = c.bits;
        info.m_iComponentCount = c.components;
        EXPECT_EQ(info.ComputeDataSize(), c.dataSize) << c.bits << " bits";
        EXPECT_EQ(info.ComputeExpectedPixelBytes(), c.pixelBytes) << c.bits << " bits";
    }
}

TEST_F(DICOMFileInfoFile, ReadsThePixelDataFromItsOffset)
{
    m_info.SetOffsetToData(16);
    EXPECT_EQ(m_info.GetDataSize(), 24u);
    std::vector<uint8_t> all;
    ASSERT_TRUE(m_info.GetData(all));
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front(), 16);
    EXPECT_EQ(all.back(), 39);

    // A window past the offset, never past the caller's vector.
    std::vector<uint8_t> part(4, 0xEE);
    ASSERT_TRUE(m_info.GetData(part, 100, 8));
    EXPECT_EQ(part, (std::vector<uint8_t>{24, 25, 26, 27}));
}

TEST_F(DICOMFileInfoFile, AShortReadLeavesTheRestAsItWas)
{
    m_info.SetOffsetToData(60);
    std::vector<uint8_t> data(8, 0xEE);
    ASSERT_TRUE(m_info.GetData(data, 8, 0));
    EXPECT_EQ(data, (std::vector<uint8_t>{60, 61, 62, 63, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(DICOMFileInfoFile, TheCodestreamRunsFromTheOffsetToTheEnd)
{
    m_info.SetOffsetToData(56);
    std::vector<uint8_t> stream;
    ASSERT_TRUE(m_info.GetJ2kData(stream));
    EXPECT_EQ(stream, (std::vector<uint8_t>{56, 57, 58, 59, 60, 61, 62, 63}));

    // An offset past the end of a file that shrank gives an empty stream.
    m_info.SetOffsetToData(200);
    ASSERT_TRUE(m_info.GetJ2kData(stream));
    EXPECT_TRUE(stream.empty());
}

TEST(DICOMFileInfoMissing, AFileThatCannotBeOpenedIsReported)
{
    DICOMFileInfo info("/nonexistent/dir/file.dcm");
    std::vector<uint8_t> data(4);
    EXPECT_FALSE(info.GetData(data, 4, 0));
    EXPECT_FALSE(info.GetJ2kData(data));
}

} // namespace
