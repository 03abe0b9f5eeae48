#include "FuzzSupport.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/reader/IReader.h"
#include "logging/Print.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace Fuzz
{
namespace
{
struct ProcessFolderOwner
{
    ProcessFolderOwner()
    {
        std::filesystem::path base;
        if (const char* chosen = std::getenv("VE_FUZZ_TMPDIR"); chosen && *chosen)
            base = chosen;
        else if (std::filesystem::is_directory("/dev/shm"))
            base = "/dev/shm";
        else
            base = std::filesystem::temp_directory_path();
        path = base / ("ve-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~ProcessFolderOwner()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::filesystem::path path;
};

void WriteBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The engine's log and its message boxes (assertions the input trips included) are
// dropped while fuzzing: they would cost more than the parsing. VE_FUZZ_LOG=1 sends
// the log to standard error and leaves the boxes to their default, which prints them,
// to see what a target does with an input.
struct QuietUnlessAsked
{
    QuietUnlessAsked()
    {
        if (const char* wanted = std::getenv("VE_FUZZ_LOG"); wanted && *wanted == '1')
        {
            LoggingFunc = [](const char* format, va_list args)
            { std::vfprintf(stderr, format, args); };
            return;
        }
        Platform::SetMessageBoxHandler([](const Platform::MessageBoxRequest& request)
                                       { return Platform::DefaultMessageBoxAnswer(request.type); });
    }
} g_quietUnlessAsked;
} // namespace

const std::filesystem::path& ProcessFolder()
{
    static ProcessFolderOwner owner;
    return owner.path;
}

std::filesystem::path SourceRoot()
{
    return VE_FUZZ_SOURCE_ROOT;
}

std::string SourceFile(const std::string& relative)
{
    std::ifstream in(SourceRoot() / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempFile::TempFile(const uint8_t* data, size_t size, const std::string& name)
    : TempFile(std::string_view(reinterpret_cast<const char*>(data), size), name)
{
}

TempFile::TempFile(std::string_view bytes, const std::string& name)
    : m_path((ProcessFolder() / name).string())
{
    WriteBytes(m_path, bytes);
}

TempFile::~TempFile()
{
    ::unlink(m_path.c_str());
}

TempFiles::TempFiles(const uint8_t* data, size_t size, size_t maxFiles, const std::string& stem,
                     const std::string& extension)
{
    const std::vector<std::string_view> parts = Split(data, size, maxFiles);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        m_files.push_back(
            std::make_unique<TempFile>(parts[i], stem + std::to_string(i) + extension));
        m_paths.push_back(m_files.back()->Path());
    }
}

TempFolder::TempFolder(const std::string& name) : m_path(ProcessFolder() / name)
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

void TempFolder::Write(const std::filesystem::path& relative, std::string_view bytes) const
{
    const std::filesystem::path path = m_path / relative;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    WriteBytes(path, bytes);
}

std::vector<std::string_view> Split(const uint8_t* data, size_t size, size_t maxParts,
                                    std::string_view separator)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < maxParts)
    {
        const size_t at = rest.find(separator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + separator.size());
    }
    parts.push_back(rest);
    return parts;
}

void ReadVolumeSample(IReader& reader, bool readsRowsAlone, uint64_t maxPlaneBytes)
{
    const glm::ivec3 size = reader.GetSize();
    const int frames = reader.GetFrameCount();
    reader.GetVoxelDimensions();
    reader.GetVoxelUnit();
    reader.GetChannelNames();
    reader.GetNIfTIAffine();
    reader.GetDCMBiasAndScale();
    reader.GetWindowString();
    reader.GetContrastString();
    reader.GetVolumeInfo();
    reader.GetDefaultOpticalModel();
    const Raster::DataType type =
        ProjectIO::DataTypeAndChannelToRasterType(reader.GetDataType(), reader.GetChannelsCount());
    const uint64_t voxelBytes = Raster::GetBytesPerVoxel(type);
    if (size.x <= 0 || size.y <= 0 || size.z <= 0 || frames <= 0 || voxelBytes == 0)
        return;

    const uint64_t rowBytes = voxelBytes * ((uint64_t(size.x) + 3) / 4 * 4);
    const uint64_t planeBytes = rowBytes * uint64_t(size.y);
    const bool anyBox = reader.HasSupportOfArbitraryReads();
    // The first and the last frame and plane, each once.
    const std::vector<int> frameList =
        frames > 1 ? std::vector<int>{0, frames - 1} : std::vector<int>{0};
    const std::vector<int> planeList =
        size.z > 1 ? std::vector<int>{0, size.z - 1} : std::vector<int>{0};
    for (const int frame : frameList)
    {
        for (const int z : planeList)
        {
            if (planeBytes <= maxPlaneBytes)
            {
                reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), frame);
            }
            else if (anyBox)
            {
                const glm::ivec3 box = glm::min(size, glm::ivec3(16, 16, 1));
                reader.ReadBlock(glm::ivec3(0, 0, z), box, frame);
                reader.ReadBlock(glm::ivec3(size.x - box.x, size.y - box.y, z), box, frame);
            }
            // Readers that cannot fetch part of a plane read all of it for two rows.
            if (size.y >= 2 && rowBytes * 2 <= maxPlaneBytes &&
                (anyBox || readsRowsAlone || planeBytes <= maxPlaneBytes))
            {
                const int y0 = size.y / 2 - 1;
                Raster rows = Raster::ConstructEmpty(type, glm::ivec3(size.x, 2, 1));
                reader.ReadPlaneRows(z, y0, y0 + 2, frame, rows);
            }
        }
    }
    const int levels = reader.GetResolutionLayersCount();
    if (levels > 1 && anyBox)
    {
        const glm::ivec3 box = glm::min(size, glm::ivec3(8, 8, 2));
        reader.ReadBlock(glm::ivec3(0), box, 0, levels - 1);
    }
}
} // namespace Fuzz
