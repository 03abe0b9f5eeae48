#include "foundation/voxels/conversion/LiveProjectBuilder.h"

#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/imageprocessing/filters/FilterFactories.h"
#include "foundation/voxels/octree/OctreeLayout.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/tiff/TIFFReader.h"
#include "logging/Print.h"
#include "platform/FileStatus.h"
#include "projectfileio/DBHelpers.h"
#include "projectfileio/LiveProjectAccess.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace
{
float SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

struct LiveProjectBuilder::State
{
    ProjectIO::Project project;
    // Guarded by driverMutex: a completion on the main thread may outlive the builder.
    std::mutex driverMutex;
    OctreeDriver* octreeDriver = nullptr;
    // The watched folder; empty when folder mode is off.
    fs::path liveDirectory;
    int32_t filesPerImage = 0;
    // Time points and frames queued or converting.
    std::atomic<int> busy{0};
    std::atomic<bool> needsHeader{false};
    std::atomic<int32_t> droppedFrames{0};
    std::atomic<float> lastFrameSeconds{-1.0f};
    // Files of time points that could not be used: left out of later listings.
    std::mutex ignoredMutex;
    std::set<std::string> ignored;
    bool reportedNoGrouping = false;
    bool reportedNotWritable = false;

    State() = default;
    State(const State& other)
        : project(other.project), octreeDriver(other.octreeDriver),
          liveDirectory(other.liveDirectory), filesPerImage(other.filesPerImage),
          needsHeader(other.needsHeader.load()), droppedFrames(other.droppedFrames.load()),
          lastFrameSeconds(other.lastFrameSeconds.load()), ignored(other.IgnoredCopy()),
          reportedNoGrouping(other.reportedNoGrouping),
          reportedNotWritable(other.reportedNotWritable)
    {
    }

    std::set<std::string> IgnoredCopy() const
    {
        std::lock_guard lock(const_cast<std::mutex&>(ignoredMutex));
        return ignored;
    }

    bool IsIgnored(const std::string& name)
    {
        std::lock_guard lock(ignoredMutex);
        return ignored.count(name) != 0;
    }

    void Ignore(const std::vector<std::string>& paths)
    {
        std::lock_guard lock(ignoredMutex);
        for (const std::string& path : paths)
        {
            ignored.insert(fs::path(path).filename().string());
        }
    }
};

namespace
{
bool IsTiffName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
    {
        return false;
    }
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".tiff" || extension == ".tif";
}

std::string JoinNames(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& path : paths)
    {
        text += (text.empty() ? "" : ", ") + path;
    }
    return text;
}

// The file is complete: no process writes it any more, and it can be renamed onto
// itself (where that is refused, the instrument still holds it).
bool IsReady(const fs::path& path)
{
    return !Platform::IsFileOpenForWriting(path) && std::rename(path.c_str(), path.c_str()) == 0;
}

// Raster bytes of voxel (x, y, z) of a raster of `size` with `bytesPerVoxel`.
uint64_t VoxelOffset(const glm::ivec3& size, uint64_t bytesPerVoxel, int x, int y, int z)
{
    const uint64_t row = (uint64_t(size.x) * bytesPerVoxel + 3) & ~uint64_t(3);
    return (uint64_t(z) * uint64_t(size.y) + uint64_t(y)) * row + uint64_t(x) * bytesPerVoxel;
}
} // namespace

LiveProjectBuilder::LiveProjectBuilder(ProjectIO::Project project, OctreeDriver* octreeDriver)
    : m_state(std::make_shared<State>())
{
    State& s = *m_state;
    s.project = std::move(project);
    s.octreeDriver = octreeDriver;
    const ProjectIO::DBAccessor db = s.project.GetDBAccessor();
    const std::string folder = db.GetValue<std::string>("liveDirectory", "");
    if (!folder.empty())
    {
        s.liveDirectory = fs::path(folder);
    }
    std::string raw;
    if (db.GetRaw("liveFilesPerImage", raw) && raw.size() >= sizeof(int32_t))
    {
        std::memcpy(&s.filesPerImage, raw.data(), sizeof(int32_t));
    }
    ProjectIO::LiveProjectAccess access(s.project);
    if (access.IsWritable() && access.GetHeader().blockSize == glm::ivec3(0))
    {
        s.needsHeader = true;
        OverwriteProjectHeader();
    }
}

LiveProjectBuilder::LiveProjectBuilder(const LiveProjectBuilder& other)
    : m_state(std::make_shared<State>(*other.m_state))
{
}

LiveProjectBuilder& LiveProjectBuilder::operator=(const LiveProjectBuilder& other)
{
    if (this != &other)
    {
        auto state = std::make_shared<State>(*other.m_state);
        {
            std::lock_guard lock(m_state->driverMutex);
            m_state->octreeDriver = nullptr;
        }
        m_state = std::move(state);
    }
    return *this;
}

LiveProjectBuilder::LiveProjectBuilder(LiveProjectBuilder&& other) noexcept
    : m_state(std::move(other.m_state))
{
}

LiveProjectBuilder& LiveProjectBuilder::operator=(LiveProjectBuilder&& other) noexcept
{
    if (this != &other)
    {
        if (m_state)
        {
            std::lock_guard lock(m_state->driverMutex);
            m_state->octreeDriver = nullptr;
        }
        m_state = std::move(other.m_state);
    }
    return *this;
}

LiveProjectBuilder::~LiveProjectBuilder()
{
    if (m_state)
    {
        std::lock_guard lock(m_state->driverMutex);
        m_state->octreeDriver = nullptr;
    }
}

int32_t LiveProjectBuilder::GetDroppedFramesCount() const
{
    return m_state->droppedFrames.load();
}

float LiveProjectBuilder::GetLastFrameSeconds() const
{
    return m_state->lastFrameSeconds.load();
}

bool LiveProjectBuilder::IsBusy() const
{
    return m_state->busy.load() > 0;
}

void LiveProjectBuilder::Update()
{
    State& s = *m_state;
    if (s.busy.load() > 0 || s.liveDirectory.empty())
    {
        return;
    }
    const int p = s.filesPerImage;
    if (p < 1)
    {
        if (!s.reportedNoGrouping)
        {
            s.reportedNoGrouping = true;
            VE_LOG_WARNING("The live folder %s is not watched: \"liveFilesPerImage\" is %d.",
                           s.liveDirectory.c_str(), p);
        }
        return;
    }
    if (!ProjectIO::LiveProjectAccess(s.project).IsWritable())
    {
        if (!s.reportedNotWritable)
        {
            s.reportedNotWritable = true;
            VE_LOG_WARNING("The live folder %s is not watched: %s cannot be written.",
                           s.liveDirectory.c_str(), s.project.GetPathToVegFile().c_str());
        }
        return;
    }
    std::vector<std::string> listed;
    Qe::FileSystem::GetFileList((s.liveDirectory / "*").string(), listed, true);
    std::vector<std::string> names;
    for (std::string& name : listed)
    {
        if (IsTiffName(name) && !s.IsIgnored(name))
        {
            names.push_back(std::move(name));
        }
    }
    const int n = int(names.size());
    const int f = s.project.GetFrameCount();
    const int last = n - n % p - p;
    for (int t = p * f; t < n; t += p)
    {
        if (0 < t && t < last)
        {
            AddDummyTimepoint(t / p);
            continue;
        }
        if (t + p <= n)
        {
            std::vector<std::string> group;
            for (int i = t; i < t + p; ++i)
            {
                const fs::path path = s.liveDirectory / names[size_t(i)];
                if (!IsReady(path))
                {
                    return; // taken again once the instrument has let go of it
                }
                group.push_back(path.string());
            }
            AddTimepoint(group);
            return;
        }
    }
}

void LiveProjectBuilder::AddTimepoint(const std::vector<std::string>& paths)
{
    ++m_state->busy;
    TaskManager::GetInstance().AddPriorityTask(TaskManager::Task(
        [state = m_state, paths]
        {
            std::string failure;
            try
            {
                // Timed here: a driver that was not started as a conversion has no start time.
                const auto started = std::chrono::steady_clock::now();
                std::vector<DataProvider> providers;
                for (const std::string& path : paths)
                {
                    auto reader = std::make_shared<TIFFReader>();
                    reader->OpenFile(path);
                    DataProvider provider(reader);
                    const glm::ivec3 size = provider.GetSize();
                    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
                    {
                        throw std::runtime_error(path + " is not a readable TIFF file");
                    }
                    providers.push_back(std::move(provider));
                }
                DataProvider input = providers.front();
                switch (providers.size())
                {
                case 2:
                    input = Combine2(providers[0], providers[1]);
                    break;
                case 3:
                    input = Combine3(providers[0], providers[1], providers[2]);
                    break;
                case 4:
                    input = Combine4(providers[0], providers[1], providers[2], providers[3]);
                    break;
                default:
                    break;
                }
                if (!input.Valid())
                {
                    throw std::runtime_error("its files cannot be combined into one image");
                }
                ProjectIO::LiveProjectAccess access(state->project);
                ProjectIO::ProjectHeader header = access.GetHeader();
                if (state->needsHeader.load())
                {
                    // The block size and pyramid height a conversion would choose.
                    const OctreeLayout layout = OctreeLayout::FromImageSize(input.GetSize());
                    header.blockSize = layout.GetBlockSize();
                    header.pyramidHeight = layout.GetPyramidHeight();
                    header.channels = input.GetChannelsCount();
                    header.dataType = input.GetDataType();
                    access.OverwriteProjectHeader(header);
                    state->needsHeader = false;
                }
                else if (input.GetDataType() != header.dataType ||
                         input.GetChannelsCount() != header.channels)
                {
                    throw std::runtime_error(
                        "its type (" + ProjectIO::GetDataTypeAsString(input.GetDataType()) + ", " +
                        std::to_string(int(input.GetChannelsCount())) +
                        " channels) is not the project's (" +
                        ProjectIO::GetDataTypeAsString(header.dataType) + ", " +
                        std::to_string(int(header.channels)) + " channels)");
                }
                ConversionDriver driver(false);
                driver.SetInput(input);
                driver.SetOutput(state->project);
                driver.AddTimepoint();
                if (driver.HasFailed())
                {
                    throw std::runtime_error("its conversion failed");
                }
                state->lastFrameSeconds = SecondsSince(started);
            }
            catch (const std::exception& e)
            {
                failure = e.what();
            }
            if (!failure.empty())
            {
                VE_LOG_ERROR("The live time point of %s is left out: %s.", JoinNames(paths).c_str(),
                             failure.c_str());
                state->Ignore(paths);
            }
            --state->busy;
        }));
}

void LiveProjectBuilder::AddDummyTimepoint(int32_t t)
{
    if (ProjectIO::LiveProjectAccess(m_state->project).RepeatPreviousTimepoint(t))
    {
        ++m_state->droppedFrames;
    }
}

void LiveProjectBuilder::OverwriteProjectHeader()
{
    ProjectIO::LiveProjectAccess access(m_state->project);
    ProjectIO::ProjectHeader header = access.GetHeader();
    if (m_state->needsHeader.load())
    {
        header.frameCount = 0;
    }
    access.OverwriteProjectHeader(header);
}

void LiveProjectBuilder::AddDataFrame(const DataFrame& frame, bool* consumed)
{
    QueueFrame(frame, consumed, nullptr);
}

bool LiveProjectBuilder::AddDataFrameCopy(const DataFrame& frame, uint64_t byteCount)
{
    const ProjectIO::ProjectHeader header =
        ProjectIO::LiveProjectAccess(m_state->project).GetHeader();
    const int channels = int(header.channels);
    const char* refusal = nullptr;
    if (header.blockSize == glm::ivec3(0) || channels < 1 || channels > 4)
    {
        refusal = "the project holds no converted data yet";
    }
    else if (frame.data == nullptr || glm::any(glm::lessThanEqual(frame.dataSize, glm::ivec3(0))))
    {
        refusal = "the frame holds no voxels";
    }
    if (refusal != nullptr)
    {
        VE_LOG_ERROR("The pushed frame of time point %d is refused: %s.", frame.timepointIndex,
                     refusal);
        return false;
    }
    const Raster::DataType type =
        ProjectIO::DataTypeAndChannelToRasterType(header.dataType, header.channels);
    const uint64_t row = uint64_t(frame.dataSize.x) * frame.channels.size() *
                         (Raster::GetBytesPerVoxel(type) / uint64_t(channels));
    const uint64_t rows = uint64_t(frame.dataSize.y) * uint64_t(frame.dataSize.z);
    uint64_t needed = 0;
    if (__builtin_mul_overflow(row, rows, &needed) || needed > (uint64_t(1) << 40))
    {
        VE_LOG_ERROR("The pushed frame of time point %d is refused: %d x %d x %d voxels are more "
                     "than a frame holds.",
                     frame.timepointIndex, frame.dataSize.x, frame.dataSize.y, frame.dataSize.z);
        return false;
    }
    if (byteCount < needed)
    {
        VE_LOG_ERROR("The pushed frame of time point %d is refused: its %d x %d x %d voxels of %d "
                     "channel(s) take %llu bytes, but %llu were given.",
                     frame.timepointIndex, frame.dataSize.x, frame.dataSize.y, frame.dataSize.z,
                     int(frame.channels.size()), static_cast<unsigned long long>(needed),
                     static_cast<unsigned long long>(byteCount));
        return false;
    }
    // With every channel listed AddDataFrame reads the raster's own layout, whose rows are
    // padded to four bytes.
    const bool padded = int(frame.channels.size()) == channels;
    const uint64_t stride = padded ? (row + 3) & ~uint64_t(3) : row;
    auto owned = std::make_shared<std::vector<uint8_t>>(stride * rows);
    for (uint64_t r = 0; r < rows; ++r)
    {
        std::memcpy(owned->data() + r * stride, frame.data + r * row, row);
    }
    DataFrame copy = frame;
    copy.data = owned->data();
    QueueFrame(copy, nullptr, std::move(owned));
    return true;
}

void LiveProjectBuilder::QueueFrame(const DataFrame& frame, bool* consumed,
                                    std::shared_ptr<const std::vector<uint8_t>> owned)
{
    ++m_state->busy;
    if (consumed != nullptr)
    {
        *consumed = false;
    }
    TaskManager::GetInstance().AddPriorityTask(TaskManager::Task(
        [state = m_state, frame, consumed,
         owned = std::move(owned)](TaskManager::Task::Completion& completion)
        {
            const auto consume = [consumed]
            {
                if (consumed != nullptr)
                {
                    *consumed = true;
                }
            };
            std::string failure;
            try
            {
                // Timed here: a driver that was not started as a conversion has no start time.
                const auto started = std::chrono::steady_clock::now();
                const ProjectIO::ProjectHeader header =
                    ProjectIO::LiveProjectAccess(state->project).GetHeader();
                const int channels = int(header.channels);
                if (header.blockSize == glm::ivec3(0) || channels < 1 || channels > 4)
                {
                    throw std::runtime_error("the project holds no converted data yet");
                }
                if (frame.data == nullptr ||
                    glm::any(glm::lessThanEqual(frame.dataSize, glm::ivec3(0))))
                {
                    throw std::runtime_error("the frame holds no voxels");
                }
                const Raster::DataType type =
                    ProjectIO::DataTypeAndChannelToRasterType(header.dataType, header.channels);
                Raster raster = Raster::ConstructEmpty(type, frame.dataSize);
                if (!raster.Valid())
                {
                    throw std::runtime_error("no buffer of its size can be made");
                }
                std::memset(raster.GetData(), 0, raster.GetDataSize());
                if (int(frame.channels.size()) == channels)
                {
                    std::memcpy(raster.GetData(), frame.data, raster.GetDataSize());
                }
                else
                {
                    const uint64_t b = raster.GetBytesPerVoxel();
                    const uint64_t d = b / uint64_t(channels);
                    const uint64_t n = frame.channels.size();
                    if (d == 1 || d == 2 || d == 4)
                    {
                        uint8_t* out = raster.GetData();
                        const glm::ivec3 size = frame.dataSize;
                        uint64_t v = 0;
                        for (int z = 0; z < size.z; ++z)
                        {
                            for (int y = 0; y < size.y; ++y)
                            {
                                for (int x = 0; x < size.x; ++x, ++v)
                                {
                                    const uint64_t to = VoxelOffset(size, b, x, y, z);
                                    for (uint64_t i = 0; i < n; ++i)
                                    {
                                        const int k = frame.channels[i];
                                        if (k >= 0 && k < channels)
                                        {
                                            std::memcpy(out + to + uint64_t(k) * d,
                                                        frame.data + (v * n + i) * d, d);
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                consume();
                ConversionDriver driver(false);
                driver.SetOutput(state->project);
                driver.AddImageFragment(raster, frame.transformation, frame.timepointIndex);
                if (driver.HasFailed())
                {
                    throw std::runtime_error("its conversion failed");
                }
                state->lastFrameSeconds = SecondsSince(started);
            }
            catch (const std::exception& e)
            {
                failure = e.what();
            }
            consume();
            if (!failure.empty())
            {
                VE_LOG_ERROR("The pushed frame of time point %d is left out: %s.",
                             frame.timepointIndex, failure.c_str());
            }
            --state->busy;
            // The renderer drops its blocks so that the new voxels show.
            completion = [state]
            {
                std::lock_guard lock(state->driverMutex);
                if (state->octreeDriver != nullptr)
                {
                    state->octreeDriver->ClearCache();
                }
            };
        }));
}
