// The user-geometry text: written byte for byte, read back into the same vertices, sent
// once per frame while shared, and the other participants' texts redrawn.
#include "geometryrenderer/UserGeometrySync.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySession.h"
#include "geometryrenderer/UserGeometryText.h"

#include "support/LogCapture.h"
#include "support/ScopedLocale.h"

#include <gtest/gtest.h>

namespace
{
// A session whose state the test sets, with the world state's texts per slot.
struct FakeSession : UserGeometrySession
{
    int GetClientState() const override { return state; }
    bool IsActiveState() const override { return state == 2 || state == 3; }
    int GetUserId() const override { return userId; }
    uint32_t GetClientSlots() const override { return slots; }
    void UpdateUserGeometry(const std::string& text) override { sent.push_back(text); }
    int GetNarrationState() const override { return narration; }
    std::string GetUserGeometry(int slot) const override { return texts[size_t(slot)]; }

    int state = 0;
    int userId = -1;
    uint32_t slots = 0;
    int narration = 0;
    std::vector<std::string> texts = std::vector<std::string>(32);
    std::vector<std::string> sent;
};

using Indices = std::vector<int32_t>;

size_t ErrorCount(const VeTest::LogCapture& log)
{
    size_t count = 0;
    for (const std::string& call : log.Calls())
        count += call == "E: ";
    return count;
}
} // namespace

TEST(UserGeometrySync, TheTextOfTwoRedLineVerticesIsByteExact)
{
    GeometryRenderer renderer;
    UserGeometrySync sync(&renderer, nullptr);
    renderer.AddVertex(glm::vec3(0.1f, 0.2f, 0.3f), 0.01f, glm::ivec4(255, 0, 0, 255));
    renderer.AddVertex(glm::vec3(0.4f, 0.2f, 0.3f), 0.01f, glm::ivec4(255, 0, 0, 255));
    sync.SyncLines();
    renderer.EmitLines();
    EXPECT_EQ(sync.GetOutgoingText(), "0.100,0.200,0.300,0.010,255,0,0,255;"
                                      "0.400,0.200,0.300,0.010,255,0,0,255;l:");

    // Every kind, rounding to three decimals, signs, and an alpha of 200 as 200.
    renderer.AddVertex(glm::vec3(-1.0005f, 12345.6789f, -0.0001f), 0.5f, glm::ivec4(1, 2, 3, 200));
    sync.SyncPoints();
    renderer.EmitPoints();
    renderer.AddVertex(glm::vec3(2.0f), 0.25f, glm::ivec4(256, 0, 0, -56));
    sync.SyncCylinders();
    renderer.EmitCylinders();
    sync.SyncSpheres();
    renderer.EmitSWCSpheres();
    EXPECT_EQ(sync.GetOutgoingText(), "0.100,0.200,0.300,0.010,255,0,0,255;"
                                      "0.400,0.200,0.300,0.010,255,0,0,255;l:"
                                      "-1.000,12345.679,-0.000,0.500,1,2,3,200;p:"
                                      "2.000,2.000,2.000,0.250,0,0,0,200;c:"
                                      "s:");
}

TEST(UserGeometrySync, ATextIsReadBackIntoTheVerticesItWasWrittenFromAndWrittenAgainTheSame)
{
    const std::string text = "0.100,0.200,0.300,0.010,255,0,0,255;"
                             "0.400,0.200,0.300,0.010,255,0,0,255;l:"
                             "-1.000,12345.679,-0.000,0.500,1,2,3,200;p:"
                             "2.000,2.000,2.000,0.250,0,0,0,200;"
                             "3.000,2.000,2.000,0.250,0,0,0,200;c:"
                             "5.000,6.000,7.000,0.125,9,8,7,6;s:";
    // Numbers are read and written without the locale's decimal comma.
    VeTest::ScopedLocale german("de_DE.UTF-8");
    GeometryRenderer renderer;
    UserGeometrySync sync(&renderer, nullptr);
    EXPECT_TRUE(sync.ParseUserGeometry(text));
    EXPECT_EQ(renderer.GetLineIndices(), (Indices{0, 1}));
    EXPECT_EQ(renderer.GetPointIndices(), (Indices{2}));
    EXPECT_EQ(renderer.GetCylinderIndices(), (Indices{3, 4}));
    EXPECT_EQ(renderer.GetSWCSphereIndices(), (Indices{5}));
    const auto& v = renderer.GetVertices();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[2].position, glm::vec3(-1.0f, 12345.679f, -0.0f));
    EXPECT_EQ(v[2].GetColour(), glm::ivec4(1, 2, 3, 200));
    EXPECT_EQ(v[5].size, 0.125f);

    std::string again;
    UserGeometryText::EncodeVertices(renderer, 0, again);
    std::string expected;
    for (char c : text)
        if (c != 'l' && c != 'p' && c != 'c' && c != 's' && c != ':')
            expected.push_back(c);
    EXPECT_EQ(again, expected);
}

TEST(UserGeometrySync, DamagedGroupsTable)
{
    const std::string good = "1.000,2.000,3.000,0.100,10,20,30,255";
    struct Case
    {
        const char* name;
        std::string text;
        Indices lines, points;
        size_t vertices;
        bool logged;
    };
    const Case cases[] = {
        {"seven fields", "1,2,3,4,5,6,7;l:", {}, {}, 0, true},
        {"nine fields", "1,2,3,4,5,6,7,8,9;l:", {}, {}, 0, true},
        {"two fields end the group, the vertex before stays",
         good + ";1,2;" + good + ";p:",
         {},
         {0},
         1,
         true},
        {"not a number", "1,2,x,4,5,6,7,8;" + good + ";l:", {}, {}, 0, true},
        {"a number with trailing text", "1,2,3,4,5,6,7,8z;l:", {}, {}, 0, true},
        {"a colour past int", "1,2,3,4,5,6,7,99999999999;l:", {}, {}, 0, true},
        {"an empty item", ";l:", {}, {}, 0, true},
        {"only colons", ":::", {}, {}, 0, false},
        {"empty", "", {}, {}, 0, false},
        // A kind none of the four leaves its vertices for the next group that emits.
        {"unknown kind joins the next strip", good + ";q:" + good + ";l:", {0, 1}, {}, 2, false},
        {"unknown kind at the end is dropped", good + ";l:" + good + ";x:", {}, {}, 1, false},
        {"a damaged group does not stop the next", "1,2;l:" + good + ";p:", {}, {0}, 1, true},
        {"no colon at the end", good + ";p", {}, {0}, 1, false},
        {"nan is no position", "nan,0,0,1,1,1,1,1;" + good + ";p:", {}, {0}, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VeTest::LogCapture log;
        GeometryRenderer renderer;
        UserGeometrySync sync(&renderer, nullptr);
        sync.ParseUserGeometry(c.text);
        EXPECT_EQ(renderer.GetLineIndices(), c.lines);
        EXPECT_EQ(renderer.GetPointIndices(), c.points);
        EXPECT_EQ(renderer.GetVertices().size(), c.vertices);
        EXPECT_EQ(renderer.GetVertexMark(), int32_t(c.vertices));
        EXPECT_EQ(log.Contains("Bad vertex while parsing user geometry string."), c.logged)
            << log.Text();
        EXPECT_EQ(ErrorCount(log), c.logged ? 1u : 0u);
    }
}

TEST(UserGeometrySync, FlushSendsOnlyWhileSharingAndStartsAFreshText)
{
    GeometryRenderer renderer;
    FakeSession session;
    UserGeometrySync sync(&renderer, &session);
    for (int state : {0, 1, 4, 2, 3})
    {
        SCOPED_TRACE(state);
        session.state = state;
        session.sent.clear();
        renderer.AddVertex(glm::vec3(1.0f), 0.5f, glm::ivec4(1, 2, 3, 4));
        sync.SyncPoints();
        renderer.EmitPoints();
        sync.Flush();
        EXPECT_TRUE(sync.GetOutgoingText().empty());
        if (state == 2 || state == 3)
            EXPECT_EQ(session.sent, std::vector<std::string>{"1.000,1.000,1.000,0.500,1,2,3,4;p:"});
        else
            EXPECT_TRUE(session.sent.empty());
    }
    // A default sync shares nothing.
    UserGeometrySync none;
    none.SyncLines();
    none.Flush();
    EXPECT_TRUE(none.GetOutgoingText().empty());
}

TEST(UserGeometrySync, PeersAreRedrawnWhileConnectedOrPausedButNeverTheLocalSlot)
{
    GeometryRenderer renderer;
    FakeSession session;
    UserGeometrySync sync(&renderer, &session);
    session.texts[1] = "1.000,0.000,0.000,0.100,1,0,0,255;p:";
    session.texts[3] = "3.000,0.000,0.000,0.100,3,0,0,255;p:";
    session.texts[5] = "5.000,0.000,0.000,0.100,5,0,0,255;p:";
    session.texts[0] = "0.000,0.000,0.000,0.100,0,0,0,255;p:";
    session.userId = 3;
    session.slots = (1u << 1) | (1u << 3) | (1u << 5);
    const auto drawnSlots = [&]
    {
        std::vector<int> slots;
        for (const GeometryRenderer::Vertex& v : renderer.GetVertices())
            slots.push_back(int(v.position.x));
        renderer.Clear(false);
        return slots;
    };
    struct Case
    {
        int state, narration;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, 0, {}},     {1, 0, {}},        {3, 0, {}},        {2, 0, {1, 5}},
        {4, 0, {1, 5}}, {0, 2, {0, 1, 5}}, {0, 3, {0, 1, 5}}, {2, 2, {0, 1, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.narration);
        session.state = c.state;
        session.narration = c.narration;
        sync.ApplyPeerGeometry();
        EXPECT_EQ(drawnSlots(), c.expected);
    }
}

TEST(UserGeometrySync, APeersDamagedOrHugeTextIsSkippedAndReportedOnceWhileItStays)
{
    VeTest::LogCapture log;
    GeometryRenderer renderer;
    FakeSession session;
    UserGeometrySync sync(&renderer, &session);
    session.state = 2;
    session.userId = 0;
    session.slots = (1u << 1) | (1u << 2);
    session.texts[1] = "1,2,3;l:";
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    session.texts[2] = std::string(UserGeometrySync::kMaxTextBytes + 1, '1') + ";p:";
#pragma GCC diagnostic pop
    for (int frame = 0; frame < 5; ++frame)
    {
        sync.ApplyPeerGeometry();
        EXPECT_TRUE(renderer.GetVertices().empty());
        renderer.Clear(false);
    }
    EXPECT_EQ(ErrorCount(log), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("longer than")) << log.Text();
    // A new damaged text is reported again.
    log.Clear();
    session.texts[1] = "1,2;p:";
    sync.ApplyPeerGeometry();
    EXPECT_EQ(ErrorCount(log), 1u);
}
