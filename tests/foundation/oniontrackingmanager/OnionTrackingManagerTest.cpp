#include "foundation/oniontrackingmanager/OnionTrackingManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/oniontrackingmanager/OnionTrackingServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/ObjectScene.h"
#include "projectfileio/DBHelpers.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "sharedconstants/AnnotationPalette.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/PythonFixtures.h"
#include "support/RecordBytes.h"
#include "support/TempDir.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
using Shared = std::map<int32_t, OnionTrackingManager::OnionPointSeries>;

class RecordingOnionServices : public OnionTrackingServices
{
public:
    bool IsActiveState() const override { return active; }
    void UpdateMultiTrackingHash(const std::string& hash) override { hashes.push_back(hash); }
    void UpdateMultiTrackingSeries(const Shared& series) override { published.push_back(series); }
    const StateSync::WorldState* GetWorldState() const override { return world; }
    bool IsVoxelProject() const override { return voxel; }
    int GetCurrentFrameId() const override { return frame; }
    glm::mat4 GetTransformation() const override { return transform; }

    bool active = false;
    bool voxel = true;
    int frame = 0;
    glm::mat4 transform{1.0f};
    const StateSync::WorldState* world = nullptr;
    std::vector<std::string> hashes;
    std::vector<Shared> published;
};

using VeTest::Put;

// A series record written field by field as the store keeps it.
std::string Record(const glm::ivec3& colour, const std::vector<std::pair<int32_t, glm::vec3>>& at)
{
    std::string out;
    for (int c = 0; c < 3; ++c)
        Put(out, int32_t(colour[c]));
    VeTest::PutFramePoints(out, at);
    return out;
}

class OnionTracking : public testing::Test
{
protected:
    void SetUp() override
    {
        m_db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        ASSERT_TRUE(m_db.IsOpen());
        m_services = std::make_shared<RecordingOnionServices>();
        m_onion.InjectServices(m_services);
        m_onion.InjectDB(m_db);
        ConfigManager::SetBoolVariable("showOnionSeriesNumbers", false);
        ConfigManager::SetBoolVariable("showOnionTrails", false);
    }
    std::string Raw(const std::string& key) const
    {
        std::string value;
        return m_db.GetRaw(key, value) ? value : std::string("<absent>");
    }
    // One frame at `frame`, drawn into a fresh renderer.
    GeometryRenderer& Frame(int frame)
    {
        m_services->frame = frame;
        m_renderer = std::make_unique<GeometryRenderer>();
        m_onion.Update(m_renderer.get(), nullptr);
        return *m_renderer;
    }
    InteractiveObjectPtr Handle(int id) const { return m_onion.GetSeries().at(id).m_grabHandle; }

    VeTest::ConfigSandbox m_config;
    VeTest::LogCapture m_log;
    VeTest::TempDir m_folder;
    ProjectIO::DBAccessor m_db;
    std::shared_ptr<RecordingOnionServices> m_services;
    OnionTrackingManager m_onion;
    std::unique_ptr<GeometryRenderer> m_renderer;
};
} // namespace

TEST_F(OnionTracking, SeriesTakeTheCurrentOrTheNextFreeID)
{
    EXPECT_EQ(m_onion.GetNextID(), 1);
    EXPECT_EQ(m_onion.GetCurrentSeriesID(), 1);
    EXPECT_FALSE(m_onion.GetCurrentGrabHandle());
    m_onion.PlacePoint({1, 1, 1});
    EXPECT_TRUE(m_onion.GetSeries().empty());

    const glm::ivec3 red = GetOnionColorValue(0);
    m_onion.CreatePointSeries(0, {0, 0, 0}, red);
    m_onion.CreatePointSeries(0, {1, 0, 0}, red); // 1 is taken: the next free ID
    EXPECT_EQ(m_onion.GetCurrentSeriesID(), 2);
    m_onion.SetCurrentSeriesID(4);
    m_onion.CreatePointSeries(0, {2, 0, 0}, red); // 4 is free: used as it is
    EXPECT_EQ(m_onion.GetNextID(), 3);
    EXPECT_EQ(m_onion.GetSeriesID(Handle(4)), 4);
    EXPECT_EQ(m_onion.GetSeriesID(std::make_shared<InteractiveSphere>()), -1);
    m_onion.SetCurrentSeriesID(Handle(2));
    EXPECT_EQ(m_onion.GetCurrentGrabHandle(), Handle(2));
    EXPECT_EQ(m_onion.GetCurrentGrabHandle()->GetPosition(), glm::vec3(1, 0, 0));

    // The frame of the last update is where a point is placed; -1 before it is no frame.
    m_onion.PlacePoint({5, 5, 5});
    EXPECT_EQ(m_onion.GetSeries().at(2).m_framePositions.size(), 1u);
    EXPECT_TRUE(m_log.Contains("outside the project")) << m_log.Text();
    Frame(3);
    m_onion.PlacePoint({5, 5, 5});
    EXPECT_EQ(m_onion.GetSeries().at(2).m_framePositions.at(3), glm::vec3(5, 5, 5));
    EXPECT_EQ(Handle(2)->GetPosition(), glm::vec3(5, 5, 5));

    m_onion.SetFrameCount(3);
    m_onion.CreatePointSeries(3, {0, 0, 0}, red);
    m_onion.CreatePointSeries(-1, {0, 0, 0}, red);
    EXPECT_EQ(m_onion.GetSeries().size(), 3u);
}

TEST_F(OnionTracking, ThePublishedHashIsPythonsSha256OfTheSamePayload)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "onion_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    Frame(0);
    m_onion.CreatePointSeries(0, {1, 2, 3}, {255, 0, 0});
    m_onion.CreatePointSeries(1, {-1.5f, 0.25f, 8}, {12, 34, 56});
    m_onion.CreatePointSeries(0, {5, 5, 5}, {1, 1, 1});
    m_onion.CreatePointSeries(0, {0, 0, 0}, {0, 240, 15});
    m_onion.DeleteSeries(Handle(3));
    m_onion.SetCurrentSeriesID(1);
    Frame(2);
    m_onion.PlacePoint({4, 5, 6.5f});
    m_onion.SetCurrentSeriesID(4);
    Frame(1);
    m_onion.PlacePoint({1e-3f, -7, 3.25f});
    Frame(2);
    m_onion.PlacePoint({9, 9, 9});

    const std::string payload = VeTest::ReadText(reference.File("payload.bin"));
    const std::string hash = VeTest::ReadText(reference.File("payload.sha256"));
    EXPECT_EQ(OnionTrackingManager::EncodePayload(m_onion.GetSeries()), payload);
    EXPECT_EQ(m_onion.GetMultiTrackingHash(), hash);
    ASSERT_FALSE(m_services->hashes.empty());
    EXPECT_EQ(m_services->hashes.back(), hash);
    // The section the world state keeps is the same payload.
    StateSync::WorldState world;
    world.Reset();
    ASSERT_TRUE(StateSync::WorldStateFields::SetMultiTrackingSeriesField(
        world.m_sections, StateSync::MultiTrackingSeriesSection, m_services->published.back()));
    EXPECT_EQ(ProjectIO::DBAccessor::Encode(m_services->published.back()), payload);
}

TEST_F(OnionTracking, RecordsAreWrittenByteForByteAndTheStoreWaitsInSessionsAndDemoMode)
{
    WriteDBVec3(m_db, "voxelSize", {0.5f, 2.0f, 4.0f});
    Frame(2);
    m_onion.CreatePointSeries(2, {1, 2, 4}, {10, 20, 30});
    m_onion.CreatePointSeries(5, {-1, 0, 8}, {1, 2, 3});
    m_onion.SetCurrentSeriesID(1);
    Frame(7);
    m_onion.PlacePoint({0.5f, -2, 0});
    EXPECT_EQ(Raw("default::multiTracking::1"),
              Record({10, 20, 30}, {{2, {2, 1, 1}}, {7, {1, -1, 0}}}));
    EXPECT_EQ(Raw("default::multiTracking::2"), Record({1, 2, 3}, {{5, {-2, 0, 2}}}));

    OnionTrackingManager reopened;
    reopened.InjectDB(m_db);
    ASSERT_EQ(reopened.GetSeries().size(), 2u);
    const auto& series = reopened.GetSeries().at(1);
    EXPECT_EQ(series.m_framePositions, m_onion.GetSeries().at(1).m_framePositions);
    EXPECT_EQ(series.m_color, glm::ivec3(10, 20, 30));
    EXPECT_TRUE(series.m_isGrabHandleDirty);
    EXPECT_EQ(std::dynamic_pointer_cast<InteractiveSphere>(series.m_grabHandle)->GetRadius(), 0.0f);
    EXPECT_EQ(reopened.GetCurrentSeriesID(), 3);

    // A session or demo mode keeps the store; memory and sharing go on.
    const size_t published = m_services->published.size();
    m_services->active = true;
    m_onion.ChangeSeriesColor({9, 9, 9}, Handle(2));
    m_services->active = false;
    ConfigManager::SetBoolVariable("demoMode", true);
    m_onion.DeleteSeries(Handle(1));
    ConfigManager::SetBoolVariable("demoMode", false);
    EXPECT_EQ(m_onion.GetSeries().at(2).m_color, glm::ivec3(9));
    EXPECT_EQ(m_onion.GetSeries().count(1), 0u);
    EXPECT_EQ(Raw("default::multiTracking::2"), Record({1, 2, 3}, {{5, {-2, 0, 2}}}));
    EXPECT_NE(Raw("default::multiTracking::1"), "<absent>");
    EXPECT_GT(m_services->published.size(), published);
    EXPECT_EQ(m_services->published.back().count(1), 0u);
}

TEST_F(OnionTracking, RemovingTheLastPositionRemovesTheSeriesEverywhere)
{
    m_onion.CreatePointSeries(0, {0, 0, 0}, {1, 1, 1});
    m_onion.SetCurrentSeriesID(1);
    Frame(1);
    m_onion.PlacePoint({1, 0, 0});
    const InteractiveObjectPtr handle = Handle(1);
    EXPECT_FALSE(m_onion.RemovePointFromSeries(5, handle));
    EXPECT_FALSE(m_onion.RemovePointFromSeries(0, std::make_shared<InteractiveSphere>()));
    EXPECT_TRUE(m_onion.RemovePointFromSeries(0, handle));
    EXPECT_EQ(Raw("default::multiTracking::1"), Record({1, 1, 1}, {{1, {1, 0, 0}}}));
    EXPECT_TRUE(m_onion.RemovePointFromSeries(1, handle));
    EXPECT_TRUE(m_onion.GetSeries().empty());
    EXPECT_EQ(Raw("default::multiTracking::1"), "<absent>");
    EXPECT_TRUE(m_services->published.back().empty());
    EXPECT_FALSE(handle->GetEnabled());
}

TEST_F(OnionTracking, LoadingConvertsOlderRecordsAndKeepsTheRestOfADamagedStore)
{
    WriteDBVec3(m_db, "voxelSize", {2.0f, 2.0f, 2.0f});
    m_db.PutRaw("default::onion_series::4", Record({1, 2, 3}, {{0, {4, 6, 8}}}));
    m_db.PutRaw("default::multiTracking::2", Record({1, 2, 3}, {{0, {1, 1, 1}}}).substr(0, 17));
    m_db.PutRaw("default::multiTracking::odd", Record({1, 2, 3}, {{0, {1, 1, 1}}}));
    m_db.PutRaw("default::multiTracking::7", Record({1, 2, 3}, {}));
    m_db.PutRaw("default::multiTracking::9", Record({5, 5, 5}, {{3, {1, 2, 3}}}));
    m_onion.InjectDB(m_db);
    EXPECT_EQ(Raw("default::onion_series::4"), "<absent>");
    EXPECT_EQ(Raw("default::multiTracking::4"), Record({1, 2, 3}, {{0, {2, 3, 4}}}));
    ASSERT_EQ(m_onion.GetSeries().size(), 2u);
    EXPECT_EQ(m_onion.GetSeries().at(4).m_framePositions.at(0), glm::vec3(4, 6, 8));
    EXPECT_EQ(m_onion.GetSeries().at(9).m_framePositions.at(3), glm::vec3(2, 4, 6));
    for (const char* reason : {"multiTracking::2 is damaged", "multiTracking::odd names no series",
                               "multiTracking::7 has no position"})
        EXPECT_TRUE(m_log.Contains(reason)) << reason << "\n" << m_log.Text();
}

TEST_F(OnionTracking, EachFrameShowsWhereASeriesIsWithItsLinkAndTrail)
{
    const glm::ivec3 c(100, 50, 25);
    Frame(1);
    m_onion.CreatePointSeries(1, {1, 0, 0}, c);
    Frame(3);
    m_onion.PlacePoint({3, 0, 0});
    struct Case
    {
        int frame;
        glm::vec3 at;
        bool link;
        glm::ivec4 colour;
    };
    // Between two recorded frames: the earlier place, dark, with a link of no length;
    // before the first: the first place, dark, no link.
    for (const Case& k : {Case{2, {1, 0, 0}, true, glm::ivec4(c / 5, 255)},
                          Case{0, {1, 0, 0}, false, glm::ivec4(c / 5, 255)},
                          Case{3, {3, 0, 0}, true, glm::ivec4(c, 255)}})
    {
        const GeometryRenderer& drawn = Frame(k.frame);
        const auto& v = drawn.GetVertices();
        ASSERT_EQ(v.size(), k.link ? 3u : 1u) << k.frame;
        EXPECT_EQ(v.back().position, k.at) << k.frame;
        EXPECT_EQ(v.back().GetColour(), k.colour) << k.frame;
        EXPECT_FLOAT_EQ(v.back().size, GetOnionPointRadius());
        EXPECT_EQ(drawn.GetLineIndices().empty(), !k.link) << k.frame;
        EXPECT_EQ(Handle(1)->GetPosition(), k.at) << k.frame;
        EXPECT_TRUE(Handle(1)->GetEnabled());
    }
    // The trail of a series recorded at 1, 2 and 3, seen at 3: a strip through 2 and 1.
    Frame(2);
    m_onion.PlacePoint({2, 0, 0});
    ConfigManager::SetBoolVariable("showOnionTrails", true);
    const auto& v = Frame(3).GetVertices();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[3].position, glm::vec3(2, 0, 0));
    EXPECT_EQ(v[4].position, glm::vec3(1, 0, 0));
    EXPECT_EQ(v[4].GetColour(), glm::ivec4(c, 100));
    EXPECT_EQ(v[0].position, glm::vec3(2, 0, 0)); // the link from 2 to 3
    EXPECT_EQ(v[0].GetColour().a, 0);

    m_onion.SetHighlightedPoint(Handle(1));
    EXPECT_EQ(Frame(3).GetVertices()[2].GetColour(), glm::ivec4(255, 60, 0, 255));
    m_onion.SetShowPoints(false);
    EXPECT_TRUE(Frame(3).GetVertices().empty());
    EXPECT_FALSE(Handle(1)->GetEnabled());
    m_services->voxel = false;
    m_onion.SetShowPoints(true);
    EXPECT_TRUE(Frame(3).GetVertices().empty());
}

TEST_F(OnionTracking, SharedSeriesAreAdoptedWhenTheirHashDiffersAndNobodyDrags)
{
    StateSync::WorldState world;
    world.Reset();
    m_services->world = &world;
    Frame(0);
    m_onion.CreatePointSeries(0, {0, 0, 0}, {1, 1, 1});
    const InteractiveObjectPtr local = Handle(1);

    OnionTrackingManager::SeriesMap theirs;
    theirs[5].m_framePositions = {{0, {7, 0, 0}}, {4, {8, 0, 0}}};
    theirs[5].m_color = {9, 8, 7};
    const std::string payload = OnionTrackingManager::EncodePayload(theirs);
    Shared section;
    section[5] = theirs[5];
    ASSERT_TRUE(StateSync::WorldStateFields::SetMultiTrackingSeriesField(
        world.m_sections, StateSync::MultiTrackingSeriesSection, section));
    const std::string hash = OnionTrackingManager::HashOf(payload);
    std::memcpy(world.GetFieldData() + StateSync::WorldStateBlock::MultiTrackingHash, hash.data(),
                hash.size());

    // Unchanged state, or a drag in progress: the own series stay.
    Frame(3);
    EXPECT_EQ(m_onion.GetSeries().count(1), 1u);
    world.m_changed = true;
    m_onion.SetIsDragging(true, false);
    Frame(3);
    EXPECT_EQ(m_onion.GetSeries().count(1), 1u);
    m_onion.SetIsDragging(false, false);
    Frame(3);
    ASSERT_EQ(m_onion.GetSeries().size(), 1u);
    EXPECT_EQ(m_onion.GetSeries().at(5).m_color, glm::ivec3(9, 8, 7));
    EXPECT_EQ(Handle(5)->GetPosition(), glm::vec3(7, 0, 0));
    EXPECT_EQ(std::dynamic_pointer_cast<InteractiveSphere>(Handle(5))->GetRadius(), 0.0f);
    EXPECT_EQ(m_onion.GetMultiTrackingHash(), hash);
    const auto group = m_onion.GetObjectScene()->GetGroup("Default");
    EXPECT_EQ(std::count(group.begin(), group.end(), local), 0);
}

// The world state's series map is the manager's own type: its colour and positions travel,
// its handle and dirty flag read back at their defaults, also over series that had them.
TEST(OnionTrackingSeries, TheSharedFormCarriesColourAndPositionsOnly)
{
    OnionTrackingManager::OnionPointSeries series;
    series.m_framePositions = {{2, glm::vec3(1.5f, -2, 4)}};
    series.m_color = {10, 20, 30};
    series.m_grabHandle = std::make_shared<InteractiveSphere>();
    series.m_isGrabHandleDirty = true;
    const std::map<int32_t, OnionTrackingManager::OnionPointSeries> shared = {{7, series}};

    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), {});
    QeSerialisation::Write(file, shared);
    std::string expected;
    Put(expected, int32_t(1));
    Put(expected, int32_t(7));
    expected += Record({10, 20, 30}, {{2, glm::vec3(1.5f, -2, 4)}});
    ASSERT_EQ(file.GetSize(), 40u); // 4 + (20 + 16 x positions)
    EXPECT_EQ(std::string(file.GetPointerConst(), file.GetSize()), expected);

    // Read over the series as it was: nothing local survives.
    std::map<int32_t, OnionTrackingManager::OnionPointSeries> back = shared;
    file.Seek(0);
    QeSerialisation::Read(file, back);
    ASSERT_EQ(back.count(7), 1u);
    EXPECT_EQ(back.at(7).m_color, series.m_color);
    EXPECT_EQ(back.at(7).m_framePositions, series.m_framePositions);
    EXPECT_EQ(back.at(7).m_grabHandle, nullptr);
    EXPECT_FALSE(back.at(7).m_isGrabHandleDirty);
    OnionTrackingManager::OnionPointSeries record = series;
    file.Seek(8);
    QeSerialisation::Read(file, record);
    EXPECT_EQ(record.m_grabHandle, nullptr);
    EXPECT_FALSE(record.m_isGrabHandleDirty);

    // The section accessors take the same map.
    StateSync::SectionedBuffer sections;
    ASSERT_TRUE(StateSync::WorldStateFields::SetMultiTrackingSeriesField(
        sections, StateSync::MultiTrackingSeriesSection, shared));
    back = shared;
    ASSERT_TRUE(StateSync::WorldStateFields::GetMultiTrackingSeriesField(
        sections, StateSync::MultiTrackingSeriesSection, back));
    EXPECT_EQ(back.at(7).m_framePositions, series.m_framePositions);
    EXPECT_EQ(back.at(7).m_grabHandle, nullptr);
    EXPECT_FALSE(back.at(7).m_isGrabHandleDirty);
}
