// The counting points of a project: their store records byte by byte, loading, the store
// guard, identifiers, erasing and counts, temporary points and the world state.
#include "CountingTestSupport.h"

#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "projectfileio/DBHelpers.h"
#include "statesync/WorldStateFields.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"

#include <thread>

using namespace CountingTest;
using ColorPoint = CountingPointManager::ColorPoint;

namespace
{
class CountingPoints : public CountingFixture
{
protected:
    void StoreVoxelSize(const glm::vec3& size)
    {
        ASSERT_TRUE(WriteDBVec3(m_db, "voxelSize", size));
    }
    void PutPoint(const std::string& name, const ColorPoint& point)
    {
        ASSERT_TRUE(
            m_db.PutRaw("default::" + name,
                        Bytes().Vec3(point.position).Int(point.color).Int(point.uniqueID).Get()));
    }
    static std::vector<int> Ids(const std::vector<ColorPoint>& points)
    {
        std::vector<int> ids;
        for (const ColorPoint& p : points)
            ids.push_back(p.uniqueID);
        return ids;
    }
};
} // namespace

TEST_F(CountingPoints, InsertedPointsAreStoredDividedByTheVoxelSizeWithTheCounter)
{
    StoreVoxelSize({2.0f, 4.0f, 0.5f});
    m_counting.InjectDB(m_db);
    // A fresh project's first point is 0, never the -1 that means "no point".
    m_counting.InsertPoint({2.0f, -8.0f, 1.5f}, 3);
    m_counting.InsertPoint({1.0f, 1.0f, 1.0f}, 0);
    EXPECT_EQ(Raw("default::countingPoints::0"),
              Bytes().Vec3({1.0f, -2.0f, 3.0f}).Int(3).Int(0).Get());
    EXPECT_EQ(Raw("default::countingPoints::1"),
              Bytes().Vec3({0.5f, 0.25f, 2.0f}).Int(0).Int(1).Get());
    EXPECT_EQ(Raw("default::countUniqueID"), Bytes().Int(2).Get());
    EXPECT_EQ(m_counting.GetTotalCount(), 2);
    EXPECT_EQ(m_counting.GetCountMap().at(3), 1);
    ASSERT_EQ(m_services->published.size(), 2u);
    EXPECT_EQ(m_services->published.back().size(), 2u);
    EXPECT_EQ(m_counting.GetAreMenusDirty(), std::make_pair(true, true));

    // Reloaded, the points are in project space again.
    CountingPointManager again;
    again.InjectDB(m_db);
    ASSERT_EQ(again.GetTotalCount(), 2);
    EXPECT_EQ(again.GetCountPointList()[0].position, glm::vec3(2.0f, -8.0f, 1.5f));
    EXPECT_EQ(again.GetUniqueIDCounter(), 2);
}

TEST_F(CountingPoints, PointsLoadInKeyOrderAndTheFirstOfEquallyNearOnesWins)
{
    for (int id : {1, 2, 10})
        PutPoint("countingPoints::" + std::to_string(id), {{float(id % 2), 0.0f, 0.0f}, 1, id});
    m_counting.InjectDB(m_db);
    EXPECT_EQ(Ids(m_counting.GetCountPointList()), (std::vector<int>{1, 10, 2}));
    // 10 and 2 lie at x = 0, both one away from (0, 1, 0); 10 loaded first.
    EXPECT_EQ(m_counting.GetNearestPoint({0.0f, 1.0f, 0.0f}).uniqueID, 10);
    const ColorPoint none = CountingPointManager().GetNearestPoint({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(none.color, 9);
    EXPECT_EQ(none.uniqueID, -1);
}

TEST_F(CountingPoints, TheNextIdentifierIsAheadOfEveryStoredPoint)
{
    // A counter left behind the points (an older import or commit) would hand out 3 again
    // and overwrite that point's record.
    PutPoint("countingPoints::3", {{0.0f, 0.0f, 0.0f}, 1, 3});
    ASSERT_TRUE(WriteDBInt(m_db, "countUniqueID", 1));
    m_counting.InjectDB(m_db);
    m_counting.InsertPoint({1.0f, 0.0f, 0.0f}, 2);
    EXPECT_EQ(Ids(m_counting.GetCountPointList()), (std::vector<int>{3, 4}));
    EXPECT_EQ(Raw("default::countingPoints::3"), Bytes().Vec3({0, 0, 0}).Int(1).Int(3).Get());
    // A counter ahead of the points is kept.
    ASSERT_TRUE(WriteDBInt(m_db, "countUniqueID", 40));
    m_counting.InjectDB(m_db);
    EXPECT_EQ(m_counting.GetUniqueIDCounter(), 40);
}

TEST_F(CountingPoints, OlderRecordsAreConvertedAlsoInDemoMode)
{
    StoreVoxelSize({2.0f, 2.0f, 2.0f});
    PutPoint("points::7", {{4.0f, 2.0f, -6.0f}, 5, 7});
    ConfigManager::SetBoolVariable("demoMode", true);
    m_counting.InjectDB(m_db);
    EXPECT_EQ(Raw("default::points::7"), "<absent>");
    EXPECT_EQ(Raw("default::countingPoints::7"),
              Bytes().Vec3({2.0f, 1.0f, -3.0f}).Int(5).Int(7).Get());
    ASSERT_EQ(m_counting.GetTotalCount(), 1);
    EXPECT_EQ(m_counting.GetCountPointList()[0].position, glm::vec3(4.0f, 2.0f, -6.0f));
}

TEST_F(CountingPoints, TheStoreGuardKeepsTheStoreButNotMemoryOrSharing)
{
    m_counting.InsertPoint({0.0f, 0.0f, 0.0f}, 1);
    struct Guard
    {
        const char* what;
        bool demo, session;
    };
    for (const Guard& guard : {Guard{"demo mode", true, false}, Guard{"a session", false, true}})
    {
        ConfigManager::SetBoolVariable("demoMode", guard.demo);
        m_services->active = guard.session;
        const size_t published = m_services->published.size();
        m_counting.InsertPoint({1.0f, 1.0f, 1.0f}, 2);
        m_counting.ErasePoint(m_counting.GetCountPointList()[0]);
        m_counting.AddTempPoint({0.5f, 0.5f, 0.5f});
        m_counting.ClearTempPoints(true);
        EXPECT_EQ(Raw("default::countingPoints::0"), Bytes().Vec3({0, 0, 0}).Int(1).Int(0).Get())
            << guard.what;
        EXPECT_EQ(Raw("default::countingPoints::1"), "<absent>") << guard.what;
        EXPECT_EQ(Raw("default::countUniqueID"), Bytes().Int(1).Get()) << guard.what;
        EXPECT_GT(m_services->published.size(), published) << guard.what;
        m_counting.EraseAllPoints();
        EXPECT_EQ(Raw("default::countingPoints::0").size(), 20u) << guard.what;
        EXPECT_EQ(m_counting.GetTotalCount(), 0) << guard.what;
        m_counting.InjectDB(m_db);
    }
}

TEST_F(CountingPoints, ErasingCountsTheStoredColourAndIgnoresNoPoint)
{
    m_counting.InsertPoint({0.0f, 0.0f, 0.0f}, 2);
    m_counting.InsertPoint({1.0f, 0.0f, 0.0f}, 4);
    const size_t published = m_services->published.size();
    // The nearest-point answer for "none" (colour 9) is ignored entirely.
    m_counting.ErasePoint(CountingPointManager().GetNearestPoint({}));
    EXPECT_EQ(m_services->published.size(), published);
    // A stale colour from a tool: the counts follow the point actually removed.
    m_counting.ErasePoint({{}, 6, 1});
    EXPECT_EQ(m_counting.GetTotalCount(), 1);
    EXPECT_EQ(m_counting.GetCountMap().at(4), 0);
    EXPECT_EQ(m_counting.GetCountMap().at(6), 0);
    EXPECT_EQ(Raw("default::countingPoints::1"), "<absent>");
    // An unknown identifier changes no point but still publishes.
    m_counting.ErasePoint({{}, 2, 99});
    EXPECT_EQ(m_counting.GetTotalCount(), 1);
    EXPECT_EQ(m_services->published.size(), published + 2);
    m_counting.EraseAllPoints();
    EXPECT_EQ(m_counting.GetTotalCount(), 0);
    EXPECT_EQ(m_counting.GetUniqueIDCounter(), 0);
    EXPECT_EQ(Raw("default::countingPoints::0"), "<absent>");
}

TEST_F(CountingPoints, ColoursOutsideZeroToEightAreRefused)
{
    VeTest::LogCapture log;
    m_counting.InsertPoint({0.0f, 0.0f, 0.0f}, 9);
    m_counting.InsertPoint({0.0f, 0.0f, 0.0f}, -1);
    m_counting.SetAutoCountColor(12);
    EXPECT_EQ(m_counting.GetTotalCount(), 0);
    EXPECT_EQ(m_counting.GetAutoCountColor(), 0);
    EXPECT_NE(log.Text().find("colour 9"), std::string::npos) << log.Text();
}

TEST_F(CountingPoints, DamagedRecordsAreLeftOutWithAReasonAndTheRestLoads)
{
    PutPoint("countingPoints::1", {{1.0f, 2.0f, 3.0f}, 0, 1});
    ASSERT_TRUE(m_db.PutRaw("default::countingPoints::2", std::string(7, 'x')));
    PutPoint("countingPoints::3", {{NAN, 0.0f, 0.0f}, 0, 3});
    // A colour outside the palette is the user's point all the same: it loads.
    PutPoint("countingPoints::4", {{0.0f, 0.0f, 0.0f}, 12, 4});
    PutPoint("countingPoints::5", {{4.0f, 5.0f, 6.0f}, 6, 5});
    ASSERT_TRUE(m_db.PutRaw("default::countUniqueID", "\x01"));
    ASSERT_TRUE(m_db.PutRaw("default::lastTempPoints", std::string("\x05\0\0\0", 4)));
    VeTest::LogCapture log;
    m_counting.InjectDB(m_db);
    EXPECT_EQ(Ids(m_counting.GetCountPointList()), (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(m_counting.GetTotalCount(), 3);
    EXPECT_EQ(m_counting.GetCountMap().at(12), 1);
    EXPECT_EQ(m_counting.GetUniqueIDCounter(), 6);
    EXPECT_TRUE(m_counting.GetLastTempPoints().empty());
    EXPECT_NE(log.Text().find("countingPoints::2 is damaged"), std::string::npos) << log.Text();
}

TEST_F(CountingPoints, CommittedTemporaryPointsArePublishedBelowThreeThousand)
{
    m_counting.SetAutoCountColor(5);
    std::vector<glm::vec3> points(2999, glm::vec3(0.25f));
    m_counting.InsertTempPoints(points, {glm::vec3(-1.0f), glm::vec3(1.0f)});
    m_counting.ClearTempPoints(true);
    EXPECT_EQ(m_services->published.size(), 1u);
    EXPECT_EQ(m_counting.GetCountMap().at(5), 2999);
    EXPECT_EQ(Raw("default::countUniqueID"), Bytes().Int(2999).Get());
    EXPECT_EQ(Raw("default::countingPoints::2998"),
              Bytes().Vec3(glm::vec3(0.25f)).Int(5).Int(2998).Get());
    m_counting.InsertTempPoints({glm::vec3(7.0f)}, {glm::vec3(-1.0f), glm::vec3(1.0f)});
    m_counting.ClearTempPoints(true);
    EXPECT_EQ(m_services->published.size(), 1u);
    // Clamped into the box.
    EXPECT_EQ(m_counting.GetCountPointList().back().position, glm::vec3(1.0f));
    EXPECT_FALSE(m_counting.GetDrawTempPoints());
}

TEST_F(CountingPoints, ADiscardedResultCanBeChosenBack)
{
    m_counting.InsertTempPoints({glm::vec3(0.1f), glm::vec3(0.2f)},
                                {glm::vec3(-1.0f), glm::vec3(1.0f)});
    m_counting.ClearTempPoints(false);
    EXPECT_EQ(m_counting.GetTempPointCount(), 0);
    EXPECT_EQ(Raw("default::lastTempPoints"),
              Bytes().Int(2).Vec3(glm::vec3(0.1f)).Vec3(glm::vec3(0.2f)).Get());
    ConfigManager::SetBoolVariable("showLastCountResult", false);
    m_counting.SetDrawLastTempPoints(true);
    EXPECT_FALSE(m_counting.GetDrawLastTempPoints());
    ConfigManager::SetBoolVariable("showLastCountResult", true);
    m_counting.SetDrawLastTempPoints(true);
    EXPECT_TRUE(m_counting.GetDrawLastTempPoints());
    m_counting.ChooseTempPointsList(false);
    EXPECT_EQ(m_counting.GetTempPoints(),
              (std::vector<glm::vec3>{glm::vec3(0.1f), glm::vec3(0.2f)}));
    EXPECT_EQ(Raw("default::lastTempPoints"), "<absent>");
    EXPECT_FALSE(m_counting.GetDrawLastTempPoints());
    m_counting.SetDrawLastTempPoints(true);
    EXPECT_FALSE(m_counting.GetDrawLastTempPoints());
}

TEST_F(CountingPoints, ProofPointsAreFoundAndMoved)
{
    m_counting.InsertPoint({1.0f, 0.0f, 0.0f}, 0);
    m_counting.AddTempPoint({0.0f, 0.0f, 0.5f});
    EXPECT_EQ(m_counting.GetNearestProofPoint({0.0f, 0.0f, 0.0f}),
              std::make_pair(-2, glm::vec3(0.0f, 0.0f, 0.5f)));
    EXPECT_EQ(m_counting.GetNearestProofPoint({0.9f, 0.0f, 0.0f}).first, 0);
    m_counting.MoveProofPoint({0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 2.0f});
    EXPECT_EQ(m_counting.GetTempPoints(), (std::vector<glm::vec3>{{0.0f, 0.0f, 2.0f}}));
    EXPECT_EQ(CountingPointManager().GetNearestProofPoint({}), std::make_pair(-2, glm::vec3(0.0f)));
}

TEST_F(CountingPoints, PointsOfTheSessionReplaceOursAndTheCounterIsReconciled)
{
    StateSync::WorldState world;
    world.Reset();
    m_services->world = &world;
    m_counting.InsertPoint({0.0f, 0.0f, 0.0f}, 1);
    const std::vector<ColorPoint> shared = {{{0.1f, 0.2f, 0.3f}, 4, 17},
                                            {{0.4f, 0.5f, 0.6f}, 4, 18}};
    ASSERT_TRUE(StateSync::WorldStateFields::SetCountingPointsField(
        world.m_sections, StateSync::CountingPointsSection, shared));
    ASSERT_TRUE(StateSync::WorldStateFields::SetCountingPointColorMapField(
        world.m_sections, StateSync::CountingPointColorMapSection, {{4, 2}, {9, 1}}));
    world.Set<int32_t>(StateSync::WorldStateBlock::CountingPointUniqueID, 19);

    m_counting.Update(0.016f, nullptr);
    EXPECT_EQ(m_counting.GetTotalCount(), 1) << "followed only when changed from outside";
    world.m_changed = true;
    m_counting.Update(0.016f, nullptr);
    EXPECT_EQ(Ids(m_counting.GetCountPointList()), (std::vector<int>{17, 18}));
    EXPECT_EQ(m_counting.GetTotalCount(), 2);
    EXPECT_EQ(m_counting.GetCountMap().at(4), 2);
    EXPECT_EQ(m_counting.GetCountMap().at(9), 1);
    EXPECT_EQ(m_counting.GetCountMap().at(1), 1) << "keys absent from the session are kept";
    EXPECT_EQ(m_counting.GetUniqueIDCounter(), 19);
    EXPECT_TRUE(m_services->publishedIDs.empty());
    // A session behind us is answered with our counter.
    m_counting.InsertPoint({}, 0);
    m_counting.InsertPoint({}, 0);
    m_counting.Update(0.016f, nullptr);
    EXPECT_EQ(m_services->publishedIDs, (std::vector<int>{21}));
    EXPECT_EQ(m_counting.GetTotalCount(), 2);
    // A section that does not decode is not followed.
    world.m_sections.SetSection(StateSync::CountingPointsSection, 3,
                                [](Qe::FileHandle& f) { f.Write("\x09\0\0", 3); });
    m_counting.InsertPoint({}, 0);
    m_counting.Update(0.016f, nullptr);
    EXPECT_EQ(m_counting.GetTotalCount(), 3);
}

TEST_F(CountingPoints, TheAutomaticCounterAddsPointsFromItsOwnThread)
{
    m_counting.SetDrawTempPoints(true);
    m_counting.SetShowCount(false, {false, false});
    std::thread counter(
        [this]
        {
            for (int i = 0; i < 200; ++i)
                m_counting.InsertTempPoints({glm::vec3(float(i) * 0.001f)},
                                            {glm::vec3(-1.0f), glm::vec3(1.0f)});
        });
    // The frame thread reads and draws the same list meanwhile.
    int last = 0;
    for (int i = 0; i < 200; ++i)
    {
        const int count = int(m_counting.GetTempPoints().size());
        EXPECT_GE(count, last);
        last = count;
        m_counting.Update(0.016f, nullptr);
    }
    counter.join();
    EXPECT_EQ(m_counting.GetTempPointCount(), 200);
    // The count is shown again, and the menus marked, by the frame thread's update.
    m_counting.Update(0.016f, nullptr);
    EXPECT_TRUE(m_counting.GetShowCount());
    EXPECT_EQ(m_counting.GetAreMenusDirty(), std::make_pair(true, true));
}

// The channel the automatic counter reads is the user's setting: making, wiring and loading a
// manager (as every project does when it opens) neither changes it nor rewrites the settings
// file.
TEST_F(CountingPoints, MakingAndLoadingAManagerKeepsTheUsersCountingChannel)
{
    ConfigManager::SetIntVariable("autoCountChn", 2);
    const std::filesystem::path settings = ConfigFiles::GetSettingsFolder() / "config.xml";
    const std::string saved = VeTest::ReadText(settings);
    ASSERT_NE(saved.find("autoCountChn"), std::string::npos);

    CountingPointManager opened;
    opened.InjectServices(m_services);
    opened.InjectDB(m_db);
    m_counting.InjectDB(m_db);
    EXPECT_EQ(ConfigManager::GetIntVariable("autoCountChn"), 2);
    EXPECT_EQ(VeTest::ReadText(settings), saved);
}
