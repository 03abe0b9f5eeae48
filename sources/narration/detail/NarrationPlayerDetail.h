#pragma once
// What the player's source files share: the checked walk over a record stream and the
// names of side files.
#include "datalibraries/presentation/PresentationWriters.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace NarrationDetail
{
// Seconds of a frame above which it counts as a hitch that does not advance the clock.
constexpr float k_maxFrameSeconds = 0.5f;
constexpr float k_fadeSeconds = 2.0f;
constexpr float k_thirdPersonDistance = 0.05f;
constexpr int k_thumbnailWidth = 160;
constexpr int k_thumbnailHeight = 90;
constexpr size_t k_packetLimit = 1400;
constexpr size_t k_packetPrefix = 34;
constexpr double k_subtitlesEnd = 2147483648.0;

inline size_t BytesLeft(const Qe::FileHandle& stream)
{
    const size_t size = stream.GetSize();
    const size_t position = stream.Tell();
    return position < size ? size - position : 0;
}

// Reads a record's size after its time stamp: false unless 0 <= size <= the bytes left.
inline bool ReadRecordSize(const Qe::FileHandle& stream, int32_t& size)
{
    if (BytesLeft(stream) < 4 || !stream.ReadInt(size))
        return false;
    return size >= 0 && size_t(size) <= BytesLeft(stream);
}

inline bool ReadTimeStamp(const Qe::FileHandle& stream, double& time)
{
    return BytesLeft(stream) >= 8 && stream.ReadDouble(time);
}

// A narration name as a file name: separators, "..", drive colons and control characters
// become "_".
inline std::string SafeFileName(const std::string& name)
{
    return PresentationWriters::SafeFileName(name);
}
// The whole of a file on disk as an in-memory file; invalid when it cannot be read.
inline Qe::FileHandle LoadIntoMemory(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Qe::FileHandle();
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(bytes.size()), "");
    file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

// Writes a file's bytes to path (its folder made); false when that fails. The file's
// position is left at its start.
inline bool WriteToDisk(const Qe::FileHandle& file, const std::filesystem::path& path)
{
    std::vector<char> bytes(file.Valid() ? file.GetSize() : 0);
    if (!bytes.empty())
    {
        file.Seek(0);
        file.Read(bytes.data(), bytes.size());
        file.Seek(0);
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}
} // namespace NarrationDetail
