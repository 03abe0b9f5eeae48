#pragma once
#include "foundation/voxels/reader/IReader.h"
#include "foundation/voxels/readers/shared/ReaderExpectations.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// The fixtures of one writer script: each image "<name><extension>" with the voxels
// it holds beside it in "<name>.raw".
class FixtureImages
{
public:
    FixtureImages(std::string script, std::string extension)
        : m_script(std::move(script)), m_extension(std::move(extension))
    {
    }

    const std::filesystem::path& Folder() const { return WrittenFixtures(m_script); }
    std::string Image(const std::string& name) const
    {
        return (Folder() / (name + m_extension)).string();
    }
    std::string Expected(const std::string& name) const
    {
        return ReadBytes(Folder() / (name + ".raw"));
    }

private:
    std::string m_script;
    std::string m_extension;
};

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

// A box inside the stack that is not whole planes is refused with a logged error saying
// that `kind` ("tiff", "png", ...) reads whole planes only; a box or frame outside the
// stack with an error of the read. Hosts ask such boxes: none of them shows a dialog.
inline void ExpectOnlyWholePlanes(IReader& reader, const char* kind)
{
    const glm::ivec3 s = reader.GetSize();
    ASSERT_GT(s.z, 0);
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    const struct
    {
        glm::ivec3 offset, size;
        int frame;
    } inside[] = {
        {{0, 0, 0}, {s.x - 1, s.y, 1}, 0}, // part of a plane
        {{1, 0, 0}, {s.x - 1, s.y, 1}, 0}, // shifted part
    };
    for (const auto& r : inside)
    {
        log.Clear();
        EXPECT_FALSE(reader.ReadBlock(r.offset, r.size, r.frame).Valid());
        EXPECT_TRUE(
            log.Contains(std::string("E: Reading arbitrary block from ") + kind + " not supported"))
            << log.Text();
    }

    const struct
    {
        glm::ivec3 offset, size;
        int frame;
    } outside[] = {
        {{1, 0, 0}, {s.x, s.y, 1}, 0},                      // shifted out
        {{0, 0, s.z - 1}, {s.x, s.y, 2}, 0},                // past the last plane
        {{0, 0, s.z}, {s.x, s.y, 1}, 0},                    // past the last plane
        {{0, 0, -1}, {s.x, s.y, 1}, 0},                     // no plane
        {{0, 0, 0}, {s.x, s.y, 0}, 0},                      // no plane
        {{0, 0, 0}, {1 << 30, 1 << 30, 1 << 30}, 0},        // huge
        {{0, 0, 0}, {s.x, s.y, 1}, reader.GetFrameCount()}, // no such frame
        {{0, 0, 0}, {s.x, s.y, 1}, -1},
    };
    for (const auto& r : outside)
    {
        log.Clear();
        EXPECT_FALSE(reader.ReadBlock(r.offset, r.size, r.frame).Valid());
        EXPECT_TRUE(log.Contains(" refused")) << log.Text();
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
    EXPECT_TRUE(boxes.Shown().empty());
}

// Eight threads read the stack's planes through one reader at once, `rounds` planes
// each, against `raw` (the planes of frame 0, one after another).
inline void ExpectPlanesReadInParallel(IReader& reader, const std::string& raw, int rounds)
{
    const glm::ivec3 size = reader.GetSize();
    ASSERT_GT(size.z, 0);
    const size_t planeBytes = raw.size() / size_t(size.z);
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < rounds; ++round)
                {
                    const int z = (t + round) % size.z;
                    if (PlaneBytes(ReadPlane(reader, z), 0) !=
                        raw.substr(size_t(z) * planeBytes, planeBytes))
                    {
                        ++wrong[size_t(t)];
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

// Each file of `bad`, opened by `open(reader, name)` into a reader that held the good
// file `good` (of size `goodSize`), is refused with "Failed to open <KIND> file" in the
// log and leaves an empty volume: nothing of the earlier file stays.
template <class Reader, class Open>
void ExpectBadFilesRefused(Open open, const std::string& good, glm::ivec3 goodSize,
                           std::initializer_list<const char*> bad, const std::string& kind,
                           glm::ivec3 box)
{
    for (const char* name : bad)
    {
        SCOPED_TRACE(name);
        VeTest::LogCapture log;
        Reader reader;
        open(reader, good);
        ASSERT_EQ(reader.GetSize(), goodSize); // opened again: nothing stale stays
        open(reader, name);
        EXPECT_TRUE(log.Contains("Failed to open " + kind + " file")) << log.Text();
        ReaderTest::ExpectEmptyVolume(reader, box);
        EXPECT_TRUE(reader.GetChannelNames().empty());
    }
}
} // namespace PlaneTest
