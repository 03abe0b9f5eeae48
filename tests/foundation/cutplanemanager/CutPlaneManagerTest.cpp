#include "foundation/cutplanemanager/CutPlaneManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Colors = std::vector<glm::vec4>;

const glm::vec4 kSlot2(255, 153, 51, 255);
const glm::vec4 kSlot9(127, 0, 255, 255);

// The stored bytes of a colour list written out field by field: a count, then RGBA floats.
std::string ColourRecord(int32_t count, const Colors& colours)
{
    std::string bytes(reinterpret_cast<const char*>(&count), sizeof(count));
    for (const glm::vec4& c : colours)
        for (int i = 0; i < 4; ++i)
        {
            const float f = c[i];
            bytes.append(reinterpret_cast<const char*>(&f), sizeof(f));
        }
    return bytes;
}

Colors Ramp(size_t n)
{
    Colors colours;
    for (size_t i = 0; i < n; ++i)
        colours.emplace_back(float(i), float(2 * i), 200.0f, 128.0f);
    return colours;
}

class CutPlaneColours : public testing::Test
{
protected:
    void SetUp() override
    {
        m_db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        ASSERT_TRUE(m_db.IsOpen());
    }

    VeTest::TempDir m_folder;
    ProjectIO::DBAccessor m_db;
};
} // namespace

TEST(CutPlaneManager, ANewManagerHasTheTenSlotColoursAndBothMenusDirty)
{
    const CutPlaneManager manager;
    EXPECT_EQ(manager.GetColors().size(), 10u);
    EXPECT_EQ(manager.GetColor(0), glm::vec4(255, 51, 51, 255));
    EXPECT_EQ(manager.GetColor(9), kSlot9);
    EXPECT_EQ(manager.GetAreMenusDirty(), std::make_pair(true, true));
    // Slots outside the list read no memory beyond it.
    EXPECT_EQ(manager.GetColor(10), glm::vec4(255.0f));
    EXPECT_EQ(manager.GetColor(-1), glm::vec4(255.0f));

    CutPlaneManager flags;
    flags.SetAreMenusDirty({false, true});
    EXPECT_EQ(flags.GetAreMenusDirty(), std::make_pair(false, true));
}

TEST(CutPlaneManager, MovingAColourToTheBackShiftsTheSlotsBehindIt)
{
    const Colors& d = CutPlaneManager::GetDefaultColors();
    struct Case
    {
        std::vector<int> moves;
        Colors expected;
    };
    const std::vector<Case> cases = {
        // The removed plane's colour becomes the last; the planes behind keep theirs.
        {{2}, {d[0], d[1], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[2]}},
        {{0, 0}, {d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[0], d[1]}},
        {{9}, d},
        // Slots past the ten and negative ones change nothing.
        {{10}, d},
        {{11, -1, -40}, d},
    };
    for (const Case& c : cases)
    {
        CutPlaneManager manager;
        for (int slot : c.moves)
            manager.MoveColorToBack(slot);
        EXPECT_EQ(manager.GetColors(), c.expected) << "first move " << c.moves.front();
    }
    CutPlaneManager manager;
    manager.MoveColorToBack(2);
    EXPECT_EQ(manager.GetColor(2), glm::vec4(255, 0, 255, 255));
    EXPECT_EQ(manager.GetColor(8), kSlot9);
    EXPECT_EQ(manager.GetColor(9), kSlot2);
}

TEST_F(CutPlaneColours, StoredListsReplaceTheColoursAndDamagedOnesLeaveThemWithAReason)
{
    const Colors& d = CutPlaneManager::GetDefaultColors();
    Colors shortList = Ramp(3);
    shortList.insert(shortList.end(), d.begin() + 3, d.end());
    struct Case
    {
        const char* what;
        std::string bytes;
        Colors expected;
        const char* logged; // empty when nothing is to be logged
    };
    const std::vector<Case> cases = {
        {"no colours", ColourRecord(0, {}), d, ""},
        {"ten colours", ColourRecord(10, Ramp(10)), Ramp(10), ""},
        {"twelve colours", ColourRecord(12, Ramp(12)), Ramp(12), ""},
        {"three colours", ColourRecord(3, Ramp(3)), shortList, "hold 3 of the 10 slots"},
        {"a count past the colours", ColourRecord(10, Ramp(2)), d, "damaged"},
        {"half a colour", ColourRecord(1, {}) + std::string(6, '\0'), d, "damaged"},
        {"a negative count", ColourRecord(-5, Ramp(1)), d, "damaged"},
        {"two bytes", std::string(2, '\x01'), d, "damaged"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_db.PutRaw("default::cutPlanesColorList", c.bytes));
        VeTest::LogCapture log;
        CutPlaneManager manager;
        manager.InjectDB(m_db);
        EXPECT_EQ(manager.GetColors(), c.expected) << c.what;
        if (*c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
        else
            EXPECT_EQ(log.Text(), "") << c.what;
    }
    // Another experiment's list is not this one's.
    m_db.GetExperiment() = "second";
    CutPlaneManager other;
    other.InjectDB(m_db);
    EXPECT_EQ(other.GetColors(), d);
}

TEST_F(CutPlaneColours, TheColoursComeBackFromAReopenedStore)
{
    CutPlaneManager manager;
    manager.MoveColorToBack(2);
    manager.MoveColorToBack(5);
    // What the volume project saves: the ten slots as one list.
    Colors slots;
    for (int slot = 0; slot < CutPlaneManager::k_slotCount; ++slot)
        slots.push_back(manager.GetColor(slot));
    ASSERT_TRUE(m_db.SetNamedValue("cutPlanesColorList", slots));
    std::string bytes;
    ASSERT_TRUE(m_db.GetRaw("default::cutPlanesColorList", bytes));
    EXPECT_EQ(bytes, ColourRecord(10, slots));
    m_db.Close();

    const ProjectIO::DBAccessor reopened =
        ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", false);
    ASSERT_TRUE(reopened.IsOpen());
    CutPlaneManager again;
    again.InjectDB(reopened);
    EXPECT_EQ(again.GetColors(), slots);
    EXPECT_EQ(again.GetColor(8), kSlot2);
    EXPECT_EQ(again.GetColor(9), glm::vec4(0, 0, 255, 255));
}
