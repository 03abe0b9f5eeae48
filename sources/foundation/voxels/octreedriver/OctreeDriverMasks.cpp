// The octree driver's mask octree: the mask file beside the project, one 16-bit GPU mask
// block per node of the current frame, edits, sampling between levels and saving.
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/octreedriver/OctreeDriverServices.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "taskmanager/SerialTaskQueue.h"

#include <algorithm>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <queue>

namespace
{
constexpr int kMaskUnit = 6;
constexpr uint64_t kOutdated = 1;

AxisBox ToAxisBox(const BlockBox& box)
{
    return {box.min, box.max};
}

bool Overlaps(const BlockBox& a, const BlockBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (a.min[axis] >= b.max[axis] || a.max[axis] <= b.min[axis])
            return false;
    return true;
}

void BindMaskImage(unsigned unit, const VoxelTexture3D& texture)
{
    OpenGL::Get().BindImageTexture(unit, texture.GetTextureID(), 0, GL_TRUE, 0, GL_READ_WRITE,
                                   GL_R16UI);
}

void SetUniformInt(Qe::Shader& program, const char* name, int value)
{
    const int location = program.GetUniform(name).location;
    if (location >= 0)
        OpenGL::Get().Uniform1i(location, value);
}

void SetUniformUInt(Qe::Shader& program, const char* name, unsigned value)
{
    const int location = program.GetUniform(name).location;
    if (location >= 0)
        OpenGL::Get().Uniform1ui(location, value);
}

void SetUniformVec3(Qe::Shader& program, const char* name, const glm::vec3& value)
{
    const int location = program.GetUniform(name).location;
    if (location >= 0)
        OpenGL::Get().Uniform3fv(location, 1, &value[0]);
}

void SetUniformVec4(Qe::Shader& program, const char* name, const glm::vec4& value)
{
    const int location = program.GetUniform(name).location;
    if (location >= 0)
        OpenGL::Get().Uniform4fv(location, 1, &value[0]);
}

void Dispatch(const glm::ivec3& voxels)
{
    auto& gl = OpenGL::Get();
    const glm::ivec3 groups = (voxels + 3) / 4;
    gl.DispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
    gl.MemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

// The distinct non-zero IDs of a mask.
std::vector<bool> IdsPresent(const std::vector<uint16_t>& mask)
{
    std::vector<bool> present(65536, false);
    for (uint16_t id : mask)
        present[id] = true;
    present[0] = false;
    return present;
}
} // namespace

// ---- state ----

void OctreeDriver::InitMaskState()
{
    // A save of the previous binding finishes first: it writes that project's file.
    WaitForMaskSaves();
    m_maskNodes.clear();
    m_maskRasterUpdated.clear();
    m_updatedMaskBlocks.clear();
    m_maskBlocksToSave.clear();
    m_maskBlocksToDownSample.clear();
    m_unwrittenMaskRecords.clear();
    m_committedMaskEntries.clear();
    m_maskedVolumes.assign(65536, 0.0f);
    m_residentMaskBlockCount = 0;
    m_maskIndex = ProjectIO::BlockIndex(ProjectIO::BlockIndex::kAbsentInMaskFile);
    m_maskOctreePath.clear();
    ResetHistogram();
    m_createHistogram = m_histogramFlag = m_calculateColoc = m_countVolume = false;
    m_getIntenVsDis = m_cullMask = false;
    m_histogramMode = 0;
    m_autoWindowSaturatedPercentage = glm::vec2(0.0f);
    m_autoWindowZoom = glm::vec4(1.0f);
    m_isHistogramReady = m_isIntensityListReady = m_isColocReady = false;
    if (!m_dvr || m_blockCount == 0)
        return;
    m_dvr->SetMaskVolumeSize(m_blockSize);
    m_maskNodes.resize(size_t(m_blockCount));
    for (VoxelTexture3D& node : m_maskNodes)
        node.InitEmpty();
    m_maskRasterUpdated.assign(size_t(m_blockCount), true);
    m_maskFileHeader.blockSize = m_maskBlockSize;
    m_maskFileHeader.frameCount = m_project.GetFrameCount();
    m_maskFileHeader.pyramidHeight = m_project.GetPyramidHeight();
    m_maskOctreePath = m_project.GetPathToVekFile();
    if (m_maskOctreePath.empty())
        return;
    m_maskIndex.Init(m_treeK, std::max(m_project.GetFrameCount(), 1), m_project.GetPyramidHeight());
    m_committedMaskEntries = m_maskIndex.GetEntries();
    std::error_code error;
    if (!std::filesystem::exists(m_maskOctreePath, error))
        InitMaskOctreeFile();
    ReadMaskOctreeFile();
}

OctreeDriverRoi* OctreeDriver::CurrentRoiManager() const
{
    if (m_roiManagerOverride)
        return m_roiManagerOverride;
    OctreeDriverProject* project = CurrentVoxelProject();
    return project ? project->GetROIManager() : nullptr;
}

RayCaster* OctreeDriver::CurrentRayCaster() const
{
    if (m_rayCasterOverride)
        return m_rayCasterOverride;
    OctreeDriverProject* project = CurrentVoxelProject();
    return project ? project->GetRayCaster() : nullptr;
}

OctreeDriverProject* OctreeDriver::CurrentVoxelProject() const
{
    return m_core ? m_core->GetCurrentProject() : nullptr;
}

uint64_t OctreeDriver::MaskEntry(int32_t frame, int32_t node) const
{
    const int64_t number = m_maskIndex.BlockNumber(frame, node);
    return number < 0 ? 0 : m_maskIndex.GetEntry(uint64_t(number));
}

void OctreeDriver::SetMaskEntry(int32_t frame, int32_t node, uint64_t entry)
{
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    if (m_maskIndex.BlockNumber(frame, node) >= 0)
        m_maskIndex.SetOffset(frame, node, entry);
}

uint64_t OctreeDriver::GetOctreeBlockEntryOffset(int32_t frame, int32_t block) const
{
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    return MaskEntry(frame, block) & ~kOutdated;
}

// ---- the file ----

void OctreeDriver::InitMaskOctreeFile()
{
    if (ConfigManager::GetBoolVariable("demoMode") || m_maskOctreePath.empty())
        return;
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    m_maskFileHeader.blockSize = m_maskBlockSize;
    m_maskFileHeader.frameCount = m_project.GetFrameCount();
    m_maskFileHeader.pyramidHeight = m_project.GetPyramidHeight();
    if (const Ve::Status created =
            ProjectIO::MaskOctreeFile::Create(m_maskOctreePath, m_maskFileHeader, m_maskIndex);
        !created)
    {
        VE_LOG_ERROR("The mask file %s could not be created: %s", m_maskOctreePath.c_str(),
                     created.Reason().c_str());
        return;
    }
    m_committedMaskEntries = m_maskIndex.GetEntries();
    m_unwrittenMaskRecords.clear();
}

void OctreeDriver::ReadMaskOctreeFile()
{
    WaitForMaskSaves();
    ProjectIO::MaskOctreeFile::Header header;
    ProjectIO::BlockIndex index(ProjectIO::BlockIndex::kAbsentInMaskFile);
    std::string error;
    const ProjectIO::MaskOctreeFile::Opened opened =
        ProjectIO::MaskOctreeFile::Open(m_maskOctreePath, header, index, error);
    if (opened == ProjectIO::MaskOctreeFile::Opened::Missing)
        return;
    if (opened == ProjectIO::MaskOctreeFile::Opened::Broken)
    {
        VEASSERT(false, "Vek file is broken.");
        VE_LOG_ERROR("The mask file %s cannot be used: %s; it is left as it is and masks are "
                     "not saved to it.",
                     m_maskOctreePath.c_str(), error.c_str());
        // Records reserved from an index that was never read would land on the file's own.
        m_maskOctreePath.clear();
        return;
    }
    if (header.blockSize != m_maskBlockSize || header.pyramidHeight != m_project.GetPyramidHeight())
    {
        VE_LOG_ERROR("The mask file %s was made for another project (blocks of %d x %d x %d, "
                     "height %d); it is left as it is and masks are not saved to it.",
                     m_maskOctreePath.c_str(), header.blockSize.x, header.blockSize.y,
                     header.blockSize.z, header.pyramidHeight);
        m_maskOctreePath.clear();
        return;
    }
    if (!error.empty())
        VE_LOG_WARNING("%s", error.c_str());
    if (opened == ProjectIO::MaskOctreeFile::Opened::Recovered)
        Print(LogLevel::Info, "The .vek file has been recovered with last backup.");
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    m_maskFileHeader = header;
    m_maskIndex = std::move(index);
    m_committedMaskEntries = m_maskIndex.GetEntries();
    m_unwrittenMaskRecords.clear();
}

void OctreeDriver::AppendMaskBlock(int32_t frame, int32_t node)
{
    if (ConfigManager::GetBoolVariable("demoMode") || m_maskOctreePath.empty() ||
        MaskEntry(frame, node) > 1)
        return;
    uint64_t offset = 0;
    {
        std::lock_guard<std::mutex> lock(m_maskSaveMutex);
        // A block outside the table, negative numbers included, is past its end.
        const uint64_t i = uint64_t(m_maskIndex.BlockNumber(frame, node));
        const uint64_t size = uint64_t(m_maskIndex.GetCapacity());
        VEASSERT(i < size, "Out of index.");
        if (i >= size)
            return;
        offset = m_maskIndex.GetIndexOffset();
        Print(LogLevel::Info, "Offset for block %d set to %llu.", node, (unsigned long long)offset);
        m_maskIndex.SetOffset(frame, node, offset);
        m_maskIndex.SetIndexOffset(offset + ProjectIO::MaskOctreeFile::RecordSize(m_maskBlockSize));
        m_unwrittenMaskRecords[offset] = {frame, node};
    }
    if (OctreeDriverRoi* writer = MaskWriter())
        writer->AppendMaskBlock(frame, node, offset,
                                ProjectIO::MaskOctreeFile::BodySize(m_maskBlockSize));
}

OctreeDriverRoi* OctreeDriver::MaskWriter() const
{
    if (m_roiManagerOverride)
        return m_roiManagerOverride;
    if (!m_core)
        return nullptr;
    OctreeDriverProject* own = m_isAttached ? m_core->GetAttachedProject() : m_core->GetProject();
    // Only the project that owns this driver writes its file.
    return own && own->GetOctree() == this ? own->GetROIManager() : nullptr;
}

uint64_t OctreeDriver::PrepareMaskBlockSave(int32_t node, uint64_t bytes, int32_t& frame)
{
    frame = m_frame;
    if (bytes != ProjectIO::MaskOctreeFile::BodySize(m_maskBlockSize))
        return 0;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(m_maskSaveMutex);
        const int64_t number = m_maskIndex.BlockNumber(m_frame, node);
        if (number < 0 || number >= m_maskIndex.GetCapacity())
            return 0;
        const uint64_t entry = MaskEntry(m_frame, node) & ~kOutdated;
        // A record a committed index names is never written again.
        const bool committed = entry > 1 && size_t(number) < m_committedMaskEntries.size() &&
                               (m_committedMaskEntries[size_t(number)] & ~kOutdated) == entry;
        if (committed)
            m_maskIndex.SetOffset(m_frame, node, 0);
        fresh = committed || entry <= 1;
    }
    if (fresh)
        AppendMaskBlock(m_frame, node);
    const uint64_t entry = GetOctreeBlockEntryOffset(m_frame, node);
    return entry > 1 ? entry : 0;
}

bool OctreeDriver::IsUnwrittenMaskRecord(uint64_t offset, int32_t frame, int32_t node,
                                         uint64_t bodySize) const
{
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    const auto found = m_unwrittenMaskRecords.find(offset);
    return found != m_unwrittenMaskRecords.end() && found->second == std::make_pair(frame, node) &&
           bodySize == ProjectIO::MaskOctreeFile::BodySize(m_maskBlockSize);
}

void OctreeDriver::SetMaskRecordWritten(uint64_t offset)
{
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    m_unwrittenMaskRecords.erase(offset);
}

void OctreeDriver::CommitMaskIndex(OctreeDriverRoi& writer)
{
    if (m_maskOctreePath.empty() || ConfigManager::GetBoolVariable("demoMode"))
        return;
    std::lock_guard<std::mutex> file(writer.GetMaskFileMutex());
    ProjectIO::BlockIndex index(ProjectIO::BlockIndex::kAbsentInMaskFile);
    {
        std::lock_guard<std::mutex> lock(m_maskSaveMutex);
        if (writer.GetPendingSaves() != 0)
            return;
        index = m_maskIndex;
        // A record not on disk yet keeps the entry the last commit gave its block.
        for (const auto& [offset, place] : m_unwrittenMaskRecords)
        {
            const int64_t number = index.BlockNumber(place.first, place.second);
            if (number < 0 || (index.GetEntry(uint64_t(number)) & ~kOutdated) != offset)
                continue;
            index.SetOffset(place.first, place.second,
                            size_t(number) < m_committedMaskEntries.size()
                                ? m_committedMaskEntries[size_t(number)]
                                : 0);
        }
        m_committedMaskEntries = index.GetEntries();
    }
    if (const Ve::Status status = ProjectIO::MaskOctreeFile::Commit(m_maskOctreePath, index);
        !status)
        VE_LOG_ERROR("The mask file %s could not be saved: %s", m_maskOctreePath.c_str(),
                     status.Reason().c_str());
}

void OctreeDriver::AppendMaskOctreeIndex(bool atAppendOffset)
{
    std::error_code error;
    if (m_maskOctreePath.empty() || !std::filesystem::exists(m_maskOctreePath, error))
        return;
    if (OctreeDriverRoi* writer = MaskWriter())
    {
        if (atAppendOffset)
            writer->WaitForMaskWrites();
        CommitMaskIndex(*writer);
        return;
    }
    // The index goes after every record it names, reserved ones included.
    WriteMaskBlocks({});
    WaitForMaskSaves();
}

bool OctreeDriver::ReadMaskBlock(int32_t node)
{
    const uint64_t offset = MaskEntry(m_frame, node) & ~kOutdated;
    const uint64_t bodySize = ProjectIO::MaskOctreeFile::BodySize(m_maskBlockSize);
    Raster raster = Raster::ConstructEmpty(Raster::R16, m_maskBlockSize);
    if (!raster.Valid() || raster.GetDataSize() != bodySize)
        return false;
    const Ve::Status read = ProjectIO::MaskOctreeFile::ReadBody(m_maskOctreePath, offset, m_frame,
                                                                node, raster.GetData(), bodySize);
    if (!read)
    {
        if (read.Reason() == "body")
            VEASSERT(false, "Failed to read block %d : %d body at %lld", m_frame, node,
                     (long long)offset);
        else
            VEASSERT(false, "Failed to read block %d : %d header at %lld", m_frame, node,
                     (long long)offset);
        return false;
    }
    SetMaskNode(node, raster);
    return true;
}

void OctreeDriver::ReadMaskBlocks(const std::vector<int32_t>& nodes)
{
    for (int32_t node : nodes)
    {
        if (node < 0 || node >= MaskNodeCount())
            continue;
        const int64_t number = m_maskIndex.BlockNumber(m_frame, node);
        if (number >= 0 && number < m_maskIndex.GetCapacity() && MaskEntry(m_frame, node) > 1)
            ReadMaskBlock(node);
        else
            VEASSERT(false, "Mask block meta data is corrupted.");
        ++m_residentMaskBlockCount;
    }
}

void OctreeDriver::LoadOrCreateMaskNode(int32_t node)
{
    if (m_maskNodes[size_t(node)].HasData())
        return;
    const uint64_t offset = MaskEntry(m_frame, node) & ~kOutdated;
    // A record reserved in this session but not saved yet is not on disk.
    if (offset > 1 && m_unwrittenMaskRecords.count(offset) == 0)
        ReadMaskBlocks({node});
    if (!m_maskNodes[size_t(node)].HasData())
        SetMaskNode(node, Raster::ConstructEmpty(Raster::R16, m_maskBlockSize));
}

void OctreeDriver::SetMaskNode(int32_t node, const Raster& raster)
{
    VoxelTexture3D texture;
    texture.InitEmpty();
    texture.Upload(raster);
    texture.Bind(kMaskUnit);
    OpenGL::Get().TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    OpenGL::Get().TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    texture.Unbind();
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
    texture.m_frameTag = m_frame;
    m_maskNodes[size_t(node)] = texture;
}

VoxelTexture3D OctreeDriver::GetMaskBlockFromFile(int32_t node)
{
    VoxelTexture3D texture;
    if (MaskEntry(m_frame, node) > 1)
    {
        const uint64_t offset = MaskEntry(m_frame, node) & ~kOutdated;
        const uint64_t bodySize = ProjectIO::MaskOctreeFile::BodySize(m_maskBlockSize);
        Raster raster = Raster::ConstructEmpty(Raster::R16, m_maskBlockSize);
        const Ve::Status read =
            raster.GetDataSize() != bodySize
                ? Ve::Status::Error("header")
                : ProjectIO::MaskOctreeFile::ReadBody(m_maskOctreePath, offset, m_frame, node,
                                                      raster.GetData(), bodySize);
        if (!read)
        {
            if (read.Reason() == "body")
                VEASSERT(false, "Invalid body %d : %d at %lld", m_frame, node, (long long)offset);
            else
                VEASSERT(false, "Invalid header %d : %d at %lld", m_frame, node, (long long)offset);
            return texture;
        }
        texture.InitEmpty();
        texture.Upload(raster);
    }
    else
    {
        texture.InitEmpty();
        texture.Upload(Raster::ConstructEmpty(Raster::R16, glm::ivec3(4)));
    }
    texture.Bind(kMaskUnit);
    OpenGL::Get().TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    OpenGL::Get().TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    texture.Unbind();
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
    return texture;
}

uint64_t OctreeDriver::GetOctreeBlockOffsetByPath(int32_t node)
{
    const uint64_t entry = MaskEntry(m_frame, node);
    if (entry >= 2)
        return (entry & ~kOutdated) + m_maskRecordHeaderSize;
    VEASSERT(false, "Mask block meta data is corrupted.");
    return 0;
}

// ---- nodes ----

void OctreeDriver::ClearMaskNodes(bool skipRoot, bool keepProjectMasks)
{
    for (int32_t node = skipRoot ? 1 : 0; node < MaskNodeCount(); ++node)
    {
        m_maskRasterUpdated[size_t(node)] = true;
        if (m_maskNodes[size_t(node)].HasData())
            m_maskNodes[size_t(node)].ResetToPlaceholder();
    }
    if (!keepProjectMasks)
        m_project.DeleteAllMaskBlocks();
    m_residentMaskBlockCount = 0;
}

void OctreeDriver::ClearOutdatedMaskRasters()
{
    if (!m_maskBlocksToSave.empty())
        m_project.DeleteMaskBlocks(
            std::vector<int>(m_maskBlocksToSave.begin(), m_maskBlocksToSave.end()), m_frame);
}

void OctreeDriver::ResetMaskRasterUpdated(bool value)
{
    m_maskRasterUpdated.assign(size_t(MaskNodeCount()), value);
}

VoxelTexture3D OctreeDriver::GetMaskOctreeVoxelGrid(int32_t node)
{
    if (node < 0 || node >= MaskNodeCount())
        return {};
    return m_maskNodes[size_t(node)];
}

std::vector<uint16_t> OctreeDriver::ReadMaskNode(int32_t node)
{
    if (node < 0 || node >= MaskNodeCount() || !m_maskNodes[size_t(node)].HasData())
        return {};
    return m_maskNodes[size_t(node)].ReadUInt16();
}

BlockBox OctreeDriver::MaskRegionBox(const BlockBox& volume) const
{
    // Mask preview sets the region to the project's box; without one the volume is the region.
    if (glm::all(glm::lessThan(m_roiMin, m_roiMax)))
        return {m_roiMin, m_roiMax};
    return volume;
}

// ---- edits ----

void OctreeDriver::HandleUpdatedMaskBlocks(bool useBrush)
{
    if (ConfigManager::GetBoolVariable("demoMode"))
    {
        m_updatedMaskBlocks.clear();
        return;
    }
    const bool validK = m_treeK == 4 || m_treeK == 8;
    VEASSERT(validK, "false");
    BlockBox volume;
    if (m_transformation)
        m_transformation->GetBoundingBox(volume.min, volume.max);
    const BlockBox region = MaskRegionBox(volume);
    for (const auto& [node, box] : m_updatedMaskBlocks)
    {
        if (!validK || node < 0 || node >= MaskNodeCount() || !m_maskNodes[size_t(node)].HasData())
            continue;
        m_maskBlocksToSave.insert(node);
        m_maskBlocksToDownSample.insert(node);
        std::queue<std::pair<int32_t, BlockBox>> walk;
        walk.push({node, box});
        while (!walk.empty())
        {
            const auto [parent, parentBox] = walk.front();
            walk.pop();
            for (int i = 0; i < m_treeK; ++i)
            {
                const int64_t child = int64_t(parent) * m_treeK + i + 1;
                const BlockBox childBox = ChildBox(parentBox, i, m_treeK);
                if (useBrush ? (m_dvr && m_dvr->IsOutsideEdit(ToAxisBox(childBox)))
                             : !Overlaps(childBox, region))
                    continue;
                if (child >= MaskNodeCount())
                    continue;
                const uint64_t entry = MaskEntry(m_frame, int32_t(child));
                if ((entry & kOutdated) == 0)
                    SetMaskEntry(m_frame, int32_t(child), entry + kOutdated);
                walk.push({int32_t(child), childBox});
            }
        }
    }
    m_updatedMaskBlocks.clear();
}

void OctreeDriver::DownSampleMaskBlocks(const std::set<int32_t>& nodes)
{
    if (nodes.empty() || nodes.count(0) || MaskNodeCount() == 0)
        return;
    const int k = m_project.GetTreeK();
    int deepest = 0;
    for (int32_t n : nodes)
        deepest = std::max(deepest, LevelOf(n));
    std::set<int32_t> parents;
    for (int32_t n : nodes)
        if (LevelOf(n) == deepest && n > 0)
            parents.insert((n - 1) / k);
    Qe::Shader* program = ShaderCache::Instance().GetComputeProgram("MaskOctree.cs");
    if (!program || !program->IsValid())
        return;
    auto& gl = OpenGL::Get();
    for (int32_t p : parents)
    {
        if (MaskEntry(m_frame, p) < 2)
        {
            SetMaskNode(p, Raster::ConstructEmpty(Raster::R16, m_maskBlockSize));
            AppendMaskBlock(m_frame, p);
            ++m_residentMaskBlockCount;
        }
        if (const uint64_t entry = MaskEntry(m_frame, p); entry & kOutdated)
            SetMaskEntry(m_frame, p, entry - kOutdated);
        LoadOrCreateMaskNode(p);
        program->Use();
        BindMaskImage(0, m_maskNodes[size_t(p)]);
        unsigned bits = 0;
        std::vector<int> bound;
        for (int j = 0; j < k; ++j)
        {
            const int32_t c = p * k + j + 1;
            if (!nodes.count(c) || c >= MaskNodeCount())
                continue;
            m_maskNodes[size_t(c)].Bind(j);
            bound.push_back(j);
            if (m_maskNodes[size_t(c)].HasData())
                bits |= 1u << j;
        }
        SetUniformUInt(*program, "u_sampleMode", 1u);
        SetUniformUInt(*program, "u_bitMask", bits);
        SetUniformInt(*program, "u_treeK", k);
        for (int j = 0; j < 8; ++j)
        {
            const std::string name = "u_mask" + std::to_string(j);
            SetUniformInt(*program, name.c_str(), j);
        }
        Dispatch(m_maskBlockSize);
        for (int j : bound)
            m_maskNodes[size_t(p * k + j + 1)].Unbind();
        gl.ActiveTexture(GL_TEXTURE0);
        m_maskBlocksToSave.insert(p);
    }
    if (parents.count(0))
        return;
    std::set<int32_t> next = parents;
    for (int32_t n : nodes)
        if (LevelOf(n) != deepest)
            next.insert(n);
    DownSampleMaskBlocks(next);
}

void OctreeDriver::UpSampleMaskBlocks(const std::vector<int32_t>& nodes)
{
    if (MaskNodeCount() == 0)
        return;
    const int k = m_treeK;
    // Source node -> (target, octants from the source down to the target).
    std::map<int32_t, std::vector<std::pair<int32_t, std::vector<int>>>> bySource;
    for (int32_t target : nodes)
    {
        if (target <= 0 || target >= MaskNodeCount())
            continue;
        std::vector<int> octants;
        int32_t n = target;
        int32_t source = -1;
        while (n > 0)
        {
            octants.push_back((n - 1) % k);
            n = (n - 1) / k;
            const uint64_t entry = MaskEntry(m_frame, n);
            if (entry > 1 && (entry & kOutdated) == 0)
            {
                source = n;
                break;
            }
        }
        if (source < 0)
            continue;
        std::reverse(octants.begin(), octants.end());
        bySource[source].push_back({target, octants});
    }
    Qe::Shader* program = ShaderCache::Instance().GetComputeProgram("Upsample.cs");
    if (!program || !program->IsValid())
        return;
    for (auto& [source, targets] : bySource)
    {
        LoadOrCreateMaskNode(source);
        program->Use();
        BindMaskImage(0, m_maskNodes[size_t(source)]);
        for (const auto& [target, octants] : targets)
        {
            if (!m_maskNodes[size_t(target)].HasData())
                SetMaskNode(target, Raster::ConstructEmpty(Raster::R16, m_maskBlockSize));
            BlockBox box{glm::vec3(0.0f), glm::vec3(1.0f)};
            for (int octant : octants)
                box = ChildBox(box, octant, k);
            BindMaskImage(1, m_maskNodes[size_t(target)]);
            SetUniformVec3(*program, "u_bbMin", box.min);
            SetUniformVec3(*program, "u_bbMax", box.max);
            Dispatch(m_maskBlockSize);
        }
    }
    for (auto& [source, targets] : bySource)
        for (const auto& [target, octants] : targets)
        {
            if (const uint64_t entry = MaskEntry(m_frame, target); entry & kOutdated)
                SetMaskEntry(m_frame, target, entry - kOutdated);
            m_maskBlocksToSave.insert(target);
        }
}

void OctreeDriver::BindBlockMask(int32_t block)
{
    if (block < 0 || block >= MaskNodeCount())
        return;
    const uint64_t entry = MaskEntry(m_frame, block);
    if (entry & kOutdated)
    {
        int32_t ancestor = block;
        while (ancestor > 0)
        {
            ancestor = (ancestor - 1) / m_treeK;
            const uint64_t e = MaskEntry(m_frame, ancestor);
            if (e > 1 && (e & kOutdated) == 0)
                break;
        }
        if (entry <= 1)
            AppendMaskBlock(m_frame, block);
        if (MaskEntry(m_frame, ancestor) > 1)
            LoadOrCreateMaskNode(ancestor);
        LoadOrCreateMaskNode(block);
        UpSampleMaskBlocks({block});
    }
    else if (entry > 1)
    {
        LoadOrCreateMaskNode(block);
    }
    m_maskNodes[size_t(block)].Bind(kMaskUnit);
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
}

void OctreeDriver::BeginBlockMask(int32_t block)
{
    if (!m_dvr || !m_dvr->GetIsMaskPreviewEnabled() || m_ignoreMaskOctree)
        return;
    if (!m_dvr->GetShowMaskedVoxels() || !m_dvr->GetShowUnmaskedVoxels() ||
        m_dvr->GetShowMaskLayer())
    {
        if (!m_maskBlocksToDownSample.empty())
        {
            const std::set<int32_t> nodes = m_maskBlocksToDownSample;
            m_maskBlocksToDownSample.clear();
            DownSampleMaskBlocks(nodes);
        }
        BindBlockMask(block);
    }
}

void OctreeDriver::EndBlockMask(int32_t block)
{
    if (!m_dvr || !m_dvr->GetIsMaskPreviewEnabled() || block < 0 || block >= MaskNodeCount())
        return;
    m_maskNodes[size_t(block)].Unbind();
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
}

glm::mat4 OctreeDriver::PlaceInAncestor(int32_t node, int levels) const
{
    glm::vec3 offset(0.0f);
    float scale = 1.0f;
    for (int32_t n = node; n > 0 && levels != 0; n = (n - 1) / m_treeK, --levels)
    {
        const int c = (n - 1) % m_treeK;
        offset = offset * 0.5f + 0.5f * glm::vec3((c & 1) ? 1.0f : 0.0f, (c & 2) ? 1.0f : 0.0f,
                                                  (c & 4) ? 1.0f : 0.0f);
        scale *= 0.5f;
    }
    return glm::scale(glm::translate(glm::mat4(1.0f), offset),
                      glm::vec3(scale, scale, m_treeK == 8 ? scale : 1.0f));
}

void OctreeDriver::BindAncestorMask(int32_t block)
{
    if (!m_dvr || block < 0 || block >= MaskNodeCount())
        return;
    int32_t source = block;
    int levels = 0;
    if (MaskEntry(m_frame, block) & kOutdated)
    {
        while (source > 0)
        {
            source = (source - 1) / m_treeK;
            ++levels;
            const uint64_t e = MaskEntry(m_frame, source);
            if (e > 1 && (e & kOutdated) == 0)
                break;
        }
        if (!m_maskNodes[size_t(source)].HasData() && MaskEntry(m_frame, source) > 1)
            LoadOrCreateMaskNode(source);
    }
    m_maskNodes[size_t(source)].Bind(kMaskUnit);
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
    m_dvr->SetMaskSampleTransform(PlaceInAncestor(block, levels));
}

void OctreeDriver::DrawWholeMaskPass(const Qe::Camera& camera, const BlockBox& volume)
{
    CollectDrawBlocks(0, volume);
    SetUpCullCamera(camera);
    // The mask volume spans the whole volume; each block samples its part of it.
    VoxelTexture3D& mask = m_dvr->GetMaskTexture();
    if (mask.texture)
        mask.Bind(kMaskUnit);
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
    for (const DrawBlock& entry : GetDrawList())
        if (GetBlockDistance(entry.box) < k_maxBlockDistance)
        {
            m_dvr->SetMaskSampleTransform(PlaceInAncestor(entry.block, -1));
            DrawVolumeBlock(camera, entry.block, entry.box);
        }
    m_dvr->SetMaskSampleTransform(glm::mat4(1.0f));
    if (mask.texture)
    {
        mask.Unbind();
        OpenGL::Get().ActiveTexture(GL_TEXTURE0);
        BindMaskImage(0, mask);
        m_dvr->ProbeMaskVolume(ToAxisBox(volume), ToAxisBox(volume),
                               ToAxisBox(MaskRegionBox(volume)));
    }
    ResetMaskRasterUpdated(true);
    ShareMaskPick(true);
}

void OctreeDriver::ShareMaskPick(bool acknowledgeClear)
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    if (!m_multiplayerActive || !client)
        return;
    MaskStroke stroke;
    if (const uint16_t id = m_dvr->GetMaskIDToClear(); id != 0)
    {
        stroke.flags = MaskStroke::k_clear + id;
        client->UpdateRoiMask(stroke);
        if (acknowledgeClear)
            m_dvr->RequestClearMaskID(0);
        return;
    }
    const glm::ivec2 pair = m_dvr->GetIdPair();
    if (pair.x != 0 && pair.x != pair.y)
    {
        const uint32_t word = uint32_t(pair.y);
        std::memcpy(&stroke.radius, &word, 4);
        stroke.flags = MaskStroke::k_merge + uint32_t(pair.x);
        client->UpdateRoiMask(stroke);
    }
}

void OctreeDriver::SendCutPlanesToRenderer()
{
    if (!m_dvr)
        return;
    std::lock_guard<std::mutex> lock(m_cutPlaneMutex);
    for (int i = 0; i < m_cutPlaneCount; ++i)
        m_dvr->SetCutPlane(i, m_cutPlanes[size_t(i)]);
}

void OctreeDriver::EditMaskBlock(int32_t block, const BlockBox& blockBox, const BlockBox& volumeBox,
                                 const BlockBox& roiBox)
{
    if (!m_dvr || block < 0 || block >= MaskNodeCount())
        return;
    if (m_maskRasterUpdated[size_t(block)])
        return;
    m_maskRasterUpdated[size_t(block)] = true;
    if (m_dvr->IsOutsideEdit(ToAxisBox(blockBox)))
        return;
    if (MaskEntry(m_frame, block) < 2)
        AppendMaskBlock(m_frame, block);
    // A block never masked before starts empty, else from its stored record.
    LoadOrCreateMaskNode(block);
    BindMaskImage(0, m_maskNodes[size_t(block)]);
    OctreeDriverRoi* roi = CurrentRoiManager();
    Qe::Shader* program = m_dvr->GetMaskOctreeProgram();
    if (program && (!roi || roi->GetMaskEditMode() == 0))
    {
        program->Use();
        SetUniformInt(*program, "u_editCurrent",
                      ConfigManager::GetBoolVariable("eraseCurrentMask"));
        const bool blank = ConfigManager::GetBoolVariable("maskBlank");
        SetUniformInt(*program, "u_paintVisible", blank ? 0 : 1);
        if (!blank)
        {
            m_blockSlots[size_t(block)].texture.Bind(0);
            RenderSchemes::Render* render =
                m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
            const auto thresholds =
                render ? render->GetNativeThresholds(int(m_project.GetChannelCount()))
                       : std::make_pair(glm::vec4(0.0f), glm::vec4(1.0f));
            SetUniformVec4(*program, "u_nativeThresholdLow", thresholds.first);
            SetUniformVec4(*program, "u_nativeThresholdHigh", thresholds.second);
        }
        if (m_dvr->GetMaskIDToClear() == 0)
        {
            SetUniformInt(*program, "u_considerPlanes",
                          ConfigManager::GetBoolVariable("cutplaneMaskInteraction"));
            SetUniformInt(*program, "u_editPainted",
                          ConfigManager::GetBoolVariable("overwriteExistingMaskOnly"));
        }
    }
    SendCutPlanesToRenderer();
    if (m_dvr->DispatchMaskEdit(ToAxisBox(blockBox), ToAxisBox(volumeBox), ToAxisBox(roiBox)))
    {
        ResetMaskRasterUpdated(true);
        ShareMaskPick(false);
    }
    m_blockSlots[size_t(block)].texture.Unbind();
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
    m_updatedMaskBlocks[block] = blockBox;
}

void OctreeDriver::ApplyQueuedMaskStrokes(const BlockBox& volume)
{
    if (!m_dvr || !m_dvr->HasQueuedStrokes())
        return;
    Qe::Shader* program = m_dvr->GetMaskOctreeProgram();
    if (program)
    {
        program->Use();
        RenderSchemes::Render* render =
            m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
        const auto thresholds = render
                                    ? render->GetNativeThresholds(int(m_project.GetChannelCount()))
                                    : std::make_pair(glm::vec4(0.0f), glm::vec4(1.0f));
        SetUniformVec4(*program, "u_nativeThresholdLow", thresholds.first);
        SetUniformVec4(*program, "u_nativeThresholdHigh", thresholds.second);
    }
    if (!m_blockSlots.empty())
        m_blockSlots[0].texture.Bind(0);
    SendCutPlanesToRenderer();
    m_dvr->ApplyQueuedStrokes(ToAxisBox(volume), ToAxisBox(MaskRegionBox(volume)));
    if (!m_blockSlots.empty())
        m_blockSlots[0].texture.Unbind();
    OpenGL::Get().ActiveTexture(GL_TEXTURE0);
    m_createHistogram = m_calculateColoc = m_countVolume = true;
}

void OctreeDriver::OnDrawFinish()
{
    if (!m_dvr || !m_dvr->GetIsMaskPreviewEnabled())
        return;
    if (m_dvr->GetIdEditLatched())
    {
        m_dvr->SetIdEditLatched(false);
        m_dvr->SetIdPairMode(true);
        ResetMaskRasterUpdated(false);
    }
    else if (m_dvr->GetIdPairMode())
    {
        m_dvr->SetIdPairMode(false);
        HandleUpdatedMaskBlocks(false);
    }
}

// ---- saving ----

int32_t OctreeDriver::GetNextMaskBlockToSave()
{
    while (!m_maskBlocksToSave.empty())
    {
        const int32_t node = *m_maskBlocksToSave.begin();
        m_maskBlocksToSave.erase(m_maskBlocksToSave.begin());
        if ((MaskEntry(m_frame, node) & kOutdated) == 0)
        {
            std::lock_guard<std::mutex> lock(m_maskSaveMutex);
            m_isSavingMaskBlock = true;
            return node;
        }
    }
    return -1;
}

bool OctreeDriver::GetIsSavingMaskBlock() const
{
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    return m_isSavingMaskBlock;
}

void OctreeDriver::SetIsSavingMaskBlock(bool saving)
{
    std::lock_guard<std::mutex> lock(m_maskSaveMutex);
    m_isSavingMaskBlock = saving;
}

void OctreeDriver::SaveUpdatedMaskBlocks(bool async)
{
    if (OctreeDriverRoi* writer = MaskWriter())
    {
        bool saved = false;
        // One save: its blocks become durable together.
        writer->HoldMaskCommits();
        for (int32_t node = GetNextMaskBlockToSave(); node != -1; node = GetNextMaskBlockToSave())
        {
            const std::vector<uint16_t> ids = ReadMaskNode(node);
            Raster raster = Raster::ConstructEmpty(Raster::R16, m_maskBlockSize);
            if (ids.empty() || raster.GetDataSize() != ids.size() * 2)
                continue;
            Print(LogLevel::Info,
                  async ? "saving mask block %d, Async" : "saving mask block %d, Sync", node);
            std::memcpy(raster.GetData(), ids.data(), raster.GetDataSize());
            writer->SaveMaskBlock(std::move(raster), node, async);
            saved = true;
        }
        if (!saved)
            SetIsSavingMaskBlock(false);
        // Commits now when the saves are done, else when the last one is.
        writer->ReleaseMaskCommits();
        return;
    }
    std::vector<std::pair<int32_t, Raster>> blocks;
    for (int32_t node = GetNextMaskBlockToSave(); node != -1; node = GetNextMaskBlockToSave())
    {
        const std::vector<uint16_t> ids = ReadMaskNode(node);
        if (ids.empty())
            continue;
        Print(LogLevel::Info, async ? "saving mask block %d, Async" : "saving mask block %d, Sync",
              node);
        Raster raster = Raster::ConstructEmpty(Raster::R16, m_maskBlockSize);
        if (raster.GetDataSize() != ids.size() * 2)
            continue;
        std::memcpy(raster.GetData(), ids.data(), raster.GetDataSize());
        // A record a committed index names is never written again: a block saved anew
        // gets a new record, so a save cut short leaves the old one whole.
        const int64_t number = m_maskIndex.BlockNumber(m_frame, node);
        const uint64_t entry = MaskEntry(m_frame, node) & ~kOutdated;
        if (number >= 0 && entry > 1 && size_t(number) < m_committedMaskEntries.size() &&
            (m_committedMaskEntries[size_t(number)] & ~kOutdated) == entry)
            SetMaskEntry(m_frame, node, 0);
        AppendMaskBlock(m_frame, node);
        blocks.push_back({node, std::move(raster)});
    }
    if (blocks.empty())
    {
        SetIsSavingMaskBlock(false);
        return;
    }
    if (!async)
    {
        WriteMaskBlocks(std::move(blocks));
        WaitForMaskSaves();
        return;
    }
    WriteMaskBlocks(std::move(blocks));
}

void OctreeDriver::WriteMaskBlocks(std::vector<std::pair<int32_t, Raster>> blocks)
{
    if (m_maskOctreePath.empty() || ConfigManager::GetBoolVariable("demoMode"))
        return;
    // What this save makes durable, taken now: the index and every record it names.
    struct Record
    {
        uint64_t offset;
        int32_t frame, node;
        Raster raster;
    };
    std::vector<Record> records;
    ProjectIO::BlockIndex index(ProjectIO::BlockIndex::kAbsentInMaskFile);
    {
        std::lock_guard<std::mutex> lock(m_maskSaveMutex);
        for (auto& [node, raster] : blocks)
        {
            const uint64_t offset = MaskEntry(m_frame, node) & ~kOutdated;
            if (offset < 2)
                continue;
            m_unwrittenMaskRecords.erase(offset);
            records.push_back({offset, m_frame, node, std::move(raster)});
        }
        // Reserved records nobody wrote yet hold an empty block, so that the index never
        // names a record that is not on disk.
        for (const auto& [offset, place] : m_unwrittenMaskRecords)
            records.push_back({offset, place.first, place.second, Raster()});
        m_unwrittenMaskRecords.clear();
        index = m_maskIndex;
        m_isSavingMaskBlock = true;
    }
    m_committedMaskEntries = index.GetEntries();
    if (!m_maskSaveQueue)
        m_maskSaveQueue = std::make_shared<SerialTaskQueue>();
    const std::filesystem::path path = m_maskOctreePath;
    const uint64_t bodySize = ProjectIO::MaskOctreeFile::BodySize(m_maskBlockSize);
    m_maskSaveQueue->AddTask(
        [this, path, bodySize, records = std::move(records), index = std::move(index)]()
        {
            const std::vector<uint8_t> zeros(bodySize, 0);
            Ve::Status status = Ve::Status::Ok();
            for (const Record& r : records)
            {
                const void* body = r.raster.Valid() ? r.raster.GetData() : zeros.data();
                status = ProjectIO::MaskOctreeFile::WriteRecord(path, r.offset, r.frame, r.node,
                                                                body, bodySize);
                if (!status)
                    break;
                if (r.raster.Valid())
                    Print(LogLevel::Info, "Mask raster %d saved.", r.node);
            }
            if (status)
                status = ProjectIO::MaskOctreeFile::Commit(path, index);
            if (!status)
                VE_LOG_ERROR("The mask file %s could not be saved: %s", path.c_str(),
                             status.Reason().c_str());
            SetIsSavingMaskBlock(false);
        });
}

void OctreeDriver::WaitForMaskSaves()
{
    if (OctreeDriverRoi* writer = MaskWriter())
        writer->WaitForMaskWrites();
    if (m_maskSaveQueue)
        m_maskSaveQueue->WaitForAll();
}

// ---- IDs ----

uint16_t OctreeDriver::GetMaskIDCount()
{
    const std::vector<uint16_t> root = ReadMaskNode(0);
    if (root.empty())
    {
        VE_LOG_ERROR("Voxel grid for mask with path 0 has no data");
        return 0;
    }
    const std::vector<bool> present = IdsPresent(root);
    return uint16_t(std::count(present.begin(), present.end(), true));
}

uint16_t OctreeDriver::GetNextUnusedMaskID(uint16_t after)
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    if (client && client->GetState() == 2)
        return uint16_t(after % 65535 + 1);
    const std::vector<uint16_t> root = ReadMaskNode(0);
    if (root.empty())
    {
        VE_LOG_ERROR("Voxel grid for mask with path 0 has no data");
        return 1;
    }
    const std::vector<bool> present = IdsPresent(root);
    uint32_t id = after;
    for (int step = 0; step < 65535; ++step)
    {
        id = id % 65535 + 1;
        if (!present[id])
            return uint16_t(id);
    }
    return 0;
}

void OctreeDriver::SetMaskID(uint16_t id)
{
    m_maskID = id;
}

std::vector<uint16_t> OctreeDriver::GetMaskedTags() const
{
    std::vector<uint16_t> tags;
    for (size_t id = 1; id < m_maskedVolumes.size(); ++id)
        if (m_maskedVolumes[id] > 0.0f)
            tags.push_back(uint16_t(id));
    return tags;
}

float OctreeDriver::GetMaskedVolumeByID(uint16_t id) const
{
    return id < m_maskedVolumes.size() ? m_maskedVolumes[id] : 0.0f;
}

void OctreeDriver::ResetMaskedVolume()
{
    m_maskedVolumes.assign(65536, 0.0f);
    if (OctreeDriverRoi* roi = CurrentRoiManager())
        roi->SetAreMenusDirty(true, true);
}

// ---- preview ----

bool OctreeDriver::GetIsMaskPreviewEnabled() const
{
    return m_resolutionMode == 0 && m_dvr && m_dvr->GetIsMaskPreviewEnabled();
}

void OctreeDriver::ToggleMaskPreviewMode(bool enter)
{
    OctreeDriverRoi* roi = CurrentRoiManager();
    // Leaving: everything edited goes down to the root and onto the disk.
    if (roi)
        roi->SelectRoiByID(0);
    if (!m_maskBlocksToDownSample.empty())
    {
        const std::set<int32_t> nodes = m_maskBlocksToDownSample;
        m_maskBlocksToDownSample.clear();
        DownSampleMaskBlocks(nodes);
    }
    SaveUpdatedMaskBlocks(false);
    AppendMaskOctreeIndex(true);
    if (roi)
    {
        roi->SetEnableResizingForMaskOctree(false);
        roi->SetLocked(false);
        roi->SetShowRoi(false);
    }
    ClearMaskNodes(false, false);
    if (!enter)
        return;
    ClearCache();
    m_resolutionMode = 0;
    if (m_dvr)
        m_dvr->SetMaskPreviewEnabled(true);
    if (roi)
    {
        BlockBox box;
        if (m_transformation)
            m_transformation->GetBoundingBox(box.min, box.max);
        roi->SetIsRoiDrawn(true);
        roi->SetRoiBB(box.min, box.max, true);
        roi->SetAreMenusDirty(true, true);
        roi->SetMaskEditMode(0);
        roi->SetEnableResizingForMaskOctree(true);
        roi->SetLocked(true);
    }
    if (m_dvr)
        m_dvr->SetMaskEditPending(true);
}
