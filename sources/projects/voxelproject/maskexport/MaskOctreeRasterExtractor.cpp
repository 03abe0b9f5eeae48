#include "projects/voxelproject/maskexport/MaskOctreeRasterExtractor.h"

#include "capture/saveimage/SaveImage.h"
#include "foundation/voxels/projectblocks/ProjectBlocks.h"
#include "logging/Print.h"
#include "projectfileio/MaskOctreeReader.h"
#include "projects/voxelproject/maskexport/MaskExportServices.h"
#include "projects/voxelproject/maskexport/detail/MaskFileCheck.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <system_error>

struct MaskOctreeRasterExtractor::ExportJob
{
    ProjectIO::Project project;
    glm::ivec3 size{0};
    bool exportMask = false;
    glm::vec3 offset{0.0f};
    std::filesystem::path maskFolder;
    std::filesystem::path imageFolder;
    std::string fileStem;
    bool both = false;
    bool exportImage = false;
    std::vector<unsigned> channels;
    bool allChannels = false;
};

namespace
{
// The project's name becomes part of every file name; a separator in it would lead the
// file out of the chosen folder.
std::string SafeFileStem(std::string name)
{
    for (char& c : name)
    {
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    }
    return name;
}

std::filesystem::path PlaneFile(const std::filesystem::path& folder, const std::string& stem,
                                const char* channelTag, int plane)
{
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "_%s_Z-%05d.tiff", channelTag, plane);
    return folder / (stem + suffix);
}

bool MakeFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    std::filesystem::create_directories(folder, error);
    if (error)
    {
        VE_LOG_ERROR("Could not create the export folder %s: %s", folder.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

bool InitReader(ProjectIO::MaskOctreeReader& reader, const ProjectIO::Project& project)
{
    const std::filesystem::path path = project.GetPathToVekFile();
    const std::string mismatch = MaskExport::MaskFileMismatch(
        path, project.GetBlockSize(), project.GetFrameCount(), project.GetPyramidHeight());
    if (!mismatch.empty())
    {
        VE_LOG_ERROR("The mask file %s cannot be read: %s", path.c_str(), mismatch.c_str());
        return false;
    }
    return reader.Init(project, project.GetDataType(), project.GetChannelCount(),
                       project.GetBlockSize(), project.GetFrameCount(), project.GetPyramidHeight());
}
} // namespace

MaskOctreeRasterExtractor::MaskOctreeRasterExtractor(MaskExportServices* core) : m_core(core) {}

MaskOctreeRasterExtractor::~MaskOctreeRasterExtractor()
{
    std::unique_lock lock(m_jobMutex);
    if (m_runningJobs > 0)
    {
        m_shouldCancel = true;
        m_jobDone.wait(lock, [this] { return m_runningJobs == 0; });
    }
}

bool MaskOctreeRasterExtractor::TryBeginJob(const char* what)
{
    std::lock_guard lock(m_jobMutex);
    if (m_runningJobs > 0)
    {
        VE_LOG_ERROR("The %s is not started: an export or copy of this extractor is still "
                     "running",
                     what);
        return false;
    }
    ++m_runningJobs;
    return true;
}

void MaskOctreeRasterExtractor::EndJob()
{
    std::lock_guard lock(m_jobMutex);
    --m_runningJobs;
    m_jobThread = std::thread::id();
    m_jobDone.notify_all();
}

void MaskOctreeRasterExtractor::QueueJob(std::function<void()> work)
{
    // Ends the job once: after its work, or when the pool drops the task unrun (a pool
    // stopped at shut-down), so that the destructor never waits for a job that cannot come.
    struct Token
    {
        MaskOctreeRasterExtractor* owner;
        std::atomic<bool> ended{false};
        void End()
        {
            if (!ended.exchange(true))
                owner->EndJob();
        }
        ~Token() { End(); }
    };
    auto token = std::make_shared<Token>();
    token->owner = this;
    TaskManager::GetInstance().AddPriorityTask(
        [this, token, work = std::move(work)]
        {
            {
                std::lock_guard lock(m_jobMutex);
                m_jobThread = std::this_thread::get_id();
            }
            work();
            token->End();
        });
}

void MaskOctreeRasterExtractor::PostOpenProgress(const std::string& title)
{
    // The front operations run on the thread that owns the room.
    if (m_core && m_core->GetRoom())
        m_core->GetRoom()->OpenProgressBar(title);
}

void MaskOctreeRasterExtractor::PostProgress(float fraction)
{
    if (!m_core)
        return;
    MaskExportServices* core = m_core;
    TaskManager::GetInstance().AddMainThreadTask(
        [core, fraction]
        {
            if (RoomManager* room = core->GetRoom())
                room->UpdateProgressBar(fraction);
        });
}

void MaskOctreeRasterExtractor::PostCloseProgress()
{
    if (!m_core)
        return;
    MaskExportServices* core = m_core;
    TaskManager::GetInstance().AddMainThreadTask(
        [core]
        {
            if (RoomManager* room = core->GetRoom())
                room->CloseProgressBar();
        });
}

bool MaskOctreeRasterExtractor::HonourCancel()
{
    if (!m_shouldCancel)
        return false;
    m_shouldCancel = false;
    PostCloseProgress();
    return true;
}

void MaskOctreeRasterExtractor::ExportTiffFile(ProjectIO::Project project, std::string folder,
                                               std::vector<int> channels, bool exportMask,
                                               glm::ivec3 offset, glm::ivec3 size)
{
    if (!TryBeginJob("export"))
        return;
    // Every refusal below gives the reservation back.
    bool queued = false;
    struct Release
    {
        MaskOctreeRasterExtractor& owner;
        const bool& queued;
        ~Release()
        {
            if (!queued)
                owner.EndJob();
        }
    } release{*this, queued};

    const glm::ivec3 dimensions = project.GetUnpaddedImageDimensions() != glm::ivec3(0)
                                      ? project.GetUnpaddedImageDimensions()
                                      : project.GetProjectDimensionsInUnitVoxels();
    if (size == glm::ivec3(0))
    {
        offset = glm::ivec3(0);
        size = dimensions;
    }
    if (glm::any(glm::lessThanEqual(size, glm::ivec3(0))))
    {
        VE_LOG_ERROR("Nothing to export: the box (%d, %d, %d) holds no voxels", size.x, size.y,
                     size.z);
        return;
    }
    if (glm::any(glm::greaterThanEqual(offset, dimensions)) ||
        glm::any(glm::lessThanEqual(offset + size, glm::ivec3(0))))
    {
        VE_LOG_ERROR("Nothing to export: the box from (%d, %d, %d) of size (%d, %d, %d) lies "
                     "outside the volume of (%d, %d, %d) voxels",
                     offset.x, offset.y, offset.z, size.x, size.y, size.z, dimensions.x,
                     dimensions.y, dimensions.z);
        return;
    }
    const int channelCount = int(project.GetChannelCount());
    std::vector<unsigned> chosen;
    for (int channel : channels)
    {
        if (channel < 0 || channel >= channelCount)
        {
            VE_LOG_ERROR("Nothing exported: the project has no channel %d (it has %d)", channel,
                         channelCount);
            return;
        }
        chosen.push_back(unsigned(channel));
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());

    ExportJob job;
    job.project = project;
    job.size = size;
    job.offset = glm::vec3(offset);
    job.exportMask = exportMask;
    job.exportImage = !chosen.empty();
    job.both = job.exportMask && job.exportImage;
    job.allChannels = int(chosen.size()) == channelCount;
    job.channels = std::move(chosen);
    job.fileStem = SafeFileStem(project.GetProjectName());
    job.maskFolder = std::filesystem::path(folder) / "Mask";
    job.imageFolder = std::filesystem::path(folder) / "Image";

    if (job.exportMask)
    {
        auto reader = std::make_unique<ProjectIO::MaskOctreeReader>();
        const std::filesystem::path maskFile = project.GetPathToVekFile();
        const std::string mismatch = MaskExport::MaskFileMismatch(
            maskFile, project.GetBlockSize(), project.GetFrameCount(), project.GetPyramidHeight());
        if (!mismatch.empty())
        {
            VE_LOG_ERROR("Nothing exported: the mask file %s cannot be read: %s", maskFile.c_str(),
                         mismatch.c_str());
            return;
        }
        if (!InitReader(*reader, project))
            VE_LOG_WARNING("The project has no readable mask file; its mask planes are empty");
        m_maskReader = std::move(reader);
        if (!MakeFolder(job.maskFolder))
            return;
    }
    if (job.exportImage && !MakeFolder(job.imageFolder))
        return;
    m_shouldCancel = false;
    queued = true;
    QueueJob([this, job] { RunExport(job); });
    PostOpenProgress(job.exportMask ? "Exporting Image and Mask Data" : "Exporting Image Data");
}

void MaskOctreeRasterExtractor::RunExport(const ExportJob& job)
{
    const int frames = job.project.GetFrameCount();
    const int level = job.project.GetPyramidHeight();
    const int planes = frames > 1 ? frames : job.size.z;
    const glm::vec3 size(job.size);
    // The box of plane k: a whole time point, or one slice of the only one.
    const auto planeBox = [&](int k, int& frame, glm::vec3& offset, glm::vec3& extent)
    {
        frame = frames > 1 ? k : 0;
        offset = frames > 1 ? job.offset : job.offset + glm::vec3(0.0f, 0.0f, float(k));
        extent = frames > 1 ? size : glm::vec3(size.x, size.y, 1.0f);
    };
    // Writes every plane of one folder; false when cancelled. With both folders the
    // bar shows the mask's planes in its first half and the image's in its second.
    const auto writePlanes = [&](const std::filesystem::path& folder, const char* channel,
                                 float progressBase, const auto& write)
    {
        for (int k = 0; k < planes; ++k)
        {
            if (HonourCancel())
            {
                m_maskReader.reset();
                return false;
            }
            int frame = 0;
            glm::vec3 offset, extent;
            planeBox(k, frame, offset, extent);
            write(frame, offset, extent, PlaneFile(folder, job.fileStem, channel, k).string());
            const float x = float(k) / float(planes);
            PostProgress(job.both ? (x + progressBase) * 0.5f : x);
        }
        return true;
    };

    if (job.exportMask)
    {
        std::vector<uint8_t> excluded;
        if (m_stereology)
        {
            excluded.assign(65536 / 8, 0);
            const glm::vec3 faces[3] = {
                {1.0f, size.y, size.z}, {size.x, 1.0f, size.z}, {size.x, size.y, 1.0f}};
            for (int f = 0; f < std::max(frames, 1); ++f)
            {
                for (const glm::vec3& face : faces)
                {
                    const Raster labels = GetCustomBlock(job.project, f, level, job.offset, face);
                    if (!labels.Valid())
                        continue;
                    const glm::ivec3 n = labels.GetSize();
                    for (int z = 0; z < n.z; ++z)
                        for (int y = 0; y < n.y; ++y)
                        {
                            const auto* row = reinterpret_cast<const uint16_t*>(
                                labels.GetScanLinePtr(y, z, true));
                            for (int x = 0; x < n.x; ++x)
                            {
                                if (row[x] != 0)
                                    excluded[row[x] / 8] |= uint8_t(1u << (row[x] % 8));
                            }
                        }
                }
            }
        }
        const bool done =
            writePlanes(job.maskFolder, "C-0", 0.0f,
                        [&](int frame, glm::vec3 offset, glm::vec3 extent, const std::string& path)
                        {
                            const Raster labels =
                                GetCustomBlock(job.project, frame, level, offset, extent);
                            if (m_stereology)
                                WriteTiffFileWithExclusion(labels, excluded.data(), path, false);
                            else
                                WriteTiffFile(labels, 1, path, false);
                        });
        if (!done)
            return;
    }
    if (job.exportImage)
    {
        const int channelCount = int(job.project.GetChannelCount());
        const bool done =
            writePlanes(job.imageFolder, "C-1", job.both ? 1.0f : 0.0f,
                        [&](int frame, glm::vec3 offset, glm::vec3 extent, const std::string& path)
                        {
                            const Raster voxels =
                                ::GetCustomBlock(job.project, frame, level, offset, extent, true);
                            if (job.allChannels)
                                WriteTiffFile(voxels, channelCount, path, false);
                            else
                                WriteTiffFile(voxels, channelCount, job.channels, path, false);
                        });
        if (!done)
            return;
    }
    PostCloseProgress();
    m_maskReader.reset();
}

Raster MaskOctreeRasterExtractor::GetCustomBlock(ProjectIO::Project project, int frame, int level,
                                                 glm::vec3 offset, glm::vec3 size)
{
    for (int a = 0; a < 3; ++a)
    {
        // Also false for NaN.
        if (!(size[a] >= 1.0f && size[a] < 65536.0f) || !std::isfinite(offset[a]))
        {
            VE_LOG_ERROR("No mask box of size (%g, %g, %g) at (%g, %g, %g)", size.x, size.y, size.z,
                         offset.x, offset.y, offset.z);
            return Raster();
        }
    }
    if (frame < 0 || frame >= std::max(project.GetFrameCount(), 1) || level < 0 ||
        level > project.GetPyramidHeight())
    {
        VE_LOG_ERROR("No mask box of frame %d at level %d: the project has %d frames and %d "
                     "levels below the root",
                     frame, level, project.GetFrameCount(), project.GetPyramidHeight());
        return Raster();
    }
    {
        std::lock_guard lock(m_jobMutex);
        if (m_runningJobs > 0 && std::this_thread::get_id() != m_jobThread)
        {
            VE_LOG_ERROR("No mask box while an export or copy of this extractor runs");
            return Raster();
        }
    }
    if (!m_maskReader && !m_core)
    {
        m_maskReader = std::make_unique<ProjectIO::MaskOctreeReader>();
        InitReader(*m_maskReader, project);
    }
    const glm::ivec3 resultSize(glm::trunc(size));
    Raster result = Raster::ConstructEmpty(Raster::R16, resultSize);
    // With a core, a reader exists only while a mask export runs.
    if (!m_maskReader || !result.Valid())
        return result;

    const glm::vec3 b(project.GetBlockSize());
    const bool quadTree = project.GetTreeK() == 4;
    glm::vec3 extentOfLevel = b * float(1 << level);
    if (quadTree)
        extentOfLevel.z = b.z;
    const glm::ivec3 counts(int(std::floor(size.x / b.x)) + 2, int(std::floor(size.y / b.y)) + 2,
                            size.z > 1.0f ? int(std::floor(size.z / b.z)) + 2 : 1);
    for (int k = 0; k < counts.z; ++k)
        for (int j = 0; j < counts.y; ++j)
            for (int i = 0; i < counts.x; ++i)
            {
                const glm::vec3 q =
                    offset + glm::vec3(float(i) * b.x, float(j) * b.y, float(k) * b.z);
                if (glm::any(glm::greaterThanEqual(q, extentOfLevel)))
                    continue;
                int at = level;
                const MaskBlock block = m_maskReader->GetBlockByPoint(frame, at, q);
                if (!block.Valid())
                    continue;
                const glm::vec3 m = block.offset;
                glm::vec3 start, end, extent;
                glm::ivec3 factor(1);
                if (at == level)
                {
                    start = glm::max(glm::vec3(0.0f), offset - m);
                    end = glm::max(glm::vec3(0.0f), glm::min(b, offset + size - m));
                    extent = end - start;
                }
                else
                {
                    const int d = level - at;
                    factor = glm::ivec3(1 << d, 1 << d, quadTree ? 1 : 1 << d);
                    const glm::vec3 c(factor);
                    start = glm::max(glm::vec3(0.0f), glm::floor((offset - m) / c));
                    end =
                        glm::max(glm::vec3(0.0f), glm::min(b, glm::floor((offset + size - m) / c)));
                    extent = glm::max(end - start, glm::vec3(1.0f));
                }
                const glm::ivec3 from(glm::trunc(start)), span(glm::trunc(extent));
                if (glm::any(glm::lessThanEqual(span, glm::ivec3(0))) ||
                    glm::any(glm::greaterThan(from + span, block.GetSize())))
                    continue;
                const Raster piece = block.Crop(from, span);
                if (!piece.Valid())
                    continue;
                const glm::ivec3 pos(glm::trunc(glm::max(glm::vec3(0.0f), m - offset)));
                if (glm::any(glm::greaterThanEqual(pos, resultSize)))
                    continue;
                if (factor == glm::ivec3(1))
                {
                    // A box that does not start on a whole voxel can round a piece one
                    // voxel past the result's edge.
                    const glm::ivec3 fit = glm::min(span, resultSize - pos);
                    result.Place(fit == span ? piece : piece.Crop(glm::ivec3(0), fit), pos);
                }
                else
                {
                    result.PlaceUpSampled(piece, factor, pos);
                }
            }
    return result;
}
