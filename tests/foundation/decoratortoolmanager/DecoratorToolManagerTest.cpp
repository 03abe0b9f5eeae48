#include "DecoratorTestSupport.h"

#include "configsettings/ConfigManager.h"
#include "support/LogCapture.h"
#include "support/PythonFixtures.h"

#include <cmath>
#include <cstring>

using namespace DecoratorTest;

namespace
{
const glm::ivec4 kWhite(255, 255, 255, 255);

class Decorations : public DecoratorFixture
{
protected:
    // The reference script's files, written once per test that asks.
    const VeTest::PythonFixtures& Reference()
    {
        if (!m_reference)
        {
            m_reference = std::make_unique<VeTest::PythonFixtures>(
                (VE_TEST_SOURCE_DIR / "decorator_reference.py").string());
            EXPECT_TRUE(m_reference->Written())
                << VeTest::ReadText(m_reference->File("python.log"));
        }
        return *m_reference;
    }
    std::string Fixture(const std::string& name)
    {
        return VeTest::ReadText(Reference().File(name));
    }
    template <typename T> std::vector<T> Values(const std::string& name)
    {
        const std::vector<uint8_t> bytes = VeTest::FileBytes(Reference().File(name));
        std::vector<T> values(bytes.size() / sizeof(T));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
        return values;
    }
    std::vector<int32_t> ArrowIds() const
    {
        std::vector<int32_t> ids;
        for (const auto& arrow : m_decorations.GetArrowContainer())
            ids.push_back(arrow.id);
        return ids;
    }
    // Marks the world state as changed by another participant, as a received message does.
    void ShareFromPeer(const DecoratorToolManager::ArrowList& arrows)
    {
        StateSync::WorldStateFields::SetDecorationListField(
            m_world.m_sections, StateSync::ArrowDecorationsSection, arrows);
        m_world.m_changed = true;
        m_decorations.Update(nullptr, 0.0f);
        m_world.m_changed = false;
    }

    std::unique_ptr<VeTest::PythonFixtures> m_reference;
};

std::string Int32(int32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}
} // namespace

TEST_F(Decorations, RecordsAreStoredByteExactInVoxelUnitsAndComeBackFromAReopenedStore)
{
    SetVoxelSize({2.0f, 2.0f, 4.0f});
    m_decorations.PushArrow({2, 2, 4, 1}, {4, 4, 8, 1}, 0.05f, {10, 20, 30, 255});
    m_decorations.PushBox({4, -2, 8, 0}, {-2, 6, 0, 7}, 0.02f, {1, 2, 3, 4});
    EXPECT_EQ(Raw("arrowDecorations::0"), Fixture("arrow_stored.bin"));
    EXPECT_EQ(Raw("boxDecorations::0"), Fixture("box_stored.bin"));
    EXPECT_EQ(Raw("arrowDecorations::0").size(), DecoratorToolManager::k_arrowRecordBytes);
    EXPECT_EQ(Raw("boxDecorations::0").size(), DecoratorToolManager::k_boxRecordBytes);
    for (const char* counter : {"m_arrow_count", "m_next_arrow_id", "m_box_count", "m_next_box_id"})
        EXPECT_EQ(Raw(counter), Int32(1)) << counter;
    // In memory the box has its corners sorted and w 1.
    const auto box = m_decorations.GetBoxContainer().at(0);
    EXPECT_EQ(box.min, glm::vec4(-2, -2, 0, 1));
    EXPECT_EQ(box.max, glm::vec4(4, 6, 8, 1));
    EXPECT_EQ(box.alternativeColor, kWhite);

    m_db.Close();
    const ProjectIO::DBAccessor reopened =
        ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", false);
    ASSERT_TRUE(reopened.IsOpen());
    DecoratorToolManager again;
    again.InjectDB(reopened);
    const auto arrows = again.GetArrowContainer();
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].a, glm::vec4(2, 2, 4, 1));
    EXPECT_EQ(arrows[0].b, glm::vec4(4, 4, 8, 1));
    EXPECT_FLOAT_EQ(arrows[0].length, std::sqrt(24.0f));
    EXPECT_EQ(arrows[0].color, glm::ivec4(10, 20, 30, 255));
    EXPECT_FLOAT_EQ(arrows[0].bRadius, 0.05f);
    EXPECT_FALSE(arrows[0].isSelected);
    ASSERT_EQ(again.GetBoxContainer().size(), 1u);
    EXPECT_EQ(again.GetBoxContainer()[0].min, box.min);
    EXPECT_EQ(again.GetBoxContainer()[0].max, box.max);
    EXPECT_EQ(again.GetArrowCount(), 1);
    EXPECT_EQ(again.GetNextBoxId(), 1);
}

TEST_F(Decorations, IdsGrowWithEveryPushSurviveDeletionsAndStartAgainAfterAClear)
{
    for (float x : {0.0f, 10.0f, 20.0f})
        m_decorations.PushArrow({x, 0, 0, 1}, {x + 1, 0, 0, 1}, 0.1f, {255, 0, 0, 255});
    m_decorations.SelectArrow({10.5f, 0.05f, 0, 1});
    m_decorations.DeleteSelectedArrows();
    EXPECT_EQ(ArrowIds(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(m_decorations.GetArrowCount(), 2);
    EXPECT_EQ(m_decorations.GetNextArrowId(), 3);
    EXPECT_EQ(
        Keys("arrowDecorations::"),
        (std::vector<std::string>{"default::arrowDecorations::0", "default::arrowDecorations::2"}));
    EXPECT_EQ(Raw("m_arrow_count"), Int32(2));
    EXPECT_EQ(Raw("m_next_arrow_id"), Int32(3));

    m_decorations.ClearArrows();
    EXPECT_TRUE(Keys("arrowDecorations::").empty());
    EXPECT_EQ(Raw("m_next_arrow_id"), Int32(0));
    m_decorations.PushArrow({0, 0, 0, 1}, {0, 1, 0, 1}, 0.1f, {0, 0, 255, 255});
    EXPECT_EQ(ArrowIds(), (std::vector<int32_t>{0}));

    // The same for boxes.
    m_decorations.PushBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.01f, {1, 1, 1, 255});
    m_decorations.PushBox({5, 5, 5, 1}, {6, 6, 6, 1}, 0.01f, {1, 1, 1, 255});
    m_decorations.SelectBox({0.5f, 0.5f, 0.5f, 1});
    m_decorations.DeleteSelectedBoxes();
    EXPECT_EQ(Keys("boxDecorations::"), (std::vector<std::string>{"default::boxDecorations::1"}));
    EXPECT_EQ(m_decorations.GetBoxCount(), 1);
    EXPECT_EQ(m_decorations.GetNextBoxId(), 2);
    m_decorations.ClearBoxes();
    EXPECT_TRUE(Keys("boxDecorations::").empty());
    EXPECT_EQ(m_decorations.GetNextBoxId(), 0);
    // Every edit published the whole list.
    EXPECT_EQ(m_services->publishedArrows.size(), 6u);
    EXPECT_EQ(m_services->publishedBoxes.size(), 4u);
    EXPECT_TRUE(m_services->publishedBoxes.back().empty());
}

TEST_F(Decorations, StoreKeysLoadInByteOrder)
{
    for (int i = 0; i < 11; ++i)
        m_decorations.PushArrow({float(i), 0, 0, 1}, {float(i), 1, 0, 1}, 0.1f, {9, 9, 9, 255});
    for (int i = 0; i < 11; ++i)
        if (i != 2 && i != 10)
        {
            ASSERT_TRUE(m_db.Delete("arrowDecorations::" + std::to_string(i)));
        }
    m_decorations.InjectDB(m_db);
    EXPECT_EQ(ArrowIds(), (std::vector<int32_t>{10, 2}));
    EXPECT_EQ(m_decorations.GetArrowContainer()[0].a.x, 10.0f);
}

TEST_F(Decorations, DemoModeAndSessionsChangeTheListsAndTheSharedStateButNotTheStore)
{
    struct Case
    {
        bool demo;
        bool session;
    };
    for (const Case c : {Case{true, false}, Case{false, true}})
    {
        ConfigManager::SetBoolVariable("demoMode", c.demo);
        m_services->active = c.session;
        m_decorations.ClearArrows();
        m_decorations.ClearBoxes();
        m_services->publishedArrows.clear();
        m_decorations.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {255, 0, 0, 255});
        m_decorations.PushBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.1f, {255, 0, 0, 255});
        EXPECT_EQ(m_decorations.GetArrowContainer().size(), 1u);
        EXPECT_EQ(m_services->publishedArrows.back().size(), 1u);
        StateSync::ArrowDecorations shared;
        ASSERT_TRUE(StateSync::WorldStateFields::GetDecorationListField(
            m_world.m_sections, StateSync::ArrowDecorationsSection, shared));
        EXPECT_EQ(shared.size(), 1u);
        EXPECT_TRUE(Keys("arrowDecorations::").empty()) << c.demo;
        EXPECT_TRUE(Keys("boxDecorations::").empty()) << c.demo;
        EXPECT_FALSE(Has("m_arrow_count")) << c.demo;
        m_decorations.SelectArrow({0.5f, 0, 0, 1});
        m_decorations.DeleteSelectedArrows();
        EXPECT_TRUE(m_decorations.GetArrowContainer().empty());
    }
    // Writes resume once both are off.
    ConfigManager::SetBoolVariable("demoMode", false);
    m_services->active = false;
    m_decorations.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {255, 0, 0, 255});
    EXPECT_EQ(Keys("arrowDecorations::").size(), 1u);
}

TEST_F(Decorations, OlderRecordsAreConvertedOnceIntoTheCurrentForm)
{
    SetVoxelSize({2.0f, 2.0f, 4.0f});
    ASSERT_TRUE(m_db.PutRaw("default::arrows::7", Fixture("older_arrow.bin")));
    ASSERT_TRUE(m_db.PutRaw("default::boxes::3", Fixture("older_box.bin")));
    ASSERT_TRUE(m_db.PutRaw("default::boxes::4", std::string(10, 'x')));
    VeTest::LogCapture log;
    m_decorations.InjectDB(m_db);
    EXPECT_EQ(Raw("arrowDecorations::7"), Fixture("converted_arrow.bin"));
    EXPECT_EQ(Raw("boxDecorations::3"), Fixture("converted_box.bin"));
    EXPECT_TRUE(Keys("arrows::").empty());
    EXPECT_TRUE(Keys("boxes::").empty());
    EXPECT_TRUE(log.Contains("default::boxes::4")) << log.Text();
    const auto arrows = m_decorations.GetArrowContainer();
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].a, glm::vec4(2, 2, 4, 1));
    EXPECT_EQ(arrows[0].id, 7);
    // No counters were stored with them: new marks get ids past the converted ones.
    EXPECT_EQ(m_decorations.GetNextArrowId(), 8);
    EXPECT_EQ(m_decorations.GetNextBoxId(), 4);
    m_decorations.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {255, 0, 0, 255});
    EXPECT_EQ(Raw("arrowDecorations::7"), Fixture("converted_arrow.bin"));
    EXPECT_TRUE(Has("arrowDecorations::8"));
    // A second load finds nothing older.
    m_decorations.InjectDB(m_db);
    EXPECT_EQ(m_decorations.GetArrowContainer().size(), 2u);
}

TEST_F(Decorations, DamagedRecordsAreLeftOutWithTheirKeyAndTheRestLoads)
{
    m_decorations.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {255, 0, 0, 255});
    m_decorations.PushArrow({0, 5, 0, 1}, {1, 5, 0, 1}, 0.1f, {255, 0, 0, 255});
    m_decorations.PushBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.1f, {255, 0, 0, 255});
    const std::string good = Raw("arrowDecorations::0");
    struct Case
    {
        const char* key;
        std::string bytes;
    };
    const std::vector<Case> damaged = {
        {"default::arrowDecorations::1", good.substr(0, 40)},
        {"default::arrowDecorations::3", good + "tail"},
        {"default::arrowDecorations::4", std::string()},
        {"default::boxDecorations::5", good},
    };
    for (const Case& c : damaged)
        ASSERT_TRUE(m_db.PutRaw(c.key, c.bytes));
    // A counter that is not four bytes counts as absent.
    ASSERT_TRUE(m_db.PutRaw("default::m_next_arrow_id", "\x01"));
    VeTest::LogCapture log;
    m_decorations.InjectDB(m_db);
    for (const Case& c : damaged)
        EXPECT_TRUE(log.Contains(std::string(c.key) + " is damaged")) << c.key << log.Text();
    EXPECT_EQ(ArrowIds(), (std::vector<int32_t>{0}));
    EXPECT_EQ(m_decorations.GetBoxContainer().size(), 1u);
    // With its counter lost, the next arrow still does not overwrite the loaded one.
    EXPECT_EQ(m_decorations.GetNextArrowId(), 1);
    m_decorations.PushArrow({0, 0, 0, 1}, {2, 0, 0, 1}, 0.1f, {255, 0, 0, 255});
    EXPECT_EQ(Raw("arrowDecorations::0"), good);
}

TEST_F(Decorations, ArrowAndBoxPicksAgreeWithNumPy)
{
    const std::vector<float> rows = Values<float>("pick_arrows.f32");
    const std::vector<float> points = Values<float>("pick_points.f32");
    const std::vector<uint8_t> picks = VeTest::FileBytes(Reference().File("arrow_picks.u8"));
    ASSERT_EQ(rows.size(), 30u * 10u);
    ASSERT_EQ(points.size(), 40u * 3u);
    // Arrows with other stretches come from a peer, as the shared state carries them.
    DecoratorToolManager::ArrowList arrows;
    for (size_t i = 0; i < 30; ++i)
    {
        const float* r = &rows[i * 10];
        DecoratorToolManager::Arrow arrow;
        arrow.a = {r[0], r[1], r[2], 1.0f};
        arrow.b = {r[3], r[4], r[5], 1.0f};
        arrow.bRadius = r[6];
        arrow.threshold_along = {r[7], r[8]};
        arrow.length = r[9];
        arrow.id = int32_t(i);
        arrows.push_back(arrow);
    }
    ShareFromPeer(arrows);
    ASSERT_EQ(m_decorations.GetArrowContainer().size(), 30u);
    int selected = 0;
    for (size_t j = 0; j < 40; ++j)
    {
        m_decorations.SelectArrow({points[3 * j], points[3 * j + 1], points[3 * j + 2], 1.0f});
        const auto after = m_decorations.GetArrowContainer();
        for (size_t i = 0; i < 30; ++i)
        {
            EXPECT_EQ(after[i].isSelected, picks[i * 40 + j] != 0)
                << "arrow " << i << " point " << j;
            selected += after[i].isSelected;
        }
        m_decorations.UnselectAll();
    }
    EXPECT_GT(selected, 10);

    const std::vector<float> boxes = Values<float>("pick_boxes.f32");
    const std::vector<float> boxPoints = Values<float>("box_points.f32");
    const std::vector<uint8_t> inside = VeTest::FileBytes(Reference().File("box_picks.u8"));
    ASSERT_EQ(boxes.size(), 20u * 6u);
    for (size_t i = 0; i < 20; ++i)
        m_decorations.PushBox({boxes[6 * i], boxes[6 * i + 1], boxes[6 * i + 2], 1.0f},
                              {boxes[6 * i + 3], boxes[6 * i + 4], boxes[6 * i + 5], 1.0f}, 0.01f,
                              {0, 0, 255, 255});
    for (size_t j = 0; j < 40; ++j)
    {
        m_decorations.SelectBox(
            {boxPoints[3 * j], boxPoints[3 * j + 1], boxPoints[3 * j + 2], 1.0f});
        const auto after = m_decorations.GetBoxContainer();
        for (size_t i = 0; i < 20; ++i)
            EXPECT_EQ(after[i].isSelected, inside[i * 40 + j] != 0)
                << "box " << i << " point " << j;
        m_decorations.UnselectAll();
    }
}

TEST_F(Decorations, TheStretchLimitsAnArrowsPickAndAnArrowOfNoLengthIsNeverPicked)
{
    DecoratorToolManager::Arrow whole;
    whole.a = {0, 0, 0, 1};
    whole.b = {2, 0, 0, 1};
    whole.length = 2.0f;
    whole.bRadius = 0.1f;
    whole.threshold_along = {0.0f, 1.0f};
    DecoratorToolManager::Arrow head = whole;
    head.threshold_along = {0.0f, 0.3f};
    head.id = 1;
    DecoratorToolManager::Arrow point = whole;
    point.b = point.a;
    point.length = 0.0f;
    point.id = 2;
    ShareFromPeer({whole, head, point});
    m_decorations.SelectArrow({1.0f, 0.05f, 0.0f, 1.0f});
    m_decorations.SelectArrow({0.0f, 0.0f, 0.0f, 1.0f});
    const auto arrows = m_decorations.GetArrowContainer();
    EXPECT_TRUE(arrows[0].isSelected);
    // The tip itself is at 0 of the head's stretch.
    EXPECT_TRUE(arrows[1].isSelected);
    EXPECT_FALSE(arrows[2].isSelected);
    m_decorations.UnselectAll();
    m_decorations.SelectArrow({1.0f, 0.05f, 0.0f, 1.0f});
    EXPECT_FALSE(m_decorations.GetArrowContainer()[1].isSelected);
}

TEST_F(Decorations, TheSharedListsCarryTheRecordsAndAPeerFollowsThem)
{
    SetVoxelSize({2.0f, 2.0f, 4.0f});
    m_decorations.PushArrow({2, 2, 4, 1}, {4, 4, 8, 1}, 0.05f, {10, 20, 30, 255});
    m_decorations.PushBox({4, -2, 8, 0}, {-2, 6, 0, 7}, 0.02f, {1, 2, 3, 4});
    m_decorations.PushArrow({0, 0, 0, 1}, {3, 4, 0, 1}, 0.1f, {0, 255, 0, 255});
    EXPECT_EQ(SectionBytes(m_world, StateSync::ArrowDecorationsSection),
              Fixture("world_arrows.bin"));
    EXPECT_EQ(SectionBytes(m_world, StateSync::BoxDecorationsSection), Fixture("world_boxes.bin"));

    // A participant with its own (empty) project follows while the state was changed from
    // outside, and writes nothing to its store.
    VeTest::TempDir peerFolder;
    ProjectIO::DBAccessor peerStore = ProjectIO::DBAccessor::Open(peerFolder.Path() / "meta", true);
    auto peerServices = std::make_shared<SharingServices>(&m_world);
    DecoratorToolManager peer;
    peer.InjectServices(peerServices);
    peer.InjectDB(peerStore);
    peer.Update(nullptr, 0.0f);
    EXPECT_TRUE(peer.GetArrowContainer().empty());
    m_world.m_changed = true;
    peer.Update(nullptr, 0.0f);
    ASSERT_EQ(peer.GetArrowContainer().size(), 2u);
    EXPECT_EQ(peer.GetArrowContainer()[1].b, glm::vec4(3, 4, 0, 1));
    EXPECT_FLOAT_EQ(peer.GetArrowContainer()[1].length, 5.0f);
    ASSERT_EQ(peer.GetBoxContainer().size(), 1u);
    EXPECT_EQ(peer.GetBoxContainer()[0].max, glm::vec4(4, 6, 8, 1));
    EXPECT_FALSE(peerStore.Seek("default::").Valid());

    // A section that does not decode leaves the lists as they were.
    ASSERT_TRUE(m_world.m_sections.SetSection(StateSync::ArrowDecorationsSection, 8,
                                              [](Qe::FileHandle& file)
                                              {
                                                  file.Write(Int32(5).data(), 4);
                                                  file.Write("abcd", 4);
                                              }));
    peer.Update(nullptr, 0.0f);
    EXPECT_EQ(peer.GetArrowContainer().size(), 2u);
    EXPECT_EQ(peer.GetBoxContainer().size(), 1u);
}
