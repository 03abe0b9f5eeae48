#include "core/Core.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projects/BaseProject.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"
#include "support/gl/HeadlessGLContext.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

using namespace OctreeTest;
using Access = OctreeDriverTestAccess;

TEST(OctreeDriverTree, NodeCountsAndChildBoxes)
{
    EXPECT_EQ(OctreeDriver::NodeCount(8, 2), 73);
    EXPECT_EQ(OctreeDriver::NodeCount(4, 2), 21);
    EXPECT_EQ(OctreeDriver::NodeCount(8, 0), 1);
    const BlockBox box{{0, 0, 0}, {8, 4, 2}};
    const BlockBox c5 = OctreeDriver::ChildBox(box, 5, 8); // x upper, y lower, z upper
    EXPECT_EQ(c5.min, glm::vec3(4, 0, 1));
    EXPECT_EQ(c5.max, glm::vec3(8, 2, 2));
    const BlockBox flat = OctreeDriver::ChildBox(box, 2, 4); // y upper, z whole
    EXPECT_EQ(flat.min, glm::vec3(0, 2, 0));
    EXPECT_EQ(flat.max, glm::vec3(4, 4, 2));
    VeTest::MessageBoxScript boxes;
    const BlockBox bad = OctreeDriver::ChildBox(box, 8, 8);
    EXPECT_EQ(bad.max, glm::vec3(0));
    EXPECT_EQ(boxes.AssertCount(), 1u);
}

class OctreeDriverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_gl.Valid()) << m_gl.Error(); }

    // A 64-cubed 16-bit volume in 16-cubed blocks (height 2, 73 nodes) unless told.
    void Open(const glm::ivec3& blockSize = glm::ivec3(16), int height = 2,
              const std::set<int>& skipped = {}, const Source& source = Source())
    {
        m_project = Convert(m_dir.Path(), source, blockSize, height, skipped);
        ASSERT_EQ(m_project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
        m_placement = Placement(glm::vec3(blockSize * (1 << height)));
        m_driver.Init(m_project, &m_placement, nullptr, &m_renderer, nullptr, false);
    }

    // In front of the volume, one room unit from its centre.
    Qe::Camera Front() const
    {
        const glm::vec3 centre = UserCoordinateFrameTransformation::k_roomCentre;
        return CameraAt(centre + glm::vec3(0, 0, 1.0f), centre);
    }

    // Fills the budget of the software renderer so that `blocks` blocks fit beside what
    // the driver's placeholders hold.
    void AllowBlocks(double blocks)
    {
        const double held = double(VoxelTexture3D::GetTotalHeldBytes());
        ConfigManager::SetIntVariable("softwareVideoMemoryKB",
                                      int32_t((held + blocks * m_driver.GetBlockBytes()) / 1024));
    }

    // Updates until the root is on the GPU; false when it never arrives.
    bool StreamTheRoot()
    {
        for (int i = 0; i < 2000 && !Access::Loaded(m_driver, 0); ++i)
        {
            m_driver.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Access::Loaded(m_driver, 0);
    }

    // Asks the storage for the root's children until it holds all eight.
    void ReadTheChildren()
    {
        for (int i = 0; i < 2000; ++i)
        {
            bool all = true;
            for (int c = 1; c <= 8; ++c)
                all = m_project.GetBlock(0, c, true, [] { return true; }).Valid() && all;
            if (all)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    VeTest::HeadlessGLContext m_gl{VeTest::HeadlessGLContext::Profile::Compatibility45};
    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_dir;
    DenseVoxelRenderer m_renderer;
    ProjectIO::Project m_project;
    UserCoordinateFrameTransformation m_placement;
    OctreeDriver m_driver;
};

TEST_F(OctreeDriverTest, CacheIsSizedFromFreeVideoMemory)
{
    ConfigManager::SetIntVariable("softwareVideoMemoryKB", 2 * 1024 * 1024);
    Open(glm::ivec3(32), 1); // 32-cubed 16-bit blocks: 65,536 bytes
    EXPECT_EQ(m_driver.GetBlockCount(), 9);
    EXPECT_EQ(m_driver.GetBlockBytes(), 65536);
    EXPECT_EQ(m_driver.GetMaxCachedBlockCount(), 26214);
    ConfigManager::SetIntVariable("softwareVideoMemoryKB", 1024);
    m_driver.Init(m_project, &m_placement, nullptr, &m_renderer, nullptr, false);
    EXPECT_EQ(m_driver.GetMaxCachedBlockCount(), 27);
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 0);
    m_driver.SetResolutionMode(-1);
    EXPECT_TRUE(m_driver.GetIsLevelFixed());
}

TEST_F(OctreeDriverTest, BeforeTheFirstDrawOnlyTheRootIsWanted)
{
    Open();
    StreamTheRoot();
    m_driver.Update();
    EXPECT_TRUE(Access::Loaded(m_driver, 0));
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 1);
    EXPECT_TRUE(Access::Requests(m_driver).empty());
}

TEST_F(OctreeDriverTest, MaxLevelOneStreamsOnlyTheRoot)
{
    ConfigManager::SetIntVariable("maxLevel", 1);
    Open();
    const Qe::Camera camera = Front();
    ASSERT_TRUE(StreamUntilComplete(m_driver, [&] { View(m_driver, m_placement, camera); }));
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 1);
    BlockBox root;
    m_placement.GetBoundingBox(root.min, root.max);
    m_driver.CollectDrawBlocks(0, root);
    const auto list = m_driver.GetDrawList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].block, 0);
}

TEST_F(OctreeDriverTest, StreamingRefinesTheViewWithoutHoles)
{
    Open();
    const Qe::Camera camera = Front();
    ASSERT_TRUE(StreamUntilComplete(m_driver, [&] { View(m_driver, m_placement, camera); }));
    EXPECT_GT(m_driver.GetResidentBlockCount(), 9); // some leaves are on the GPU
    BlockBox root;
    m_placement.GetBoundingBox(root.min, root.max);
    m_driver.CollectDrawBlocks(0, root);
    const auto list = m_driver.GetDrawList();
    // The drawn blocks tile the volume, each resident, front to back near the viewer.
    double volume = 0.0;
    for (const DrawBlock& b : list)
    {
        EXPECT_TRUE(m_driver.GetNodeByID(b.block)->texture.HasData()) << b.block;
        const glm::vec3 size = b.box.max - b.box.min;
        volume += double(size.x) * size.y * size.z;
    }
    EXPECT_DOUBLE_EQ(volume, 64.0 * 64.0 * 64.0);
    bool hasLeaf = false;
    for (const DrawBlock& b : list)
        hasLeaf = hasLeaf || m_driver.LevelOf(b.block) == 2;
    EXPECT_TRUE(hasLeaf);
    // The nearest block comes first: in front (z > 0 faces the camera).
    EXPECT_GT(list.front().box.max.z, 0.0f);
}

TEST_F(OctreeDriverTest, RequestsAreServedNearestFirst)
{
    Open();
    // Room for the root and its eight children.
    AllowBlocks(20.0);
    const Qe::Camera camera = Front();
    // Before the first view only the root is wanted.
    ASSERT_TRUE(StreamTheRoot());
    // The children are read by the storage's workers; ask until all are held.
    ReadTheChildren();
    View(m_driver, m_placement, camera);
    m_driver.Update();
    const auto& requests = Access::Requests(m_driver);
    ASSERT_EQ(requests.size(), 8u);
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_LE(requests[i - 1].distance, requests[i].distance);
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_TRUE(Access::Loaded(m_driver, requests[i].block)) << i;
    EXPECT_EQ(m_driver.GetCountOfMissingBlock(), 0);
}

// While the view moves at most the upload cap goes up per update (here one block: the
// update that reaches it uploads one more), so that a moving frame keeps its pace; once
// the view holds still, every block that has arrived goes up in the same update.
TEST_F(OctreeDriverTest, TheUploadCapHoldsWhileTheViewMovesAndIsLiftedWhileItIsStill)
{
    Open();
    AllowBlocks(40.0);
    Access::SetUploadCap(m_driver, uint64_t(m_driver.GetBlockBytes()));
    ASSERT_TRUE(StreamTheRoot());
    ReadTheChildren();
    const glm::vec3 centre = UserCoordinateFrameTransformation::k_roomCentre;
    auto viewFrom = [&](float shift)
    { View(m_driver, m_placement, CameraAt(centre + glm::vec3(shift, 0, 1.0f), centre)); };
    int64_t resident = m_driver.GetResidentBlockCount();
    for (int frame = 1; frame <= 2; ++frame)
    {
        viewFrom(0.001f * float(frame));
        m_driver.Update();
        EXPECT_EQ(m_driver.GetResidentBlockCount(), resident + 2) << frame;
        resident = m_driver.GetResidentBlockCount();
    }
    // The same view again: the four children left go up at once.
    viewFrom(0.002f);
    m_driver.Update();
    for (int c = 1; c <= 8; ++c)
        EXPECT_TRUE(Access::Loaded(m_driver, c)) << c;
}

// The storage of the blocks being read is made while they are read, and the upload that
// follows fills it in place with the block's voxels; a budget with no room beyond the
// blocks the view holds makes none.
TEST_F(OctreeDriverTest, StorageForAwaitedBlocksIsMadeWhileTheyAreRead)
{
    Open();
    // Eight blocks' worth of video memory must stay free: no storage is made ahead.
    AllowBlocks(8.5);
    m_driver.Update();
    EXPECT_TRUE(Access::Spares(m_driver).empty());

    // A project of its own holds no block yet.
    const std::filesystem::path other = m_dir.Path() / "other";
    std::filesystem::create_directories(other);
    m_project = Convert(other, Source(), glm::ivec3(16), 2);
    m_driver.Init(m_project, &m_placement, nullptr, &m_renderer, nullptr, false);
    AllowBlocks(40.0);
    // The first update asks for the root, which the storage is still reading.
    m_driver.Update();
    ASSERT_FALSE(Access::Loaded(m_driver, 0));
    ASSERT_EQ(Access::Spares(m_driver).size(), 1u);
    const uint32_t made = Access::Spares(m_driver).back().GetTextureID();
    EXPECT_EQ(Access::Spares(m_driver).back().GetSize(), glm::ivec3(16));
    ASSERT_TRUE(StreamTheRoot());
    VoxelTexture3D& root = m_driver.GetNodeByID(0)->texture;
    EXPECT_EQ(root.GetTextureID(), made);
    const Raster block = m_project.GetBlockSynchronous(0, 0, MemoryReservation(), false);
    const std::vector<uint16_t> held = root.ReadUInt16();
    ASSERT_EQ(held.size(), size_t(16 * 16 * 16));
    int wrong = 0;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
        {
            const uint16_t* line =
                reinterpret_cast<const uint16_t*>(block.GetScanLinePtr(y, z, true));
            for (int x = 0; x < 16; ++x)
                wrong += held[size_t((z * 16 + y) * 16 + x)] != line[x] ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0);
    // Nothing awaited: no storage is kept aside.
    m_driver.Update();
    EXPECT_TRUE(Access::Spares(m_driver).empty());
}

// A view that needs more blocks than the cache holds settles on coarser levels where the
// budget runs out: sibling groups that fit are streamed nearest first, the others are not
// asked for, nothing is evicted and asked for again, and the view completes.
TEST_F(OctreeDriverTest, AViewLargerThanTheBudgetSettlesOnCoarserLevels)
{
    Open();
    // 30 blocks in all: the budget keeps 23 resident (80 %, and 8 blocks' worth free),
    // enough for the root, its eight children and one group of leaves, while the view
    // near the volume wants most of the 64 leaves.
    AllowBlocks(30.0);
    const Qe::Camera camera = Front();
    auto view = [&] { View(m_driver, m_placement, camera, 256.0f); };
    ASSERT_TRUE(StreamUntilComplete(m_driver, view));
    const int64_t resident = m_driver.GetResidentBlockCount();
    EXPECT_LE(resident, 23);
    std::vector<bool> loaded;
    for (int id = 0; id < m_driver.GetBlockCount(); ++id)
        loaded.push_back(Access::Loaded(m_driver, id));
    for (int frame = 0; frame < 20; ++frame)
    {
        view();
        m_driver.Update();
        ASSERT_EQ(m_driver.GetCountOfMissingBlock(), 0) << frame;
        ASSERT_TRUE(Access::Requests(m_driver).empty()) << frame;
    }
    EXPECT_EQ(m_driver.GetResidentBlockCount(), resident);
    for (int id = 0; id < m_driver.GetBlockCount(); ++id)
        EXPECT_EQ(Access::Loaded(m_driver, id), loaded[size_t(id)]) << id;

    // What is drawn tiles the volume with resident blocks, refined where the budget let
    // it: some leaves, and level-1 blocks where the leaves did not fit.
    BlockBox root;
    m_placement.GetBoundingBox(root.min, root.max);
    m_driver.CollectDrawBlocks(0, root);
    double volume = 0.0;
    std::set<int> levels;
    for (const DrawBlock& b : m_driver.GetDrawList())
    {
        EXPECT_TRUE(m_driver.GetNodeByID(b.block)->texture.HasData()) << b.block;
        const glm::vec3 size = b.box.max - b.box.min;
        volume += double(size.x) * size.y * size.z;
        levels.insert(m_driver.LevelOf(b.block));
    }
    EXPECT_DOUBLE_EQ(volume, 64.0 * 64.0 * 64.0);
    EXPECT_EQ(levels, (std::set<int>{1, 2}));

    // A larger budget lets the same view refine further.
    AllowBlocks(120.0);
    ASSERT_TRUE(StreamUntilComplete(m_driver, view));
    EXPECT_GT(m_driver.GetResidentBlockCount(), resident);
}

// Moving from one corner of the volume to the opposite one under a tight budget evicts
// the leaves of the first view to make room for those of the second within one update;
// their storage is filled again with the new blocks. Every resident slot must then hold
// its own block's voxels.
TEST_F(OctreeDriverTest, StorageHandedOnByEvictionHoldsTheNewBlock)
{
    Open();
    AllowBlocks(30.0);
    const glm::vec3 centre = UserCoordinateFrameTransformation::k_roomCentre;
    const glm::vec3 corner(0.25f, 0.25f, 0.0f), out(0.0f, 0.0f, 0.55f);
    // Each looks away from the other's corner, so the other's leaves leave the view.
    const Qe::Camera front = CameraAt(centre + corner + out, centre + 2.0f * corner);
    const Qe::Camera back = CameraAt(centre - corner + out, centre - 2.0f * corner);
    ASSERT_TRUE(StreamUntilComplete(m_driver, [&] { View(m_driver, m_placement, front, 256.0f); }));
    std::map<uint32_t, int> firstOwner; // GL texture -> block, first view
    for (int id = 0; id < m_driver.GetBlockCount(); ++id)
        if (m_driver.GetNodeByID(id)->texture.HasData())
            firstOwner[m_driver.GetNodeByID(id)->texture.GetTextureID()] = id;
    ASSERT_TRUE(StreamUntilComplete(m_driver, [&] { View(m_driver, m_placement, back, 256.0f); }));

    int handedOn = 0, resident = 0;
    for (int id = 0; id < m_driver.GetBlockCount(); ++id)
    {
        VoxelTexture3D& texture = m_driver.GetNodeByID(id)->texture;
        if (!texture.HasData())
            continue;
        ++resident;
        auto owner = firstOwner.find(texture.GetTextureID());
        handedOn += owner != firstOwner.end() && owner->second != id ? 1 : 0;
        const Raster block = m_project.GetBlockSynchronous(0, id, MemoryReservation(), false);
        ASSERT_EQ(texture.GetSize(), block.GetSize()) << id;
        const std::vector<uint16_t> held = texture.ReadUInt16();
        const glm::ivec3 s = block.GetSize();
        int wrong = 0;
        for (int z = 0; z < s.z; ++z)
            for (int y = 0; y < s.y; ++y)
            {
                const uint16_t* line =
                    reinterpret_cast<const uint16_t*>(block.GetScanLinePtr(y, z, true));
                for (int x = 0; x < s.x; ++x)
                    wrong += held[size_t((z * s.y + y) * s.x + x)] != line[x] ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0) << "block " << id;
    }
    EXPECT_EQ(resident, m_driver.GetResidentBlockCount());
    EXPECT_GT(handedOn, 0);
}

TEST_F(OctreeDriverTest, EvictionRemovesTheLeastRecentlyUsed)
{
    Open();
    const Raster block = m_project.GetBlockSynchronous(0, 1, MemoryReservation(), false);
    for (int id = 1; id <= 8; ++id)
        ASSERT_TRUE(Access::Upload(m_driver, id, block));
    Access::Touch(m_driver, 1);
    Access::Touch(m_driver, 2);
    Access::Evict(m_driver, 5 * uint64_t(m_driver.GetBlockBytes()));
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 5);
    for (int id = 1; id <= 8; ++id)
        EXPECT_EQ(Access::Loaded(m_driver, id), id < 3 || id > 5) << id;
    // Keeping a subset empties the others and leaves the heap with the kept blocks.
    m_driver.ReduceCacheByIDs({1, 7});
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 2);
    Access::Evict(m_driver, 0);
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 0);
    m_driver.ReduceCacheByIDs({});
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 0);
}

// A block whose upload fails is asked for again once; failing twice it is left out like
// a block the project does not store, with one warning.
TEST_F(OctreeDriverTest, ABlockThatFailsToUploadTwiceIsLeftOut)
{
    Open();
    VeTest::LogCapture log;
    const Raster good = m_project.GetBlockSynchronous(0, 2, MemoryReservation(), false);
    ASSERT_TRUE(Access::Upload(m_driver, 2, good));
    ASSERT_EQ(m_driver.GetResidentBlockCount(), 1);
    EXPECT_FALSE(Access::Upload(m_driver, 1, Raster()));
    EXPECT_FALSE(Access::Absent(m_driver, 1));
    EXPECT_FALSE(log.Contains("could not be uploaded"));
    EXPECT_FALSE(Access::Upload(m_driver, 1, Raster()));
    EXPECT_TRUE(Access::Absent(m_driver, 1));
    EXPECT_TRUE(log.Contains("Block 1 of frame 0 could not be uploaded"));
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 1); // the others stay
}

TEST_F(OctreeDriverTest, StillWantedChecksFollowTheView)
{
    Open();
    View(m_driver, m_placement, Front());
    m_driver.Update();
    BlockBox root;
    m_placement.GetBoundingBox(root.min, root.max);
    const BlockRequest seen{1, 0.0f, root, OctreeDriver::ChildBox(root, 0, 8)};
    // Behind the viewer: out of the frustum.
    const BlockBox behind{{-8, -8, 200}, {8, 8, 216}};
    const BlockRequest hidden{2, 0.0f, behind, behind};
    Access::SetMissing(m_driver, 5);
    EXPECT_TRUE(Access::StillWanted(m_driver, seen)());
    EXPECT_FALSE(Access::StillWanted(m_driver, hidden)());
    EXPECT_EQ(m_driver.GetCountOfMissingBlock(), 4);
    // A check the storage runs after the driver is gone reads nothing.
    std::function<bool()> late;
    {
        OctreeDriver gone;
        late = Access::StillWanted(gone, seen);
    }
    EXPECT_FALSE(late());
}

TEST_F(OctreeDriverTest, AbsentBlocksAreNotDrawnNorAskedForAgain)
{
    VeTest::MessageBoxScript boxes;
    // Child 3 of the root and all its children are not stored, nor leaf 9 (child 0 of 1).
    std::set<int> skipped = {3, 9};
    for (int c = 0; c < 8; ++c)
        skipped.insert(3 * 8 + 1 + c);
    Open(glm::ivec3(16), 2, skipped);
    const Qe::Camera camera =
        CameraAt(UserCoordinateFrameTransformation::k_roomCentre, // inside
                 UserCoordinateFrameTransformation::k_roomCentre + glm::vec3(0, 0, -1));
    ASSERT_TRUE(StreamUntilComplete(m_driver, [&] { View(m_driver, m_placement, camera); }));
    EXPECT_TRUE(Access::Absent(m_driver, 3));
    EXPECT_TRUE(Access::Absent(m_driver, 9));
    m_driver.Update();
    for (const BlockRequest& r : Access::Requests(m_driver))
        EXPECT_TRUE(r.block != 3 && r.block != 9) << r.block;
    BlockBox root;
    m_placement.GetBoundingBox(root.min, root.max);
    m_driver.CollectDrawBlocks(0, root);
    for (const DrawBlock& b : m_driver.GetDrawList())
    {
        EXPECT_NE(b.block, 3);
        EXPECT_NE(b.block, 9);
    }
    // Reading a value there finds nothing rather than waiting.
    EXPECT_EQ(m_driver.GetValueAtPosition(0, 0, glm::vec3(-31.5f, -31.5f, -31.5f)), 0);
}

TEST_F(OctreeDriverTest, ABlockThatCannotBeReadIsDoneOnceGivenUp)
{
    VeTest::LogCapture log;
    const std::filesystem::path path =
        Convert(m_dir.Path(), Source(), glm::ivec3(16), 2).GetPathToVegFile();
    {
        // Leaf 9's record is damaged (its end marker overwritten); the index still
        // names it.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        uint64_t indexOffset = 0, entry = 0;
        int32_t bodySize = 0;
        file.seekg(-12, std::ios::end);
        file.read(reinterpret_cast<char*>(&indexOffset), 8);
        file.seekg(std::streamoff(indexOffset + 12 + 8 * 9));
        file.read(reinterpret_cast<char*>(&entry), 8);
        file.seekg(std::streamoff(entry + 4));
        file.read(reinterpret_cast<char*>(&bodySize), 4);
        file.seekp(std::streamoff(entry + 20 + uint64_t(bodySize)));
        file.write("\0\0\0\0", 4);
    }
    m_project = ProjectIO::OpenProject(path);
    ASSERT_EQ(m_project.GetStatus(), ProjectIO::PS_OPEN);
    m_placement = Placement(glm::vec3(64));
    m_driver.Init(m_project, &m_placement, nullptr, &m_renderer, nullptr, false);
    const Qe::Camera camera =
        CameraAt(UserCoordinateFrameTransformation::k_roomCentre, // inside
                 UserCoordinateFrameTransformation::k_roomCentre + glm::vec3(0, 0, -1));
    ASSERT_TRUE(StreamUntilComplete(m_driver, [&] { View(m_driver, m_placement, camera); }));
    EXPECT_TRUE(Access::Absent(m_driver, 9));
    const std::vector<std::string> calls = log.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call)
                            { return call.find("could not be read") != std::string::npos; }),
              1)
        << log.Text();
}

TEST_F(OctreeDriverTest, FixedLevelWithARegionLoadsTheBlocksOfTheRegion)
{
    Open();
    m_driver.SetResolutionMode(1);
    m_driver.UpdateFixedLevel(9, true);
    EXPECT_EQ(m_driver.GetFixedLevel(), 2);
    // Within the upper octant (+x, +y, +z), away from its faces: 2 x 2 x 2 leaves.
    const glm::vec3 roiMin(1, 1, 1), roiMax(31, 31, 31);
    ASSERT_TRUE(StreamUntilComplete(m_driver, [&] { m_driver.SetRoi(roiMin, roiMax); }));
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 8);
    BlockBox root;
    m_placement.GetBoundingBox(root.min, root.max);
    std::set<uint64_t> drawn;
    m_driver.CollectFixedLevelBlocks(0, root, drawn);
    EXPECT_EQ(drawn.size(), 8u);
    for (uint64_t id : drawn)
    {
        EXPECT_EQ(m_driver.LevelOf(int64_t(id)), 2);
        EXPECT_EQ((id - 9) / 8, 7u) << id; // children of node 8, the upper octant
    }
    // The region lives for one update: without it the whole level is wanted.
    m_driver.Update();
    EXPECT_EQ(Access::Requests(m_driver).size(), 56u);
}

TEST_F(OctreeDriverTest, FixedLevelLimitFromARegion)
{
    Open();
    m_driver.UpdateMaxFixedLevelByRoi({-32, -32, -32}, {32, 32, 32});
    EXPECT_EQ(m_driver.GetMaxFixedLevel(), 2); // 64 leaves fit in the cache
    m_placement.SetBoundingBox({-32, -32, 0}, {32, 32, 0});
    m_driver.SetResolutionMode(1);
    m_driver.UpdateMaxFixedLevelByRoi({-1, -1, -1}, {1, 1, 1});
    EXPECT_EQ(m_driver.GetResolutionMode(), 0);
    EXPECT_EQ(m_driver.GetMaxFixedLevel(), 0);
    EXPECT_EQ(m_driver.GetFixedLevel(), 0);
}

TEST_F(OctreeDriverTest, AViewAwayFromTheVolumeAsksForNothingButTheRoot)
{
    Open();
    const glm::vec3 centre = UserCoordinateFrameTransformation::k_roomCentre;
    const Qe::Camera away =
        CameraAt(centre + glm::vec3(0, 0, 1.0f), centre + glm::vec3(0, 0, 5.0f));
    ASSERT_TRUE(StreamUntilComplete(m_driver, [&] { View(m_driver, m_placement, away); }));
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 1);
}

TEST_F(OctreeDriverTest, CutPlaneListKeepsTenEntries)
{
    VeTest::LogCapture log;
    Open();
    const glm::vec4 a(1, 0, 0, -1), b(0, 1, 0, 2);
    m_driver.SelectCutplaneIndex(10);
    EXPECT_EQ(m_driver.GetCutplaneIndex(), 0);
    EXPECT_TRUE(log.Contains("Cut plane 10 does not exist"));
    EXPECT_EQ(m_driver.SetCutPlaneObject(a), 1);
    EXPECT_EQ(m_driver.NextCutplane(), 1);
    EXPECT_EQ(m_driver.SetCutPlaneObject(b), 2);
    EXPECT_EQ(m_driver.GetCutPlaneCount(), 2);
    m_driver.RemoveCutplane(0);
    auto list = m_driver.GetCutPlaneList();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0], b);
    EXPECT_EQ(list[1], glm::vec4(0));
    EXPECT_EQ(m_driver.GetCutPlaneCount(), 1);
    EXPECT_EQ(m_driver.GetCutplaneIndex(), 1);
    m_driver.RemoveCutplane(12);
    EXPECT_EQ(m_driver.GetCutPlaneCount(), 1);
    for (int i = 0; i < 12; ++i)
        m_driver.NextCutplane();
    EXPECT_EQ(m_driver.GetCutplaneIndex(), 3); // wraps after 9
    m_driver.ResetCutplane();
    EXPECT_EQ(m_driver.GetCutPlaneCount(), 0);
    EXPECT_EQ(m_driver.GetCutPlaneList(), std::vector<glm::vec4>(10, glm::vec4(0)));
    EXPECT_EQ(m_driver.PreviousCutplane(), 0);
}

TEST_F(OctreeDriverTest, StreamingSkipsBlocksACutPlaneRemoves)
{
    Open();
    m_driver.SetCutPlaneObject({1, 0, 0, -1}); // keeps x >= 1
    m_driver.SetResolutionMode(1);
    ASSERT_TRUE(StreamUntilComplete(m_driver));
    EXPECT_EQ(m_driver.GetResidentBlockCount(), 32);
    for (int id = 9; id < 73; ++id)
        if (Access::Loaded(m_driver, id))
        {
            EXPECT_EQ(((id - 9) >> 3) & 1, 1) << id; // its level-1 ancestor is in the upper x half
        }
}

// With "showSubBoundBoxs" every node where the traversal stops is drawn as a box into the
// front geometry of the driver's project: green for inner nodes, yellow for the last
// level; at a fixed level the drawn blocks, yellow. Without the setting nothing.
// A project of no particular kind: only its front geometry is looked at.
struct PlainProject : BaseProject
{
    explicit PlainProject(ProjectServices* core) : BaseProject(core, false) {}
    Type GetType() const override { return Type_Unknown; }
    void OnNonUIRender(int, bool, Qe::Camera*) override {}
};

// The solid boxes drawn into a renderer: each is one strip of ten vertices from its min
// corner (max corner seventh) and three edges of two.
struct DrawnBox
{
    glm::vec3 min, max;
    glm::ivec4 colour;
};
std::vector<DrawnBox> DrawnBoxes(const GeometryRenderer& renderer)
{
    std::vector<DrawnBox> boxes;
    const auto& v = renderer.GetVertices();
    for (size_t i = 0; i + 16 <= v.size(); i += 16)
        boxes.push_back({v[i].position, v[i + 7].position, v[i].GetColour()});
    return boxes;
}

TEST_F(OctreeDriverTest, DebugBoxesShowTheChosenNodes)
{
    Core core;
    // Made after the core it holds, so that it goes first.
    OctreeDriver driver;
    BaseProject* project = new PlainProject(&core);
    core.SetProject(project);
    GeometryRenderer* front = project->GetGrFront();
    ASSERT_NE(front, nullptr);
    m_project = Convert(m_dir.Path(), Source(), glm::ivec3(16), 2);
    m_placement = Placement(glm::vec3(64));
    driver.Init(m_project, &m_placement, nullptr, &m_renderer, &core, false);
    const Qe::Camera camera = Front();
    ASSERT_TRUE(StreamUntilComplete(driver, [&] { View(driver, m_placement, camera); }));
    EXPECT_TRUE(front->GetVertices().empty());

    ConfigManager::SetBoolVariable("showSubBoundBoxs", true);
    front->EndFrame();
    driver.Update();
    BlockBox root;
    m_placement.GetBoundingBox(root.min, root.max);
    driver.CollectDrawBlocks(0, root);
    const auto list = driver.GetDrawList();
    const std::vector<DrawnBox> boxes = DrawnBoxes(*front);
    ASSERT_EQ(boxes.size(), list.size());
    // Solid: twelve line pairs a box.
    EXPECT_EQ(front->GetLineIndices().size(), 24 * list.size());
    for (const DrawBlock& b : list)
    {
        const auto box = std::find_if(boxes.begin(), boxes.end(),
                                      [&](const DrawnBox& q)
                                      { return q.min == b.box.min && q.max == b.box.max; });
        ASSERT_NE(box, boxes.end()) << b.block;
        EXPECT_EQ(box->colour, driver.LevelOf(b.block) == 2 ? glm::ivec4(10, 10, 1, 255)
                                                            : glm::ivec4(1, 10, 1, 255));
    }

    driver.SetResolutionMode(1);
    driver.UpdateFixedLevel(1, true);
    ASSERT_TRUE(StreamUntilComplete(driver));
    driver.ClearDrawList();
    std::set<uint64_t> drawn;
    driver.CollectFixedLevelBlocks(0, root, drawn);
    front->EndFrame();
    driver.Update();
    const std::vector<DrawnBox> fixed = DrawnBoxes(*front);
    ASSERT_EQ(fixed.size(), 8u);
    for (const DrawnBox& q : fixed)
        EXPECT_EQ(q.colour, glm::ivec4(10, 10, 1, 255));
    ConfigManager::SetBoolVariable("showSubBoundBoxs", false);
}
