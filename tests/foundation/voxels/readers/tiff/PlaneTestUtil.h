#pragma once
#include "foundation/voxels/reader/IReader.h"
#include "support/PythonFixtures.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Helpers shared by the tests of the whole-plane image readers (TIFF, PNG, JPEG):
// fixtures written by outside tools, and voxel-by-voxel comparison with what those
// tools say the files hold.
namespace PlaneTest
{
inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The folder that the fixture writer `script` (next to the test) filled; it runs once
// per test program, the first time its fixtures are asked for.
inline const std::filesystem::path& WrittenFixtures(const std::string& script)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<VeTest::PythonFixtures>> folders;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<VeTest::PythonFixtures>& folder = folders[script];
    if (!folder)
    {
        folder = std::make_unique<VeTest::PythonFixtures>(std::string(VE_TEST_SOURCE_DIR) + "/" +
                                                          script);
        EXPECT_TRUE(folder->Written()) << "the fixture writer " << script << " failed";
    }
    return folder->Path();
}

// Plane z of frame 0, whole.
inline Raster ReadPlane(IReader& reader, int z)
{
    const glm::ivec3 size = reader.GetSize();
    return reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
}

// The rows of one raster plane, unpadded.
inline std::string PlaneBytes(const Raster& raster, int z)
{
    std::string bytes;
    const size_t row = raster.GetScanLineSize();
    for (int y = 0; y < raster.GetSize().y; ++y)
    {
        const uint8_t* p = raster.GetScanLinePtr(y, z, true);
        bytes.append(reinterpret_cast<const char*>(p), row);
    }
    return bytes;
}

// Every plane of every frame, read one plane at a time and each frame in one read,
// against `raw`: frames, planes, rows top first, channels interleaved, little-endian.
inline void ExpectVoxels(IReader& reader, const std::string& raw)
{
    const glm::ivec3 size = reader.GetSize();
    const int frames = reader.GetFrameCount();
    const size_t planeBytes = size_t(size.x) * size_t(size.y) * size_t(reader.GetBytesPerVoxel());
    ASSERT_GT(planeBytes, 0u);
    ASSERT_EQ(raw.size(), planeBytes * size_t(size.z) * size_t(frames));
    for (int f = 0; f < frames; ++f)
    {
        for (int z = 0; z < size.z; ++z)
        {
            const Raster plane =
                reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), f);
            ASSERT_TRUE(plane.Valid()) << "frame " << f << " plane " << z;
            ASSERT_EQ(plane.GetSize(), glm::ivec3(size.x, size.y, 1));
            const size_t at = (size_t(f) * size_t(size.z) + size_t(z)) * planeBytes;
            EXPECT_TRUE(PlaneBytes(plane, 0) == raw.substr(at, planeBytes))
                << "frame " << f << " plane " << z << " differs";
        }
        const Raster all = reader.ReadBlock(glm::ivec3(0, 0, 0), size, f);
        ASSERT_TRUE(all.Valid());
        for (int z = 0; z < size.z; ++z)
        {
            const size_t at = (size_t(f) * size_t(size.z) + size_t(z)) * planeBytes;
            EXPECT_TRUE(PlaneBytes(all, z) == raw.substr(at, planeBytes))
                << "frame " << f << " plane " << z << " of the whole-stack read differs";
        }
    }
}
} // namespace PlaneTest
