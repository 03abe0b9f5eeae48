#include "LabelTestSupport.h"

#include "configsettings/ConfigManager.h"
#include "support/LogCapture.h"

#include <cstring>

using LabelTest::LabelFixture;
using LabelTest::Placed;

namespace
{
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out.push_back(char(b));
    return out;
}
} // namespace

using Labels = LabelFixture;

TEST_F(Labels, APlacedLabelIsStoredDividedByTheVoxelSizeAndComesBackWithItsScale)
{
    SetVoxelSize({0.5f, 0.5f, 2.0f});
    StoreTexts({"Nucleus"});
    m_labels = Reopened();
    m_labels->PlaceLabel({1.0f, 2.0f, 3.0f}, 0.25f);

    const std::string key =
        "default::labelInstancesScaled::Nucleus2.000000_4.000000_1.500000_scale:0.250000";
    std::string value;
    ASSERT_TRUE(m_db.GetRaw(key, value));
    EXPECT_EQ(value, Bytes({0, 0, 0, 0x40, 0, 0, 0x80, 0x40, 0, 0, 0xC0, 0x3F, 7, 0, 0, 0}) +
                         "Nucleus" + Bytes({0, 0, 0x80, 0x3E}));
    ASSERT_EQ(m_services->published.size(), 1u);
    EXPECT_EQ(m_services->published[0][0].text, "Nucleus");
    EXPECT_EQ(m_services->keyFrameRefreshes, 1);

    const auto placed = Reopened()->GetPlacedLabels();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(placed[0].text, "Nucleus");
    EXPECT_EQ(placed[0].scale, 0.25f);
}

// Texts that end like a number would run into the x coordinate of the key: each pair
// below gave one key, the second record overwriting the first.
TEST_F(Labels, LabelsWhoseKeysRanTogetherKeepTheirOwnRecords)
{
    struct Case
    {
        const char* first;
        float firstX;
        const char* second;
        float secondX;
    };
    const Case cases[] = {{"A1", 2.0f, "A", 12.0f}, {"1", 2.0f, "", 12.0f},
                          {"B-", 1.0f, "B", -1.0f}, {"C_", 1.0f, "C", 1.0f},
                          {"D.", 5.0f, "D", 0.5f},  {"E_", 3.0f, "E_1", 3.0f}};
    for (const Case& c : cases)
    {
        m_db.DeletePrefix("labels::");
        m_db.DeletePrefix("labelInstancesScaled::");
        StoreTexts({c.first, c.second});
        m_labels = Reopened();
        m_labels->SetCurrentLabelIndex(0);
        m_labels->PlaceLabel({c.firstX, 0.0f, 0.0f}, 1.0f);
        m_labels->SetCurrentLabelIndex(1);
        m_labels->PlaceLabel({c.secondX, 0.0f, 0.0f}, 1.0f);
        EXPECT_EQ(Keys("labelInstancesScaled::").size(), 2u) << c.first << " / " << c.second;

        auto reopened = Reopened();
        const auto placed = reopened->GetPlacedLabels();
        ASSERT_EQ(placed.size(), 2u) << c.first << " / " << c.second;
        // Deleting one leaves the other's record.
        reopened->DeleteLabel(placed[0]);
        const auto rest = Reopened()->GetPlacedLabels();
        ASSERT_EQ(rest.size(), 1u) << c.first << " / " << c.second;
        EXPECT_EQ(rest[0].text, placed[1].text);
    }
}

TEST_F(Labels, RecordsKeyedByEarlierVersionsAreDeletedOnlyWhenTheyHoldTheLabel)
{
    StoreTexts({"A1", "A"});
    // "A1" at x 2 as earlier versions keyed it, holding that label.
    const std::string old =
        "default::labelInstancesScaled::A12.000000_0.000000_0.000000_scale:1.000000";
    m_db.SetValue(old, Placed{{2.0f, 0.0f, 0.0f}, "A1", 1.0f});
    m_labels = Reopened();
    ASSERT_EQ(m_labels->GetPlacedLabels().size(), 1u);
    // The same key name is what "A" at x 12 is not: its delete leaves the record.
    m_labels->DeleteLabel(Placed{{12.0f, 0.0f, 0.0f}, "A", 1.0f});
    EXPECT_TRUE(m_db.Exists(old));
    m_labels->DeleteLabel(m_labels->GetPlacedLabels()[0]);
    EXPECT_FALSE(m_db.Exists(old));
    EXPECT_TRUE(Reopened()->GetPlacedLabels().empty());
}

TEST_F(Labels, TextsLongerThanAKeyAreStoredWholeUnderShortenedKeys)
{
    const std::string longText(10000, 'x');
    const std::string otherLong = std::string(9999, 'x') + "y";
    StoreTexts({longText, otherLong});
    m_labels = Reopened();
    m_labels->SetCurrentLabelIndex(0);
    m_labels->PlaceLabel({1.0f, 1.0f, 1.0f}, 1.0f);
    m_labels->SetCurrentLabelIndex(1);
    m_labels->PlaceLabel({1.0f, 1.0f, 1.0f}, 1.0f);
    const auto keys = Keys("labelInstancesScaled::");
    ASSERT_EQ(keys.size(), 2u);
    for (const std::string& key : keys)
        EXPECT_LT(key.size(), 1023u);

    auto reopened = Reopened();
    const auto placed = reopened->GetPlacedLabels();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_TRUE((placed[0].text == longText && placed[1].text == otherLong) ||
                (placed[1].text == longText && placed[0].text == otherLong));
    reopened->DeleteLabel(placed[0]);
    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 1u);
}

// A learning module's texts or a peer's are placeable without being stored label texts; a
// placed label brings its text into the store, so the next load keeps it.
TEST_F(Labels, LabelsOfTextsFromOutsideTheStoreSurviveReopening)
{
    m_labels->LoadLabels({"Mitochondrion"});
    m_labels->PlaceLabel({0.5f, 0.0f, 0.0f}, 0.1f);
    const auto placed = Reopened()->GetPlacedLabels();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].text, "Mitochondrion");
    EXPECT_EQ(Reopened()->GetAvailableLabels(), std::vector<std::string>{"Mitochondrion"});

    // A text the user deleted takes its labels with it.
    m_db.DeletePrefix("labels::");
    EXPECT_TRUE(Reopened()->GetPlacedLabels().empty());
    EXPECT_TRUE(Keys("labelInstancesScaled::").empty());
}

TEST_F(Labels, OlderRecordsAreConvertedAtTheConvertedScaleOrDeleted)
{
    StoreTexts({"Cell"});
    m_db.SetValue("default::labelInstances::Cell1.000000_2.000000_3.000000",
                  std::make_pair(glm::vec3(1.0f, 2.0f, 3.0f), std::string("Cell")));
    m_db.SetValue("default::labelInstances::Gone4.000000_5.000000_6.000000",
                  std::make_pair(glm::vec3(4.0f, 5.0f, 6.0f), std::string("Gone")));
    SetVoxelSize({2.0f, 2.0f, 2.0f});
    m_labels = Reopened();
    const auto placed = m_labels->GetPlacedLabels();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].position, glm::vec3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(placed[0].scale, 0.0005f);
    EXPECT_TRUE(Keys("labelInstances::").empty());
    EXPECT_EQ(Keys("labelInstancesScaled::"),
              std::vector<std::string>{
                  "labelInstancesScaled::Cell1.000000_2.000000_3.000000_scale:0.000500"});
}

TEST_F(Labels, DamagedRecordsAreLeftOutWithAReasonAndTheOthersLoad)
{
    StoreTexts({"Cell"});
    m_labels = Reopened();
    m_labels->PlaceLabel({1.0f, 0.0f, 0.0f}, 1.0f);
    m_db.PutRaw("default::labelInstancesScaled::Cell9", Bytes({0, 0, 0x80}));
    m_db.PutRaw("default::labelInstancesScaled::Cell8",
                Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}));
    VeTest::LogCapture log;
    const auto placed = Reopened()->GetPlacedLabels();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].position.x, 1.0f);
    EXPECT_TRUE(log.Contains("Cell9 is damaged")) << log.Text();
    EXPECT_TRUE(log.Contains("Cell8 is damaged")) << log.Text();
    EXPECT_TRUE(m_db.Exists("default::labelInstancesScaled::Cell9"));
}

TEST_F(Labels, OfTwoLabelsAtOnePositionDeleteRemovesTheFirst)
{
    StoreTexts({"A", "B"});
    m_labels = Reopened();
    m_labels->SetCurrentLabelIndex(0);
    m_labels->PlaceLabel({1.0f, 1.0f, 1.0f}, 1.0f);
    m_labels->SetCurrentLabelIndex(1);
    m_labels->PlaceLabel({1.0f, 1.0f, 1.0f}, 1.0f);
    m_labels->DeleteLabel(Placed{{1.0f, 1.0f, 1.0f}, "whatever", 0.0f});
    ASSERT_EQ(m_labels->GetPlacedLabels().size(), 1u);
    EXPECT_EQ(m_labels->GetPlacedLabels()[0].text, "B");
    EXPECT_EQ(Reopened()->GetPlacedLabels().size(), 1u);

    // No label there: nothing deleted or published.
    const size_t published = m_services->published.size();
    m_labels->DeleteLabel(Placed{{9.0f, 1.0f, 1.0f}, "B", 1.0f});
    EXPECT_EQ(m_labels->GetPlacedLabels().size(), 1u);
    EXPECT_EQ(m_services->published.size(), published);
}

TEST_F(Labels, AMovedLabelKeepsOneRecordAtItsNewPosition)
{
    SetVoxelSize({0.5f, 0.5f, 2.0f});
    StoreTexts({"Axon"});
    m_labels = Reopened();
    m_labels->PlaceLabel({1.0f, 1.0f, 1.0f}, 0.3f);
    Placed* label = m_labels->GetNearestLabel({1.01f, 1.0f, 1.0f}, nullptr);
    ASSERT_NE(label, nullptr);
    const glm::vec3 old = label->position;
    m_labels->MoveLabel(&label->position, {2.0f, 1.0f, 1.0f});
    m_labels->MoveLabel(&label->position, {3.0f, 1.0f, 1.0f});
    EXPECT_EQ(m_services->published.back()[0].position, glm::vec3(3.0f, 1.0f, 1.0f));
    m_labels->SaveMovedLabel(label, old);

    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 1u);
    const auto placed = Reopened()->GetPlacedLabels();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].position, glm::vec3(3.0f, 1.0f, 1.0f));
    EXPECT_EQ(placed[0].scale, 0.3f);
}

TEST_F(Labels, TheStoreGuardsKeepEditsInMemoryAndShared)
{
    StoreTexts({"Cell"});
    m_labels = Reopened();
    m_labels->PlaceLabel({1.0f, 0.0f, 0.0f}, 1.0f);
    ASSERT_EQ(Keys("labelInstancesScaled::").size(), 1u);
    struct Guard
    {
        const char* name;
        void (*set)(LabelTest::RecordingServices&, bool);
    };
    const Guard guards[] = {
        {"demoMode", [](LabelTest::RecordingServices&, bool on)
         { ConfigManager::SetBoolVariable("demoMode", on); }},
        {"session", [](LabelTest::RecordingServices& s, bool on) { s.active = on; }},
        {"recording exercise", [](LabelTest::RecordingServices& s, bool on) { s.recording = on; }},
    };
    for (const Guard& guard : guards)
    {
        guard.set(*m_services, true);
        const size_t published = m_services->published.size();
        m_labels->PlaceLabel({2.0f, 0.0f, 0.0f}, 1.0f);
        Placed* moved = m_labels->GetNearestLabel({2.0f, 0.0f, 0.0f}, nullptr);
        ASSERT_NE(moved, nullptr);
        m_labels->MoveLabel(&moved->position, {2.5f, 0.0f, 0.0f});
        m_labels->SaveMovedLabel(moved, {2.0f, 0.0f, 0.0f});
        m_labels->DeleteLabel(m_labels->GetPlacedLabels()[0]);
        EXPECT_EQ(m_labels->GetPlacedLabels().size(), 1u) << guard.name;
        m_labels->ClearLabels();
        EXPECT_TRUE(m_labels->GetPlacedLabels().empty()) << guard.name;
        EXPECT_EQ(m_services->published.size(), published + 4) << guard.name;
        EXPECT_EQ(Keys("labelInstancesScaled::"),
                  std::vector<std::string>{
                      "labelInstancesScaled::Cell1.000000_0.000000_0.000000_scale:1.000000"})
            << guard.name;
        guard.set(*m_services, false);
        m_labels = Reopened();
    }
    m_labels->ClearLabels();
    EXPECT_TRUE(Keys("labelInstancesScaled::").empty());
}

TEST_F(Labels, AnExerciseOffersEachLabelOnceAndTakesDeletedOnesBack)
{
    m_services->learning = true;
    m_labels->LoadLabels({"Head", "Tail"});
    m_labels->SetCurrentLabelIndex(1);
    m_labels->PlaceLabel({0.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_EQ(m_labels->GetAvailableLabels(), std::vector<std::string>{"Head"});
    EXPECT_EQ(m_labels->GetCurrentLabelIndex(), 0);
    EXPECT_TRUE(Keys("labelInstancesScaled::").empty());
    m_labels->DeleteLabel(m_labels->GetPlacedLabels()[0]);
    EXPECT_EQ(m_labels->GetAvailableLabels(), (std::vector<std::string>{"Head", "Tail"}));
}

TEST_F(Labels, SelectionWrapsAndClamps)
{
    // Without labels nothing is placed or switched.
    m_labels->SwitchToNextLabel();
    EXPECT_EQ(m_labels->GetCurrentLabelIndex(), 0);
    m_labels->PlaceLabel({0.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_TRUE(m_labels->GetPlacedLabels().empty());
    EXPECT_TRUE(m_services->published.empty());
    m_labels->SetCurrentLabelIndex(0);
    EXPECT_EQ(m_labels->GetCurrentLabelIndex(), -1);
    EXPECT_EQ(m_labels->GetCurrentLabelText(), "");

    StoreTexts({"A", "B", "C"});
    m_labels = Reopened();
    m_labels->SetAreMenusDirty({false, false});
    m_labels->SetCurrentLabelIndex(7);
    EXPECT_EQ(m_labels->GetCurrentLabelIndex(), 2);
    EXPECT_EQ(m_labels->GetAreMenusDirty(), std::make_pair(true, true));
    m_labels->SwitchToNextLabel();
    EXPECT_EQ(m_labels->GetCurrentLabelIndex(), 0);
    m_labels->SwitchToPreviousLabel();
    m_labels->SwitchToPreviousLabel();
    EXPECT_EQ(m_labels->GetCurrentLabelIndex(), 1);
    m_labels->SetCurrentLabelIndex(-4);
    EXPECT_EQ(m_labels->GetCurrentLabelIndex(), 0);
}

TEST_F(Labels, TheNearestLabelIsTheFirstOfTheClosestWithinReach)
{
    StoreTexts({"A", "B"});
    m_labels = Reopened();
    m_labels->PlaceLabel({0.0f, 0.0f, 0.0f}, 1.0f);
    m_labels->SetCurrentLabelIndex(1);
    m_labels->PlaceLabel({0.06f, 0.0f, 0.0f}, 1.0f);
    m_labels->PlaceLabel({0.06f, 0.0f, 0.0f}, 2.0f);
    EXPECT_EQ(m_labels->GetNearestLabel({0.04f, 0.0f, 0.0f}, nullptr)->text, "B");
    EXPECT_EQ(m_labels->GetNearestLabel({0.04f, 0.0f, 0.0f}, nullptr)->scale, 1.0f);
    EXPECT_EQ(m_labels->GetNearestLabel({0.02f, 0.0f, 0.0f}, nullptr)->text, "A");
    EXPECT_EQ(m_labels->GetNearestLabel({0.0f, 0.05f, 0.0f}, nullptr), nullptr);
}

TEST_F(Labels, AStoreOnlyManagerKeepsTheStoredLabels)
{
    StoreTexts({"Cell"});
    m_labels->InjectServices(nullptr);
    m_labels->LoadLabelsFromDB();
    EXPECT_TRUE(m_labels->GetAvailableLabels().empty());
    m_labels = Reopened();
    m_labels->PlaceLabel({1.0f, 0.0f, 0.0f}, 1.0f);
    LabelManager storeOnly;
    storeOnly.InjectDB(m_db);
    EXPECT_EQ(storeOnly.GetPlacedLabels().size(), 1u);
    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 1u);
}
