#include "DrawingTestSupport.h"

#include "projectfileio/DBAccessor.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/ManagerStoreFixture.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"
#include "support/TempDir.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace DrawingTest;

namespace
{
class Drawings : public VeTest::ManagerStoreFixture<DrawingManager, RecordingServices>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ManagerStoreFixture::SetUp());
        m_drawings = Reopened();
    }
    std::string Stored() const
    {
        std::string bytes;
        m_db.GetRaw("default::drawings", bytes);
        return bytes;
    }
    // The stroke ids of a drawing, one per stroke.
    static std::vector<int> Ids(const DrawingManager::Drawing& drawing)
    {
        std::vector<int> ids;
        for (const Stroke& stroke : drawing)
            ids.push_back(stroke.front().strokeId);
        return ids;
    }

    std::unique_ptr<DrawingManager> m_drawings;
};
} // namespace

TEST_F(Drawings, TheStoredDrawingIsByteForByteThatOfAnIndependentWriter)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "drawing_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const std::vector<uint8_t> expected = VeTest::FileBytes(reference.File("drawing.bin"));

    Stroke first;
    for (int i = 0; i < 3; ++i)
    {
        Node node = MakeNode({float(i), -0.5f * float(i), 2.25f + float(i)}, 7, 0,
                             0.01f * float(i + 1), {255.0f, 127.5f, 0.0f});
        first.push_back(node);
    }
    Node last = MakeNode({1e-3f, 1e6f, -3.0f}, 65535, 1, 0.5f, {0.0f, 0.0f, 255.0f});
    last.direction = {0.6f, 0.8f, 0.0f};
    last.action = 2;
    m_drawings->AddStroke(first);
    m_drawings->AddStroke({last});
    EXPECT_EQ(Stored(), std::string(expected.begin(), expected.end()));

    const auto loaded = Reopened()->GetUserDrawings(0);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0][2].position, glm::vec3(2.0f, -1.0f, 4.25f));
    EXPECT_EQ(loaded[1][0].strokeId, 65535);
    EXPECT_EQ(loaded[1][0].direction, glm::vec3(0.6f, 0.8f, 0.0f));
    EXPECT_EQ(loaded[1][0].brushMode, 1);
}

// Each step: a adds the next stroke, u undoes, r redoes, c clears.
TEST_F(Drawings, UndoRedoAndClearSequences)
{
    struct Case
    {
        const char* steps;
        std::vector<int> drawing;
        std::vector<int> undone;
    };
    const Case cases[] = {
        {"aacu", {1, 2}, {}},         // a cleared drawing comes back whole
        {"aacuu", {1}, {2}},          // then loses its last stroke
        {"u", {}, {}},                // nothing to undo
        {"auu", {}, {1}},             // an undone stroke does not come back by undoing
        {"aaauur", {1, 2}, {3}},      // redo puts back the last undone
        {"aaauuurrr", {1, 2, 3}, {}}, // in drawing order
        {"aacr", {1, 2}, {}},         // redo also restores a cleared drawing
        {"aacauu", {1, 2, 3}, {}},    // a stroke drawn after a clear goes back with it
        {"auar", {2, 1}, {}},
        {"aacc", {}, {}}, // a second clear keeps nothing to restore
    };
    for (const Case& c : cases)
    {
        m_db.Delete("drawings");
        m_drawings = Reopened();
        uint16_t next = 1;
        for (const char* step = c.steps; *step; ++step)
        {
            if (*step == 'a')
                m_drawings->AddStroke(MakeStroke(next++));
            else if (*step == 'u')
                m_drawings->Undo();
            else if (*step == 'r')
                m_drawings->Redo();
            else
                m_drawings->ClearDrawings(false);
        }
        EXPECT_EQ(Ids(*m_drawings->GetLocalUserDrawings()), c.drawing) << c.steps;
        EXPECT_EQ(Ids(m_drawings->GetUndoneStrokes()), c.undone) << c.steps;
        // Every step saved the drawing as it stood.
        EXPECT_EQ(Ids(Reopened()->GetUserDrawings(0)), c.drawing) << c.steps;
        EXPECT_FALSE(Stored().empty()) << c.steps;
    }
}

TEST_F(Drawings, ClearingInASessionEmptiesTheLocalSlotAndTellsTheOthers)
{
    m_drawings->AddStroke(MakeStroke(1));
    m_services->state = 2;
    m_services->userId = 4;
    m_drawings->AddStroke(MakeStroke(2));
    EXPECT_EQ(Ids(m_drawings->GetUserDrawings(4)), std::vector<int>{2});
    m_drawings->ClearDrawings(false);
    EXPECT_TRUE(m_drawings->GetUserDrawings(4).empty());
    EXPECT_EQ(Ids(m_drawings->GetUserDrawings(0)), std::vector<int>{1});
    ASSERT_EQ(m_services->sent.size(), 1u);
    EXPECT_EQ(m_services->sent[0].action, 3);
    EXPECT_EQ(m_services->sent[0].position, glm::vec3(0.0f));
    EXPECT_TRUE(m_drawings->GetUndoneStrokes().empty());
    // Nothing of the session reached the store.
    EXPECT_EQ(Ids(Reopened()->GetUserDrawings(0)), std::vector<int>{1});
}

TEST_F(Drawings, ARecordingKeepsStrokesInMemoryOnly)
{
    m_drawings->AddStroke(MakeStroke(1));
    m_services->state = 3;
    m_drawings->AddStroke(MakeStroke(2));
    m_drawings->DeleteStroke(0);
    m_drawings->Undo();
    EXPECT_TRUE(m_drawings->GetLocalUserDrawings()->empty());
    EXPECT_EQ(Ids(Reopened()->GetUserDrawings(0)), std::vector<int>{1});
    m_services->state = 0;
    // The eraser outside a drawing's strokes erases nothing.
    VeTest::LogCapture log;
    m_drawings->DeleteStroke(5);
    EXPECT_TRUE(log.Contains("no stroke 5")) << log.Text();
}

TEST_F(Drawings, ADamagedStoredDrawingKeepsTheStrokesBeforeTheDamage)
{
    m_drawings->AddStroke(MakeStroke(1, 2));
    m_drawings->AddStroke(MakeStroke(2, 5));
    std::string bytes = Stored();
    bytes.resize(bytes.size() - 60);
    m_db.PutRaw("default::drawings", bytes);
    VeTest::LogCapture log;
    EXPECT_EQ(Ids(Reopened()->GetUserDrawings(0)), std::vector<int>{1});
    EXPECT_TRUE(log.Contains("stroke 2 of 2 is cut short")) << log.Text();

    m_db.PutRaw("default::drawings", std::string("\xff\xff\xff\xff", 4));
    EXPECT_TRUE(Reopened()->GetUserDrawings(0).empty());
    m_db.PutRaw("default::drawings", std::string("\x02\x00\x00\x00\xff\xff\xff\x7f", 8));
    EXPECT_TRUE(Reopened()->GetUserDrawings(0).empty());
    m_db.Delete("drawings");
    EXPECT_TRUE(Reopened()->GetUserDrawings(0).empty());
}

TEST_F(Drawings, PointsOfOtherParticipantsArriveThroughTheWorldState)
{
    StateSync::WorldState world;
    world.Reset();
    m_services->world = &world;
    m_services->state = 2;
    m_services->userId = 3;
    m_services->slots = (1u << 1) | (1u << 3) | (1u << 5);
    StateSync::DrawingPoints nodes(32);
    auto apply = [&]
    {
        ASSERT_TRUE(StateSync::WorldStateFields::SetDrawingPointListField(
            world.m_sections, StateSync::DrawingPointsSection, nodes));
        m_drawings->ApplyWorldStateDrawingPoints();
    };
    auto erase = [](const glm::vec3& at, float width)
    {
        Node node = MakeNode(at, 0, 0, width);
        node.action = 2;
        return node;
    };
    nodes[1] = MakeNode({0.0f, 0.0f, 0.0f}, 1);
    nodes[3] = MakeNode({0.0f, 0.0f, 0.0f}, 1); // the local user's own slot
    nodes[7] = MakeNode({0.0f, 0.0f, 0.0f}, 1); // not in the session
    apply();
    apply(); // the same snapshot again adds nothing
    EXPECT_EQ(m_drawings->GetUserDrawings(1).size(), 1u);
    EXPECT_EQ(m_drawings->GetUserDrawings(1)[0].size(), 1u);
    EXPECT_TRUE(m_drawings->GetUserDrawings(3).empty());
    EXPECT_TRUE(m_drawings->GetUserDrawings(7).empty());

    nodes[1] = MakeNode({1.0f, 0.0f, 0.0f}, 1);
    apply();
    nodes[1] = MakeNode({5.0f, 0.0f, 0.0f}, 2);
    apply();
    nodes[1] = MakeNode({6.0f, 0.0f, 0.0f}, 3);
    apply();
    EXPECT_EQ(Ids(m_drawings->GetUserDrawings(1)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_drawings->GetUserDrawings(1)[0].size(), 2u);

    // Erasing takes strokes with a point strictly closer than the width, only those.
    nodes[1] = erase({5.5f, 0.0f, 0.0f}, 0.5f);
    apply();
    EXPECT_EQ(Ids(m_drawings->GetUserDrawings(1)), (std::vector<int>{1, 2, 3}));
    nodes[1] = erase({5.5f, 0.1f, 0.0f}, 0.52f);
    apply();
    EXPECT_EQ(Ids(m_drawings->GetUserDrawings(1)), (std::vector<int>{1}));
    nodes[1].action = 3;
    apply();
    EXPECT_TRUE(m_drawings->GetUserDrawings(1).empty());

    // A section that cannot be read changes nothing.
    nodes[5] = MakeNode({2.0f, 2.0f, 2.0f}, 9);
    apply();
    ASSERT_EQ(m_drawings->GetUserDrawings(5).size(), 1u);
    ASSERT_TRUE(StateSync::WorldStateFields::SetDrawingPointListField(
        world.m_sections, StateSync::DrawingPointsSection, StateSync::DrawingPoints(2)));
    m_drawings->ApplyWorldStateDrawingPoints();
    EXPECT_EQ(m_drawings->GetUserDrawings(5).size(), 1u);
}

TEST_F(Drawings, EachFrameTheStrokesBecomePlacedVertexArrays)
{
    m_services->transform =
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)), glm::vec3(2.0f));
    m_services->scale = 2.0f;
    Stroke stroke = MakeStroke(1, 3);
    stroke[0].color = {255.9f, 300.0f, -1.0f};
    stroke[0].brushMode = 1;
    m_drawings->AddStroke(stroke);
    m_drawings->AddStroke({MakeNode({0.0f, 0.0f, 0.0f}, 2)}); // one point: kept, not drawn
    m_drawings->Update(0.016);

    ASSERT_EQ(m_drawings->GetBufferIndex(), 2);
    const auto& vertices = m_drawings->GetVertexBuffers()[0];
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[1].a_pos, glm::vec3(3.0f, 4.0f, 3.0f));
    EXPECT_FLOAT_EQ(vertices[1].a_weight, 0.2f);
    EXPECT_EQ(vertices[1].a_normal, glm::vec3(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(std::vector<int>(vertices[0].a_color, vertices[0].a_color + 4),
              (std::vector<int>{255, 44, 255, 255}));
    EXPECT_EQ(m_drawings->GetIndexBuffers()[0], (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(m_drawings->GetIndexBuffers()[1], std::vector<uint32_t>{0});
    EXPECT_EQ(m_drawings->GetStrokeBrushModes(), (std::vector<int>{1, 0}));

    // The tool's stroke in progress joins them unplaced.
    m_drawings->AddLiveVertex({9.0f, 9.0f, 9.0f}, 0.3f, {1, 2, 3}, {0.0f, 1.0f, 0.0f});
    m_drawings->AddLiveVertex({9.0f, 9.0f, 8.0f}, 0.3f, {1, 2, 3}, {0.0f, 1.0f, 0.0f});
    m_drawings->FinishLiveStroke();
    m_drawings->PushStrokeBrushMode(0);
    EXPECT_EQ(m_drawings->GetBufferIndex(), 3);
    EXPECT_EQ(m_drawings->GetVertexBuffers()[2][0].a_pos, glm::vec3(9.0f));
    EXPECT_EQ(m_drawings->GetIndexBuffers()[2].size(), 2u);

    m_drawings->ResetFrameBuffers();
    EXPECT_EQ(m_drawings->GetBufferIndex(), 0);
    EXPECT_TRUE(m_drawings->GetStrokeBrushModes().empty());
    m_drawings->FinishLiveStroke(); // no vertex this frame: nothing closes
    EXPECT_EQ(m_drawings->GetBufferIndex(), 0);

    // Without a current project nothing is built, and the drawing is kept for the next save.
    m_services->hasCurrent = false;
    m_drawings->Update(0.016);
    EXPECT_EQ(m_drawings->GetBufferIndex(), 0);
    m_drawings->AddStroke(MakeStroke(3));
    EXPECT_EQ(Ids(Reopened()->GetUserDrawings(0)), (std::vector<int>{1, 2, 3}));
}

TEST_F(Drawings, BrushSettingsPerController)
{
    m_drawings->SetColorIndex(8, true);
    EXPECT_EQ(m_drawings->GetColorIndex(true), 0);
    m_drawings->SetColorIndex(-1, false);
    EXPECT_EQ(m_drawings->GetColorIndex(false), 7);
    EXPECT_EQ(m_drawings->GetColor(false), glm::ivec3(255, 255, 255));
    EXPECT_EQ(m_drawings->GetColor(true), glm::ivec3(255, 0, 15));
    m_drawings->SetColorIndexDirect(42, true);
    EXPECT_EQ(m_drawings->GetColor(true), glm::ivec3(0));
    EXPECT_EQ(m_drawings->GetColorTexture(true), nullptr);
    m_drawings->SetSavedColorIndex(3, true);
    EXPECT_EQ(m_drawings->GetSavedColorIndex(true), 3);
    EXPECT_EQ(m_drawings->GetSavedColorIndex(false), 0);
    EXPECT_EQ(m_drawings->GetBrushMode(false), 1);
    m_drawings->SetBrushMode(0, false);
    EXPECT_EQ(m_drawings->GetBrushMode(false), 0);
    EXPECT_EQ(m_drawings->GetBrushMode(true), 1);
}
