#pragma once
// A project converted in the test from a generated volume, a placement and a camera that
// look at it, and access to the driver's bookkeeping.
#include "configsettings/ConfigManager.h"
#include "foundation/raycaster/RayCaster.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qescene/Camera.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <thread>

struct OctreeDriverTestAccess
{
    static std::vector<BlockRequest>& Requests(OctreeDriver& d) { return d.m_requests; }
    static bool Absent(const OctreeDriver& d, int id) { return d.m_absentBlocks[size_t(id)]; }
    static void SetDrawHead(OctreeDriver& d, const glm::vec3& p) { d.m_drawHeadPosition = p; }
    static void SetLodScale(OctreeDriver& d, float s) { d.m_lodScale = s; }
    static glm::vec3 LocalHead(const OctreeDriver& d) { return d.m_localHeadPosition; }
    static bool Upload(OctreeDriver& d, int block, const Raster& r)
    {
        return d.UploadBlock(block, r);
    }
    static void Touch(OctreeDriver& d, int block) { d.Stamp(block); }
    static void Evict(OctreeDriver& d, uint64_t budget)
    {
        d.m_frameBudget = budget;
        d.Evict();
    }
    static std::function<bool()> StillWanted(OctreeDriver& d, const BlockRequest& r)
    {
        return d.MakeStillWanted(r);
    }
    static void SetMissing(OctreeDriver& d, int n) { d.m_missingBlockCount = n; }
    static void SetUploadCap(OctreeDriver& d, uint64_t bytes) { d.m_uploadCapBytes = bytes; }
    static std::vector<VoxelTexture3D>& Spares(OctreeDriver& d) { return d.m_spareBlockTextures; }
    static bool Loaded(OctreeDriver& d, int id) { return d.GetNodeByID(id)->loaded; }

    // Masks and statistics.
    static void SetDrawList(OctreeDriver& d, const std::vector<DrawBlock>& list)
    {
        d.ClearDrawList();
        std::lock_guard<std::mutex> lock(d.m_drawListMutex);
        d.m_drawList = list;
    }
    static void RunStatistics(OctreeDriver& d, const BlockBox& volume)
    {
        d.RunStatisticsPass(volume);
    }
    // The histogram and mask volumes by compute programs (false) or on the worker threads.
    static void SetStatisticsOnWorkers(OctreeDriver& d, bool workers)
    {
        d.m_statisticsDevice = workers ? 1 : 0;
    }
    static void SetMaskNode(OctreeDriver& d, int node, const Raster& r) { d.SetMaskNode(node, r); }
    // What a volume pass does around each block it draws (edited blocks go down to the root).
    static void BeginBlockMask(OctreeDriver& d, int block) { d.BeginBlockMask(block); }
    static void EndBlockMask(OctreeDriver& d, int block) { d.EndBlockMask(block); }
    // What the driver's intensity-list pass leaves behind.
    static void SetIntensityList(OctreeDriver& d, std::vector<uint16_t> list)
    {
        d.m_intensityList = std::move(list);
        d.m_isIntensityListReady = true;
    }
    static uint64_t MaskEntry(const OctreeDriver& d, int node)
    {
        return d.MaskEntry(d.m_frame, node);
    }
    // The full-resolution pass without touching the storage's cache.
    static void ForceHighRes(OctreeDriver& d, bool on)
    {
        d.m_forceHighRes = on;
        d.m_resolutionMode = on ? 1 : 0;
        d.m_fixedLevel = d.m_project.GetPyramidHeight();
    }
    static void SetMaskEntry(OctreeDriver& d, int node, uint64_t entry)
    {
        d.SetMaskEntry(d.m_frame, node, entry);
    }
    static void SetRayCaster(OctreeDriver& d, RayCaster* caster) { d.m_rayCasterOverride = caster; }
    static void SetRoiManager(OctreeDriver& d, OctreeDriverRoi* roi)
    {
        d.m_roiManagerOverride = roi;
    }
    static void ApplyStrokes(OctreeDriver& d, const BlockBox& volume)
    {
        d.ApplyQueuedMaskStrokes(volume);
    }
    static void ReadMaskBlocks(OctreeDriver& d, const std::vector<int32_t>& nodes)
    {
        d.ReadMaskBlocks(nodes);
    }
    static const std::set<int32_t>& ToDownSample(OctreeDriver& d)
    {
        return d.m_maskBlocksToDownSample;
    }
    static std::set<int32_t>& ToSave(OctreeDriver& d) { return d.m_maskBlocksToSave; }
    // What a count pass and a histogram pass leave behind.
    static void SetMaskedVolumes(OctreeDriver& d, const std::map<uint16_t, float>& volumes)
    {
        d.m_maskedVolumes.assign(65536, 0.0f);
        for (const auto& [id, volume] : volumes)
            d.m_maskedVolumes[id] = volume;
    }
    static void SetAverageIntensities(OctreeDriver& d, const glm::vec4& means)
    {
        d.m_averageIntensities = means;
    }
};

namespace OctreeTest
{
// The source voxel of a generated volume: distinct per position, frame and channel.
inline uint32_t Value(int x, int y, int z, int f, int c)
{
    return uint32_t(x * 3 + y * 61 + z * 1021 + f * 7919 + c * 104729) * 2654435761u >> 7;
}

struct Source
{
    glm::ivec3 size{64};
    ProjectIO::DataType dataType = ProjectIO::UINT16;
    ProjectIO::Channels channels = ProjectIO::SingleChannel;
    int frames = 1;
    std::function<uint32_t(int, int, int, int, int)> value = Value;

    int ElementBytes() const
    {
        return dataType == ProjectIO::UINT8 ? 1 : dataType == ProjectIO::UINT16 ? 2 : 4;
    }
    uint32_t Mask() const
    {
        return dataType == ProjectIO::UINT8    ? 0xFFu
               : dataType == ProjectIO::UINT16 ? 0xFFFFu
                                               : 0xFFFFFFFFu;
    }
    uint32_t At(int x, int y, int z, int f, int c) const { return value(x, y, z, f, c) & Mask(); }

    Raster Frame(int f) const
    {
        Raster r = Raster::ConstructEmpty(
            ProjectIO::DataTypeAndChannelToRasterType(dataType, channels), size);
        const int bytes = ElementBytes();
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
            {
                uint8_t* row = r.GetScanLinePtr(y, z, true);
                for (int x = 0; x < size.x; ++x)
                    for (int c = 0; c < int(channels); ++c)
                    {
                        const uint32_t v = At(x, y, z, f, c);
                        std::memcpy(row + (x * int(channels) + c) * bytes, &v, size_t(bytes));
                    }
            }
        return r;
    }
};

// The block octree of the source as a conversion makes it: full-resolution leaves cut
// from the volume (zero beyond its edge), each parent the halving of its children.
// Blocks in `skipped` are not stored.
inline ProjectIO::Project Convert(const std::filesystem::path& folder, const Source& source,
                                  const glm::ivec3& blockSize, int height,
                                  const std::set<int>& skipped = {},
                                  const std::string& name = "volume")
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
    project.Init(source.dataType, source.channels, blockSize, source.frames, height);
    project.SetVoxelSize(1.0f, 1.0f, 1.0f);
    const int d = 1 << height;
    for (int f = 0; f < source.frames; ++f)
    {
        Raster padded = Raster::ConstructEmpty(
            ProjectIO::DataTypeAndChannelToRasterType(source.dataType, source.channels),
            blockSize * d);
        padded.Place(source.Frame(f), glm::ivec3(0));
        std::function<Raster(int, int, glm::ivec3)> make =
            [&](int node, int level, glm::ivec3 origin)
        {
            Raster block;
            if (level == height)
            {
                block = padded.Crop(origin, blockSize);
            }
            else
            {
                Raster children = Raster::ConstructEmpty(padded.GetDataType(), blockSize * 2);
                const glm::ivec3 span = blockSize * (1 << (height - level - 1));
                for (int c = 0; c < 8; ++c)
                {
                    const glm::ivec3 bit(c & 1, (c >> 1) & 1, (c >> 2) & 1);
                    children.Place(make(node * 8 + 1 + c, level + 1, origin + bit * span),
                                   bit * blockSize);
                }
                block = children.DownSample2X();
            }
            if (!skipped.count(node))
            {
                EXPECT_TRUE(project.AddBlock(block, f, node, MemoryReservation(), false));
            }
            return block;
        };
        make(0, 0, glm::ivec3(0));
    }
    project.Wait();
    project.FinilizeConversion();
    return project;
}

// Local coordinates in voxels, centred on the padded volume; the largest side is one
// room unit at (0, 0.25, 1.4).
inline UserCoordinateFrameTransformation Placement(const glm::vec3& extent)
{
    UserCoordinateFrameTransformation t;
    t.SetBoundingBox(-extent * 0.5f, extent * 0.5f);
    t.ResetPlacement();
    return t;
}

inline Qe::Camera CameraAt(const glm::vec3& position, const glm::vec3& target)
{
    Qe::Camera camera;
    camera.SetPerspective(60.0f, 1.0f);
    camera.SetClipPlanes(0.01f, 100.0f);
    camera.SetUp({0, 1, 0});
    camera.SetPosition(position);
    camera.LookAt(target);
    camera.UpdateProjectionMatrix();
    return camera;
}

// One frame of the view: the camera of the last draw, its head position and pixel density.
inline void View(OctreeDriver& driver, const ITransformation& placement, const Qe::Camera& camera,
                 float pixelsPerRadian = 64.0f)
{
    driver.SetUseFakeHeadPosition(true);
    driver.SetFakeHeadPosition(camera.GetPosition());
    driver.SetUpCullCamera(camera);
    OctreeDriverTestAccess::SetDrawHead(driver, placement.WorldToLocal(camera.GetPosition()));
    OctreeDriverTestAccess::SetLodScale(driver, pixelsPerRadian);
}

// Updates until the view is complete (nothing missing); false when it never is.
inline bool StreamUntilComplete(OctreeDriver& driver,
                                const std::function<void()>& beforeUpdate = {})
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int quiet = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (beforeUpdate)
            beforeUpdate();
        driver.Update();
        // Twice in a row, so that blocks read meanwhile have been taken up and refined.
        quiet = driver.GetCountOfMissingBlock() == 0 ? quiet + 1 : 0;
        if (quiet == 3)
            return true;
        if (driver.GetCountOfMissingBlock() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
} // namespace OctreeTest
