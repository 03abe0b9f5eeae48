#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/Project.h"
#include "projectfileio/ProjectIO.h"
#include "projectfileio/detail/ProjectImplStandard.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ProjectIO
{
// The tests' way to the back end a handle shares.
struct ProjectTestAccess
{
    static const std::shared_ptr<ProjectImpl>& Implementation(const Project& project)
    {
        return project.m_impl;
    }
};
} // namespace ProjectIO

namespace ProjectTest
{
// Runs `work` in a child process and kills it (SIGKILL) once `path` holds more than
// `bytes` bytes, or after two seconds. The child never ends on its own.
inline void KillWhileWriting(const std::function<void()>& work, const std::filesystem::path& path,
                             uint64_t bytes)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        work();
        for (;;)
        {
            ::pause();
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;)
    {
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(path, error);
        if (std::chrono::steady_clock::now() > deadline || (!error && size > bytes))
        {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
}

// Runs `check` in a child process where `folder` cannot be written (a read-only bind mount
// of a private mount namespace for root, the folder's permissions otherwise). False when
// this machine offers neither.
inline bool InReadOnlyFolder(const std::filesystem::path& folder,
                             const std::function<bool()>& check)
{
    const pid_t child = fork();
    if (child == 0)
    {
        bool readOnly = false;
        if (geteuid() == 0)
        {
            readOnly = unshare(CLONE_NEWNS) == 0 &&
                       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                       mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                             nullptr) == 0;
        }
        else
        {
            readOnly = chmod(folder.c_str(), 0555) == 0;
        }
        if (!readOnly || access(folder.c_str(), W_OK) == 0)
        {
            _exit(77);
        }
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(folder.c_str(), 0755);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    {
        return false;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return true;
}

// A block whose voxels depend on (frame, path, seed): compressible rows of a ramp,
// or, with noise, bytes that LZ4 cannot shrink.
inline Raster MakeBlock(Raster::DataType type, const glm::ivec3& size, int frame, int path,
                        bool noise = false, uint32_t seed = 1)
{
    Raster r = Raster::ConstructEmpty(type, size);
    uint8_t* data = r.GetData();
    uint32_t state = seed * 2654435761u + uint32_t(frame) * 40503u + uint32_t(path) * 97u + 1u;
    for (uint64_t i = 0; i < r.GetDataSize(); ++i)
    {
        if (noise)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            data[i] = uint8_t(state);
        }
        else
        {
            data[i] = uint8_t((i / 7 + uint64_t(path) * 3 + uint64_t(frame) * 11 + seed) & 0xFF);
        }
    }
    return r;
}

inline bool SameVoxels(const Raster& a, const Raster& b)
{
    return a.Valid() && b.Valid() && a.GetDataType() == b.GetDataType() &&
           a.GetSize() == b.GetSize() && a.GetDataSize() == b.GetDataSize() &&
           std::memcmp(a.GetData(), b.GetData(), a.GetDataSize()) == 0;
}

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

template <typename T> T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

inline ProjectIO::ProjectImplStandard* Standard(const ProjectIO::Project& project)
{
    return dynamic_cast<ProjectIO::ProjectImplStandard*>(
        ProjectIO::ProjectTestAccess::Implementation(project).get());
}

// Converts `frames` frames of a tree of `height` into a new project: every block of
// every frame, leaves first and the root last.
inline ProjectIO::Project Convert(const std::filesystem::path& folder, const std::string& name,
                                  Raster::DataType type, const glm::ivec3& blockSize, int frames,
                                  int height, bool noise = false, bool finish = true)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CREATED);
    ProjectIO::DataType dataType;
    ProjectIO::Channels channels;
    const int t = int(type);
    if (t <= 11)
    {
        dataType = ProjectIO::DataType(t % 3);
        channels = ProjectIO::Channels(t / 3 + 1);
    }
    else if (t <= 15)
    {
        dataType = ProjectIO::FLOAT;
        channels = ProjectIO::Channels(t - 11);
    }
    else
    {
        dataType = ProjectIO::HALF_FLOAT;
        channels = ProjectIO::Channels(t - 15);
    }
    project.Init(dataType, channels, blockSize, frames, height);
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CONVERTING);
    const int perFrame = int((std::pow(8.0, height + 1) - 1) / 7);
    for (int f = 0; f < frames; ++f)
    {
        for (int p = perFrame - 1; p >= 0; --p)
        {
            EXPECT_TRUE(project.AddBlock(MakeBlock(type, blockSize, f, p, noise), f, p,
                                         MemoryReservation(), false));
        }
    }
    project.Wait();
    if (finish)
    {
        project.FinilizeConversion();
        EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
    }
    return project;
}
} // namespace ProjectTest
