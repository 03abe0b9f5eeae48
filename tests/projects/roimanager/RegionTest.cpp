// The region of interest of an open volume project: the box and its handles, stored
// regions, mask ids, names and colours, undo pairs, 2-D segmentation, thresholds,
// meshes to masks and the per-frame drawing and sharing.
#include "projects/roimanager/ROIManager.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/RecordReader.h"
#include "projectfileio/DBHelpers.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qescene/collision/MeshCollider.h"
#include "statesync/IStateProcessor.h"
#include "statesync/WorldState.h"
#include "support/ClosedMeshes.h"
#include "support/FinishedProject.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace
{
constexpr int kRegionSide = 16;

std::filesystem::path MakeProject(const std::filesystem::path& folder, const glm::vec3& voxel)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, "volume", false);
    project.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(kRegionSide), 1, 0);
    project.SetVoxelSize(voxel.x, voxel.y, voxel.z);
    Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(kRegionSide));
    EXPECT_TRUE(project.AddBlock(block, 0, 0, MemoryReservation(), false));
    return VeTest::FinishProject(project);
}

class Region : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetIntVariable("imagingPlaneFor2DSegmentation", 2);
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
    }
    void TearDown() override
    {
        m_core.reset();
        TaskManager::GetInstance().WaitForAll();
    }

    // Opens a project of that voxel size as the core's project; its manager and box.
    ROIManager& Open(const glm::vec3& voxel = glm::vec3(1.0f))
    {
        auto* project = new VoxelProject(m_core.get());
        project->Init();
        project->OpenProjectFile(MakeProject(m_dir.Path(), voxel).string().c_str(), false, false);
        m_core->SetProject(project);
        m_project = project;
        project->GetTransformation()->GetBoundingBox(m_lo, m_hi);
        return *project->GetROIManager();
    }

    ProjectIO::DBAccessor Store() const { return m_project->GetProjectFile().GetDBAccessor(); }

    VeTest::VolumeGLScene m_scene{32, 32};
    VeTest::TempDir m_dir;
    std::unique_ptr<Core> m_core;
    VoxelProject* m_project = nullptr;
    glm::vec3 m_lo{0.0f}, m_hi{0.0f};
};
} // namespace

TEST_F(Region, BoxIsOrderedClampedAndChecked)
{
    ROIManager& roi = Open();
    ASSERT_EQ(m_hi - m_lo, glm::vec3(kRegionSide));
    const glm::vec3 a = m_lo + glm::vec3(5, 1, 1), b = m_lo + glm::vec3(1, 5, 5);
    roi.SetRoiBB(a, b);
    EXPECT_EQ(roi.GetMin(), m_lo + glm::vec3(1));
    EXPECT_EQ(roi.GetMax(), m_lo + glm::vec3(5));
    EXPECT_EQ(roi.GetROIDimensions(), glm::vec3(4));
    EXPECT_TRUE(roi.GetShowRoi());
    EXPECT_TRUE(roi.IsRoiValid());
    const ROIManager::aabbf unit = roi.GetNormalizedRoiForMarchingCubes();
    EXPECT_EQ(unit.first, glm::vec3(1.0f / kRegionSide));
    EXPECT_EQ(unit.second, glm::vec3(5.0f / kRegionSide));

    // Beyond the project box: clamped to it, which normalises to the unit box.
    roi.SetRoiBB(m_hi + glm::vec3(40), m_lo - glm::vec3(7));
    EXPECT_EQ(roi.GetMin(), m_lo);
    EXPECT_EQ(roi.GetMax(), m_hi);
    EXPECT_EQ(roi.GetNormalizedRoiForMarchingCubes().first, glm::vec3(0.0f));
    EXPECT_EQ(roi.GetNormalizedRoiForMarchingCubes().second, glm::vec3(1.0f));

    // One voxel thick, or no area at all: not a usable region; hidden, anything goes.
    for (const glm::vec3& extent : {glm::vec3(4, 1, 4), glm::vec3(0), glm::vec3(4, 4, 1.5f)})
    {
        roi.SetRoiBB(m_lo + glm::vec3(2), m_lo + glm::vec3(2) + extent);
        EXPECT_FALSE(roi.IsRoiValid()) << extent.x << " " << extent.y << " " << extent.z;
    }
    roi.SetShowRoi(false);
    EXPECT_TRUE(roi.IsRoiValid());
    EXPECT_EQ(roi.GetNormalizedRoiForMarchingCubes().second, glm::vec3(1.0f));
}

TEST_F(Region, HandlesResizeAndMoveInsideTheProject)
{
    ROIManager& roi = Open();
    roi.SetRoiBB(m_lo + glm::vec3(2), m_lo + glm::vec3(6));
    // Nothing highlighted: nothing moves.
    roi.DragCorner(m_lo + glm::vec3(9), true);
    roi.DragEdge(m_lo + glm::vec3(9), true);
    EXPECT_EQ(roi.GetMin(), m_lo + glm::vec3(2));

    // Corner 0 dragged past the maximum x face becomes corner 4; the box stays ordered.
    roi.HighlightCorner(0, true);
    roi.DragCorner(m_lo + glm::vec3(9, 3, 3), true);
    EXPECT_EQ(roi.GetHighlightedCornerIndex(true), 4);
    EXPECT_EQ(roi.GetMin(), m_lo + glm::vec3(6, 3, 3));
    EXPECT_EQ(roi.GetMax(), m_lo + glm::vec3(9, 6, 6));
    EXPECT_EQ(roi.GetROIDimensions(), glm::vec3(3));
    EXPECT_EQ(roi.GetHighlightedCornerIndex(false), -1);

    // An edge dragged far away moves the whole box, never out of the project.
    for (int edge = 0; edge < 12; ++edge)
        for (const glm::vec3& to : {m_hi + glm::vec3(50), m_lo - glm::vec3(50)})
        {
            roi.SetRoiBB(m_lo + glm::vec3(2), m_lo + glm::vec3(6));
            roi.HighlightEdge(edge, false);
            roi.DragEdge(to, false);
            EXPECT_TRUE(glm::all(glm::greaterThanEqual(roi.GetMin(), m_lo))) << edge;
            EXPECT_TRUE(glm::all(glm::lessThanEqual(roi.GetMax(), m_hi))) << edge;
            EXPECT_EQ(roi.GetMax() - roi.GetMin(), glm::vec3(4)) << edge;
        }
}

TEST_F(Region, StoredRegionsKeepIdsOrderAndScale)
{
    ROIManager& roi = Open(glm::vec3(2, 2, 4));
    ASSERT_EQ(m_hi - m_lo, glm::vec3(32, 32, 64));
    // No box: nothing stored.
    roi.SaveRoiMeta();
    EXPECT_EQ(roi.GetROICount(), 0);

    const glm::vec3 min = m_lo + glm::vec3(2, 4, 8), max = m_lo + glm::vec3(10, 12, 24);
    roi.SetRoiBB(min, max);
    roi.SaveRoiMeta();
    roi.SaveRoiMeta(true);
    EXPECT_EQ(roi.GetSelectedRoiID(), -1);
    ProjectIO::DBAccessor db = Store();
    std::string bytes;
    ASSERT_TRUE(db.GetRaw("default::roiMeta::1", bytes));
    ASSERT_EQ(bytes.size(), 28u);
    int32_t id = 0;
    float corners[6];
    std::memcpy(&id, bytes.data(), 4);
    std::memcpy(corners, bytes.data() + 4, 24);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(glm::vec3(corners[0], corners[1], corners[2]), min / glm::vec3(2, 2, 4));
    EXPECT_EQ(glm::vec3(corners[3], corners[4], corners[5]), max / glm::vec3(2, 2, 4));
    EXPECT_EQ(ReadDBVec3(db, "default::roiMin::1", glm::vec3(0)), min);
    EXPECT_EQ(ReadDBVec3(db, "default::roiMax::-1", glm::vec3(0)), max);

    // Bytes of the box's voxels: the extent in voxels, one byte each, one frame.
    EXPECT_EQ(roi.GetROIDataSize(1, 1), uint64_t(4 * 4 * 4));
    EXPECT_EQ(roi.GetROIDataSize(1, 0), 0u);
    EXPECT_EQ(roi.GetROIDataSize(77, 1), 0u);

    // Stored ids {10, -5, 1, -1, 2} and a damaged record load in their order.
    for (int32_t stored : {10, -5, 2})
    {
        std::string record(28, '\0');
        std::memcpy(record.data(), &stored, 4);
        db.PutRaw("default::roiMeta::" + std::to_string(stored), record);
    }
    db.PutRaw("default::roiMeta::3", "bad");
    VeTest::LogCapture log;
    roi.InjectDB(db);
    EXPECT_TRUE(log.Contains("default::roiMeta::3 cannot be read"));
    std::vector<int> order;
    for (const ROIManager::RoiMeta& meta : roi.GetRoiList())
        order.push_back(meta.id);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 10, -1, -5}));
    EXPECT_EQ(roi.GetRoiList()[0].bb.first, min);
    roi.SetRoiBB(min, max);
    roi.SaveRoiMeta();
    roi.SaveRoiMeta(true);
    EXPECT_EQ(roi.GetRoiList()[3].id, 11);
    EXPECT_EQ(roi.GetRoiList().back().id, -6);

    // Selecting a stored region locks its box and empties the undo stack.
    roi.PushUndoIdPair({4, 5});
    roi.SelectRoiByID(1);
    EXPECT_TRUE(roi.GetLocked());
    EXPECT_TRUE(roi.GetIsRoiDrawn());
    EXPECT_EQ(roi.GetMin(), min);
    EXPECT_EQ(roi.PopUndoIdPair(), glm::uvec2(0));
    // An unknown id clears the selection back to no box.
    roi.SelectRoiByID(404);
    EXPECT_FALSE(roi.GetLocked());
    EXPECT_FALSE(roi.GetShowRoi());
    EXPECT_EQ(roi.GetMax(), glm::vec3(0));

    // Erasing: unknown ids change nothing; keepMeta keeps the record, not the mask.
    db.PutRaw("default::roiMask::2", "mask");
    const int count = roi.GetROICount();
    roi.EraseROI(404, false);
    EXPECT_EQ(roi.GetROICount(), count);
    roi.EraseROI(2, true);
    EXPECT_EQ(roi.GetROICount(), count - 1);
    EXPECT_TRUE(db.Exists("default::roiMeta::2"));
    EXPECT_FALSE(db.Exists("default::roiMask::2"));
    roi.EraseROI(10, false);
    EXPECT_FALSE(db.Exists("default::roiMeta::10"));
}

TEST_F(Region, SizeTexts)
{
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "0.00  B"},        {1000, "1000.00  B"},        {1500, "1.50  KB"},
        {2500000, "2.50  MB"}, {3000000000ull, "3.00  GB"}, {4200000000000ull, "4.20  TB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ROIManager::ConvertROIDataSizeToString(bytes), text) << bytes;
}

TEST_F(Region, MaskIdsNamesColoursAndSettings)
{
    ROIManager& roi = Open();
    EXPECT_EQ(roi.GetMaskID(), 1);
    EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(0, 0));
    roi.SetColocChannels(2, 5);
    roi.SetColocChannels(1, 3);
    EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(0, 3));
    EXPECT_FALSE(roi.ResetNeedRunCountShader());
    roi.SetNeedRunCountShader();
    EXPECT_TRUE(roi.ResetNeedRunCountShader());
    EXPECT_FALSE(roi.ResetNeedRunCountShader());

    // Undo pairs: no id, equal ids and repeats are not pushed.
    for (const glm::uvec2& pair :
         {glm::uvec2(0, 5), glm::uvec2(3, 3), glm::uvec2(2, 7), glm::uvec2(2, 7), glm::uvec2(0, 0)})
        roi.PushUndoIdPair(pair);
    EXPECT_EQ(roi.PopUndoIdPair(), glm::uvec2(2, 7));
    EXPECT_EQ(roi.PopUndoIdPair(), glm::uvec2(0, 0));

    // Names: the decimal id until one is stored; ids that cannot exist are refused.
    EXPECT_EQ(roi.GetMaskNameByID(7), "7");
    roi.UpdateExistingMaskName(7, "nucleus");
    EXPECT_EQ(roi.GetMaskNameByID(7), "nucleus");
    VeTest::LogCapture log;
    roi.UpdateExistingMaskName(70000, "x");
    EXPECT_TRUE(log.Contains("Mask id 70000 does not exist"));
    EXPECT_EQ(roi.GetMaskNameByID(70000), "70000");

    // Colours: the project's colour map, loaded when the store was injected.
    roi.InjectDB(Store());
    roi.SetMaskColorByID(int(0xFF05AB12u), 5);
    EXPECT_EQ(roi.GetMaskColorByID(5), 0xFF05AB12u);
    EXPECT_EQ(roi.GetMaskColorHexStringByID(5), "12ab05ff");
    EXPECT_EQ(roi.GetMaskColorByID(0), 0u);
    for (int id : {65536, -1, 1 << 30})
    {
        roi.SetMaskColorByID(7, id);
        EXPECT_EQ(roi.GetMaskColorByID(id), 0u);
        EXPECT_EQ(roi.GetMaskColorHexStringByID(id), "");
    }
}

TEST_F(Region, TwoDimensionalSegmentationFollowsThePlaneSetting)
{
    ROIManager& roi = Open(glm::vec3(1, 1, 2));
    roi.SetRoiBB(m_lo + glm::vec3(2), m_lo + glm::vec3(8));
    roi.SetEnableResizingForMaskOctree(true);
    roi.SetIs2DSegmentationMode(true);
    EXPECT_FALSE(roi.GetEnableResizingForMaskOctree());
    EXPECT_EQ(roi.Get2DSegmentationSliceCount(), kRegionSide);
    roi.Set2DSegmentationSlice(0);
    EXPECT_EQ(roi.Get2DSegmentationSliceNumber(), 1);
    roi.Set2DSegmentationSlice(1000);
    EXPECT_EQ(roi.Get2DSegmentationSliceNumber(), kRegionSide);
    roi.Set2DSegmentationSlice(3);
    roi.Perform2DSegmentationSlice();
    EXPECT_EQ(roi.GetMin().z, m_lo.z + 4.0f);
    EXPECT_EQ(roi.GetMax().z, m_lo.z + 6.0f);
    EXPECT_EQ(roi.GetMin().x, m_lo.x + 2.0f);

    // Another plane setting switches it off.
    ConfigManager::SetIntVariable("imagingPlaneFor2DSegmentation", 3);
    EXPECT_EQ(roi.Get2DSegmentationSliceCount(), 0);
    const glm::vec3 min = roi.GetMin();
    roi.Perform2DSegmentationSlice();
    EXPECT_EQ(roi.GetMin(), min);
    roi.SetIsRoiDrawn(true);
    EXPECT_FALSE(roi.GetIs2DSegmentationMode());
}

TEST_F(Region, ThresholdKeepsTheActiveWindow)
{
    Open();
    ProjectIO::DBAccessor db = Store();
    Raster mask = Raster::ConstructEmpty(Raster::R8, glm::ivec3(16, 16, 1));
    Raster image = Raster::ConstructEmpty(Raster::R8, glm::ivec3(16, 16, 1));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            mask.GetScanLinePtr(y, 0, true)[x] = 1;
            image.GetScanLinePtr(y, 0, true)[x] = uint8_t(y * 16 + x);
        }
    // No window stored: unchanged.
    Raster same = ROIManager::ThresholdMask(mask, image, db);
    EXPECT_EQ(same.GetScanLinePtr(0, 0, true)[0], 1);

    db.SetValue<std::string>("default::activeRenderer", "mip");
    db.SetValue<std::string>("default::renders::mip::u_threshold",
                             std::to_string(std::log(0.25)) + " " + std::to_string(std::log(0.75)));
    const Raster kept = ROIManager::ThresholdMask(mask, image, db);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(kept.GetScanLinePtr(v / 16, 0, true)[v % 16], (v >= 64 && v <= 191) ? 1 : 0) << v;
}

TEST_F(Region, MeshFillsTheMaskOnceAtATime)
{
    ROIManager& roi = Open();
    std::shared_ptr<DenseVoxelRenderer> dvr = m_project->GetDVR().lock();
    ASSERT_TRUE(dvr);
    dvr->SetMaskVolumeSize(glm::ivec3(kRegionSide));
    VeTest::TriangleMesh sphere = VeTest::Icosphere(3, 5.0f);
    MeshCollider collider;
    collider.Build(sphere.positions, sphere.indices);
    // Voxel (0, 0, 0) at (-7.5, -7.5, -7.5), one unit per voxel.
    glm::mat4 grid(1.0f);
    grid[3] = glm::vec4(-7.5f, -7.5f, -7.5f, 1.0f);
    roi.SetMaskID(9);
    const ROIManager::aabbf box{m_lo + glm::vec3(3), m_lo + glm::vec3(13)};
    roi.MeshToMask(box, {m_lo, m_hi}, grid, dvr, &collider);
    EXPECT_TRUE(roi.GetHasRunningTasks());
    // A second mesh while the first runs is ignored.
    roi.MeshToMask({m_lo, m_hi}, {m_lo, m_hi}, grid, dvr, &collider);
    for (int i = 0; i < 2000 && roi.GetHasRunningTasks(); ++i)
    {
        roi.Update(nullptr, m_project);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(roi.GetHasRunningTasks());
    EXPECT_TRUE(roi.GetLocked());
    EXPECT_EQ(roi.GetMin(), box.first);
    EXPECT_EQ(roi.GetROICount(), 1);
    const std::shared_ptr<Raster> volume = dvr->GetMaskVolume();
    ASSERT_TRUE(volume && volume->Valid());
    const auto id = [&](int x, int y, int z)
    { return reinterpret_cast<const uint16_t*>(volume->GetScanLinePtr(y, z, true))[x]; };
    EXPECT_EQ(id(8, 8, 8), 9);
    EXPECT_EQ(id(7, 8, 9), 9);
    EXPECT_EQ(id(0, 0, 0), 0);
    EXPECT_EQ(id(15, 8, 8), 0);
}

TEST_F(Region, UpdateDrawsTheBoxAndSharesItOnce)
{
    ROIManager& roi = Open();
    GeometryRenderer renderer;
    roi.SetRoiBB(m_lo + glm::vec3(1), m_lo + glm::vec3(3));
    roi.HighlightCorner(2, true);
    roi.Update(&renderer, m_project);
    // Twelve solid edges of width 0.002 in the box's green, and a handle on every corner
    // and edge.
    const auto& vertices = renderer.GetVertices();
    ASSERT_EQ(renderer.GetLineIndices().size(), 24u);
    for (int32_t index : renderer.GetLineIndices())
    {
        EXPECT_EQ(vertices[size_t(index)].GetColour(), glm::ivec4(10, 160, 10, 255));
        EXPECT_EQ(vertices[size_t(index)].size, 0.002f);
    }
    EXPECT_EQ(renderer.GetSWCSphereIndices().size(), 20u);
    ASSERT_EQ(roi.GetRoiCorners().size(), 8u);
    EXPECT_EQ(roi.GetRoiCorners()[0], roi.GetMin());
    EXPECT_EQ(roi.GetRoiCorners()[7], roi.GetMax());
    EXPECT_EQ(roi.GetRoiCorners()[4], glm::vec3(roi.GetMax().x, roi.GetMin().y, roi.GetMin().z));
    ASSERT_EQ(roi.GetRoiEdges().size(), 12u);
    EXPECT_EQ(roi.GetRoiEdges()[3].first, roi.GetMax());
    EXPECT_EQ(roi.GetHighlightedCornerIndex(true), 2);

    // Not drawn: nothing queued, handles forgotten.
    renderer.EndFrame();
    roi.SetDrawBoundingBox(false);
    roi.Update(&renderer, m_project);
    EXPECT_TRUE(renderer.GetVertices().empty());
    EXPECT_TRUE(roi.GetRoiCorners().empty());
    EXPECT_EQ(roi.GetHighlightedCornerIndex(true), -1);

    // A changed box is shared once, as locked.
    StateSync::WorldState& world = *m_core->GetWorldState();
    // Recorded, the client's messages show what was shared.
    MultiplayerClient& client = *m_core->GetMultiplayerClient();
    Qe::FileHandle recording(std::make_unique<MemoryFileAppenable>(), "");
    client.Record(recording);
    roi.SetPerformRoi(true);
    roi.Update(&renderer, m_project);
    roi.Update(&renderer, m_project);
    client.Update(0.0f);
    client.Disconnect();
    EXPECT_FALSE(roi.GetPerformRoi());
    const auto messages = Multiplayer::ReadRecordedMessages(
        reinterpret_cast<const uint8_t*>(recording.GetPointerConst()), recording.GetSize());
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) { return m.code == IStateProcessor::ROI; }),
              1);
    EXPECT_EQ(world.Get<glm::vec3>(StateSync::WorldStateBlock::ROI), roi.GetMin());
    EXPECT_TRUE(world.Get<bool>(StateSync::WorldStateBlock::RoiLocked));
}
