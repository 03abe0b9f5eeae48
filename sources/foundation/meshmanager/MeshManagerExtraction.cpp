#include "foundation/meshmanager/MeshManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/marchingcubes/MarchingCubes.h"
#include "foundation/meshmanager/MeshExtractionHost.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "logging/Print.h"
#include "projects/voxelproject/extractionblocks/ExtractionBlocks.h"
#include "projects/voxelproject/extractionblocks/MaskComputePass.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeutils/Utilities.h"
#include "sharedconstants/LabelPalette.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <glm/gtc/matrix_transform.hpp>
#include <thread>

// One block of an extraction as it travels along the chain of steps.
struct MeshBlockWork
{
    std::shared_ptr<MeshSet> meshSet;
    ProjectIO::Project project;
    Qe::Shader* program = nullptr;
    int frame = 0;
    std::vector<uint16_t> labels;
    std::string baseName;
    int32_t block = 0;
    ExtractionBox box;
    ExtractionBox regionInBlock;
    WatertightSides clip{};
    // The renderer and driver of the project the set belongs to (empty without one).
    MeshExtractionHost::Owner owner;
    // Filled by the later steps.
    Raster raster;
    bool maskPreview = false;
    glm::ivec3 rangeMin{0};
    glm::ivec3 rangeMax{0};
    glm::ivec3 origin{0};
    glm::ivec3 levelSize{0};
    int channel = 0;
    int byteOffset = 0;
};

namespace
{
bool PositiveMask()
{
    return ConfigManager::GetBoolVariable("positiveMask");
}

// The block, asked for again until the store hands it over; a block the project lacks is
// all zero. An empty raster only when the manager shuts down meanwhile.
Raster ReadBlock(ProjectIO::Project& project, int frame, int32_t block,
                 const std::atomic<bool>& shuttingDown)
{
    const std::function<bool()> wanted = [] { return true; };
    if (!project.DoesBlockExist(frame, block))
        return Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(
                                          project.GetDataType(), project.GetChannelCount()),
                                      project.GetBlockSize());
    Raster raster = project.GetBlock(frame, block, true, wanted);
    while (!raster.Valid() && !shuttingDown)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        raster = project.GetBlock(frame, block, false, wanted);
    }
    return raster;
}

std::string BaseName(const ProjectIO::Project& project)
{
    return project.GetProjectName() + "_" + Qe::FileSystem::GenDateTimeSecStr();
}
} // namespace

void MeshManager::CreateMeshes(const std::shared_ptr<MeshSet>& meshSet,
                               const ProjectIO::Project& project, Qe::Shader* program,
                               const std::vector<uint16_t>& labels, int frame, bool bitFlagLabels)
{
    if (labels.empty() && PositiveMask())
        return;
    m_mcConnectedComponents = ConfigManager::GetBoolVariable("mcConnectedComponents");
    m_mcSimplify = ConfigManager::GetBoolVariable("mcSimpl");
    m_mcBitFlagLabels = bitFlagLabels;
    const int k = project.GetTreeK();
    m_levelScale = 1.0f;

    const MeshExtractionHost::Owner owner =
        m_extractionHost ? m_extractionHost->GetOwner(*meshSet) : MeshExtractionHost::Owner{};
    const bool maskPreview = owner.renderer && owner.renderer->GetIsMaskPreviewEnabled();

    const int height = project.GetPyramidHeight();
    int level = std::min(m_mcLevel, height);
    if (maskPreview && owner.octree && owner.octree->GetIsLevelFixed())
        level = owner.octree->GetFixedLevel();
    else if (!maskPreview && k == 4)
        level = 0;
    level = std::max(level, 0);
    m_mcLevel = level;
    m_levelScale = std::pow(0.5f, float(level));
    int32_t first = 0;
    int32_t count = 1;
    for (int l = 0; l < level; ++l)
    {
        first += count;
        count *= k;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingTaskCount = count;
    }

    // Breadth first, children in octant order: the list ends in block order.
    std::deque<ExtractionBox> boxes{ExtractionBox{glm::vec3(0.0f), glm::vec3(1.0f)}};
    for (int l = 0; l < level; ++l)
    {
        const size_t parents = boxes.size();
        for (size_t p = 0; p < parents; ++p)
        {
            for (int child = 0; child < k; ++child)
                boxes.push_back(OctantBox(boxes.front(), child));
            boxes.pop_front();
        }
    }
    // The set's placement is the user's and stays: the new meshes take it like the others.
    ChangePendingTaskCount(1);
    const bool perLabel = (PositiveMask() || m_mcSegmentation) && !m_mcConnectedComponents;
    ResetMarchingCubesResults(perLabel);

    const std::string baseName = BaseName(project);
    const ExtractionBox region{m_regionMin, m_regionMax};
    bool queued = false;
    for (int32_t b = first; b < first + count; ++b)
    {
        const ExtractionBox box = boxes.front();
        boxes.pop_front();
        if (!BoxesOverlap(box, region))
        {
            ChangePendingTaskCount(-1);
            continue;
        }
        auto work = std::make_shared<MeshBlockWork>();
        work->meshSet = meshSet;
        work->project = project;
        work->program = program;
        // A project that has not loaded a frame yet (-1) is meshed at its first.
        work->frame = std::max(frame, 0);
        work->labels = labels;
        work->baseName = baseName;
        work->block = b;
        work->box = box;
        work->regionInBlock = WatertightClip(region, box, m_levelScale, work->clip);
        work->owner = owner;
        work->maskPreview = maskPreview;
        m_taskManager->AddTask(TaskManager::Task(
            [this, work](TaskManager::Task::Completion& completion)
            {
                // The classification needs the GL context: it runs as the completion.
                if (LoadBlockForMeshing(work))
                    completion = [this, work] { ClassifyBlock(work); };
            }));
        Print(LogLevel::Info, "Raster %d has been pushed to queue.", b);
        queued = true;
    }
    // Nothing of the region lies in the volume: no block reaches the merge, so the run
    // ends here instead of holding the count for ever.
    if (!queued)
    {
        // Said before the run ends: whoever waits for the end then finds it said.
        Print(LogLevel::Info, "No mesh was found.");
        ChangePendingTaskCount(-1);
    }
}

bool MeshManager::LoadBlockForMeshing(const std::shared_ptr<MeshBlockWork>& work)
{
    MeshBlockWork& w = *work;
    Raster block = ReadBlock(w.project, w.frame, w.block, m_isShuttingDown);
    if (!block.Valid())
        return false;
    Print(LogLevel::Info, "Raster %d has been loaded.", w.block);

    const glm::ivec3 n = block.GetSize();
    const float s = 1.0f / m_levelScale;
    w.origin = glm::ivec3(glm::vec3(n) * w.box.min * s);
    w.levelSize = glm::ivec3(glm::vec3(n) * s);
    w.rangeMin = glm::ivec3(glm::ceil(glm::vec3(n) * w.regionInBlock.min));
    w.rangeMax = glm::ivec3(glm::vec3(n) * w.regionInBlock.max);

    Raster enlarged = Raster::ConstructEmpty(block.GetDataType(), n + 1);
    enlarged.Place(block, glm::ivec3(0));
    // Only octree numbering has neighbours; a plane tree is meshed from its root alone.
    if (w.project.GetTreeK() == 8)
    {
        const bool x = w.rangeMax.x == n.x, y = w.rangeMax.y == n.y, z = w.rangeMax.z == n.z;
        const bool wanted[7] = {x, y, z, x && y, x && z, y && z, x && y && z};
        for (int direction = 0; direction < 7; ++direction)
        {
            if (!wanted[direction])
                continue;
            const int32_t neighbour = OctreeNeighbourIndex(w.block, direction);
            if (neighbour < 0)
                continue; // the zero layer closes the surface at the border
            Raster next = ReadBlock(w.project, w.frame, neighbour, m_isShuttingDown);
            if (!next.Valid())
                return false;
            const BorderRegion border = NeighbourBorderRegion(n, direction);
            enlarged.Place(next.Crop(glm::ivec3(0), border.extent), border.offset);
        }
    }
    w.box.max += (w.box.max - w.box.min) / glm::vec3(n);

    w.channel = m_mcChannel;
    const bool sixteenBit =
        enlarged.GetDataType() == Raster::R16 || enlarged.GetDataType() == Raster::RHF;
    if (!w.labels.empty() && (PositiveMask() || m_mcSegmentation) && !m_mcConnectedComponents &&
        !sixteenBit)
    {
        enlarged = enlarged.ConvertToR16Bit(m_mcChannel);
        w.channel = 0;
    }
    w.raster = std::move(enlarged);
    return true;
}

void MeshManager::ClassifyBlock(const std::shared_ptr<MeshBlockWork>& work)
{
    MeshBlockWork& w = *work;
    MaskVoxelRange range;
    for (int a = 0; a < 3; ++a)
    {
        range.min[a] = w.clip[size_t(a)] ? w.rangeMin[a] : -1;
        range.max[a] = w.clip[size_t(a) + 3] ? w.rangeMax[a] : -1;
    }
    const bool splitByID = (PositiveMask() && !m_mcConnectedComponents) || m_mcSegmentation;
    const int bytesPerChannel =
        splitByID ? 2
                  : int(Raster::GetBytesPerVoxel(ProjectIO::DataTypeAndChannelToRasterType(
                        w.project.GetDataType(), ProjectIO::SingleChannel)));

    VoxelTexture3D mask;
    const std::shared_ptr<DenseVoxelRenderer>& dvr = w.owner.renderer;
    if (w.maskPreview && w.owner.octree)
    {
        mask = w.owner.octree->GetMaskOctreeVoxelGrid(w.block);
        if (!mask.HasData())
        {
            OctreeDriver* current =
                m_extractionHost ? m_extractionHost->GetCurrentOctree() : nullptr;
            mask = (current ? current : w.owner.octree)->GetMaskBlockFromFile(w.block);
        }
    }
    else if (dvr)
    {
        mask = dvr->GetMaskTexture();
    }
    RunMaskComputePass(w.raster, w.program, mask.texture ? &mask : nullptr, range, w.box,
                       ExtractionBox{m_regionMin, m_regionMax}, w.channel, bytesPerChannel,
                       splitByID, m_mcSegmentation, w.maskPreview);
    w.byteOffset = w.channel * bytesPerChannel;
    m_taskManager->AddTask(TaskManager::Task([this, work] { ExtractBlockSurface(work); }));
}

void MeshManager::ExtractBlockSurface(const std::shared_ptr<MeshBlockWork>& work)
{
    MeshBlockWork& w = *work;
    // Every block's grid points of one level share these dimensions, so that the keys of a
    // shared edge agree and the pieces weld.
    const glm::ivec3 gridDims = w.levelSize + 2;
    if ((PositiveMask() || m_mcSegmentation) && !w.labels.empty() && !m_mcConnectedComponents)
    {
        MarchingCubes::MarchLabelBlock(w.raster, w.rangeMin, w.rangeMax, w.labels, w.origin,
                                       gridDims, m_mcResults, m_mcBitFlagLabels);
    }
    else
    {
        w.labels = {1};
        MarchingCubes::MarchBinaryBlock(w.raster, w.rangeMin, w.rangeMax, w.origin, gridDims,
                                        m_mcResults, w.byteOffset);
    }
    w.raster = Raster();
    if (ReleaseBlockUnit())
        MergeResults(w);
}

void MeshManager::MergeResults(const MeshBlockWork& w)
{
    bool found = false;
    for (uint32_t slot = 1; slot <= m_mcResults.GetSlotCount() && !found; ++slot)
        found = m_mcResults.GetPushCount(slot) > 0;
    if (!found)
    {
        // On a worker: said before the run ends, as above.
        Print(LogLevel::Info, "No mesh was found.");
        ChangePendingTaskCount(-1);
        return;
    }
    Print(LogLevel::Info, "merging per raster results");
    const int k = w.project.GetTreeK();
    const float r = float(ipow(2, std::max(0, w.project.GetPyramidHeight() - m_mcLevel)));
    const float rz = k == 4 ? 1.0f : r;
    const glm::vec3 voxel = w.project.GetVoxelSize();
    const glm::mat4 scale =
        glm::scale(glm::mat4(1.0f), glm::vec3(r * voxel.x, r * voxel.y, rz * voxel.z));
    const auto merge = [this](bool components, uint32_t slot)
    {
        return m_mcSimplify ? MarchingCubes::MergeLabelMeshSimplified(m_mcResults, components, slot)
                            : MarchingCubes::MergeLabelMesh(m_mcResults, components, slot);
    };

    if (!m_mcConnectedComponents)
    {
        // The merge's own unit becomes one per label.
        ChangePendingTaskCount(int(w.labels.size()) - 1);
        for (const uint16_t label : w.labels)
        {
            MarchingCubesMeshPtr mesh = merge(false, label);
            if (mesh)
                MarchingCubes::SmoothMesh(*mesh, m_mcSmoothness);
            if (!mesh || mesh->vertexCount == 0 || mesh->triangleCount == 0)
            {
                ChangePendingTaskCount(-1);
                continue;
            }
            MarchingCubes::ComputePackedNormals(*mesh);
            MarchingCubes::TransformMesh(*mesh, scale, true);
            const std::string name = w.baseName + "_" + std::to_string(label) + ".obj";
            const uint32_t maskColor =
                m_extractionHost ? m_extractionHost->GetMaskColorByID(*w.meshSet, label) : 0u;
            m_taskManager->AddTask(
                TaskManager::Task([this, meshSet = w.meshSet, mesh, label, name, maskColor]
                                  { BuildLabelMesh(meshSet, mesh, label, name, maskColor); }));
        }
        return;
    }

    MarchingCubesMeshPtr whole = merge(true, 1);
    if (!whole)
    {
        ChangePendingTaskCount(-1);
        return;
    }
    MarchingCubes::SmoothMesh(*whole, m_mcSmoothness);
    MarchingCubes::ComputePackedNormals(*whole);
    MarchingCubes::TransformMesh(*whole, scale, false);
    std::vector<MarchingCubesMeshPtr> pieces = MarchingCubes::SplitComponents(*whole);
    ChangePendingTaskCount(int(pieces.size()) - 1);
    for (size_t j = 0; j < pieces.size(); ++j)
    {
        const std::string name = w.baseName + "_" + std::to_string(j) + ".obj";
        m_taskManager->AddTask(
            TaskManager::Task([this, meshSet = w.meshSet, piece = pieces[j], j, name]
                              { BuildComponentMesh(meshSet, piece, int(j), name); }));
    }
}

void MeshManager::BuildLabelMesh(const std::shared_ptr<MeshSet>& meshSet,
                                 const std::shared_ptr<MarchingCubesMesh>& mesh, uint16_t label,
                                 const std::string& name, uint32_t maskColor)
{
    std::shared_ptr<SurfaceMesh> surface = CreateSurfaceMesh(*mesh, name);
    const glm::vec3 color = maskColor != 0
                                ? glm::vec3(float(maskColor & 0xFF), float((maskColor >> 8) & 0xFF),
                                            float((maskColor >> 16) & 0xFF))
                                : GetLabelColor(label);
    AddNewMesh(meshSet, name, surface, color);
}

void MeshManager::BuildComponentMesh(const std::shared_ptr<MeshSet>& meshSet,
                                     const std::shared_ptr<MarchingCubesMesh>& mesh, int piece,
                                     const std::string& name)
{
    AddNewMesh(meshSet, name, CreateSurfaceMesh(*mesh, name), piece);
}
