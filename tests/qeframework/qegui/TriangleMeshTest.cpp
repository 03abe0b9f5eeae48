#include "GuiTestSupport.h"

#include "avatarmanager/AvatarManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qegui/TriangleMesh.h"
#include "support/ConfigSandbox.h"
#include "support/gl/EngineScene.h"

#include <algorithm>
#include <memory>

using VeTest::TestViewport;

namespace
{
// What a head pass held when it was drawn: the head colour's vertices and the face.
struct DrawnHead
{
    size_t vertices = 0;
    bool face = false;
    float lowest = 0.0f; // the lowest head-coloured point on the face (the lower lip)
};

// Records what the preview asks of a pass, and draws it.
template <typename Base> struct Recording : Base
{
    explicit Recording(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~Recording() override
    {
        if (destroyed)
            ++*destroyed;
    }
    void BeginFrame(float elapsed) override
    {
        elapsedTimes.push_back(elapsed);
        Base::BeginFrame(elapsed);
    }
    void DrawOnMenu(const glm::mat4& matrix) override
    {
        matrices.push_back(matrix);
        if constexpr (std::is_same_v<Base, GeometryRenderer>)
        {
            DrawnHead head;
            for (const GeometryRenderer::Vertex& v : this->GetVertices())
                if (v.GetColour() == headColour)
                {
                    ++head.vertices;
                    if (v.position.z < -0.007f)
                        head.lowest = std::min(head.lowest, v.position.y);
                }
            head.face = this->GetPlaneBillboards().size() == 3;
            heads.push_back(head);
        }
        Base::DrawOnMenu(matrix);
    }
    std::vector<float> elapsedTimes;
    std::vector<glm::mat4> matrices;
    std::vector<DrawnHead> heads;
    glm::ivec4 headColour{100, 50, 25, 255};
    int* destroyed;
};

struct Preview
{
    Preview()
    {
        VeTest::FillParent(root);
        mesh = new TriangleMesh();
        mesh->SetNameAndAction("AvatarInMirror", nullptr);
        mesh->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 1);
        mesh->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 1);
        mesh->AddLayoutRule(LayoutRule::CenterLeft, LayoutRule::Abs, 1.5f);
        mesh->AddLayoutRule(LayoutRule::CenterTop, LayoutRule::Abs, 0.5f);
        root.AddChild(mesh);
    }
    void Frame(float dt)
    {
        root.Layout(TestViewport(), dt, true);
        root.Draw(glm::mat4(1.0f), true);
    }
    VeTest::ConfigSandbox config;
    // The head pass builds its programs and draws.
    VeTest::EngineScene scene{32, 32};
    GuiElement root;
    TriangleMesh* mesh;
};
} // namespace

TEST(TriangleMesh, TheHeadPassDrawsTheExpressionAndMouth)
{
    Preview p;
    ASSERT_TRUE(p.scene.Valid()) << p.scene.Error();
    ConfigManager::SetIntVariable("avatarEmotion", 3);
    auto* head = new Recording<GeometryRenderer>();
    p.mesh->AddPass(head, 0);
    EXPECT_EQ(head->GetKey(), 0);
    p.mesh->SetAvatarColor(200, 100, 50);
    int32_t level = 4096;
    p.mesh->SetLevelSource(&level);
    p.Frame(0.25f);
    // The head in half the colour, with its face, and the angry frown's lower lip of a
    // mouth half open: -0.03 - 0.06 x 0.5.
    ASSERT_EQ(head->heads.size(), 1u);
    const DrawnHead& drawn = head->heads[0];
    EXPECT_GT(drawn.vertices, 20u);
    EXPECT_TRUE(drawn.face);
    EXPECT_FLOAT_EQ(drawn.lowest, -0.06f);
    // The pass draws at the element's centre, and the first draw re-initialises its camera.
    EXPECT_FLOAT_EQ(head->matrices[0][3].x, -0.5f);
    EXPECT_FLOAT_EQ(head->matrices[0][3].y, 0.5f);
    EXPECT_GE(head->elapsedTimes[0], 1.0f);
    p.Frame(0.25f);
    EXPECT_FLOAT_EQ(head->elapsedTimes[1], 0.25f);
    // A second pass under the same key changes nothing.
    auto* other = new Recording<GeometryRenderer>();
    p.mesh->AddPass(other, 0);
    EXPECT_EQ(p.mesh->GetPass(0), head);
    delete other;
}

TEST(TriangleMesh, WithTheAvatarManagerTheHeadShowsOnlyItsShapeForExpressionFour)
{
    for (int emotion : {2, 4})
    {
        Preview p;
        ASSERT_TRUE(p.scene.Valid()) << p.scene.Error();
        ConfigManager::SetIntVariable("avatarEmotion", emotion);
        auto* head = new Recording<GeometryRenderer>();
        head->headColour = glm::ivec4(0, 0, 0, 255); // no colour set
        AvatarManager avatars;
        auto* manager = new Recording<AvatarManager>();
        p.mesh->AddPass(head, 0);
        p.mesh->AddPass(manager, 1);
        EXPECT_EQ(manager->GetKey(), 1);
        int32_t level = 8192;
        p.mesh->SetLevelSource(&level);
        p.Frame(0.1f);
        EXPECT_FLOAT_EQ(manager->GetMouthOpenOnMenu(), 1.0f);
        ASSERT_EQ(head->heads.size(), 1u);
        // Expression four: the party hat alone, no face; otherwise nothing.
        EXPECT_EQ(head->heads[0].vertices, emotion == 4 ? 8u : 0u);
        EXPECT_FALSE(head->heads[0].face);
        EXPECT_EQ(manager->matrices.size(), 1u);
        delete manager; // not owned: key 1
    }
}

TEST(TriangleMesh, HiddenPreviewsDoNotDrawOrAdvanceAndOwnedPassesGo)
{
    int destroyed = 0;
    {
        Preview p;
        ASSERT_TRUE(p.scene.Valid()) << p.scene.Error();
        auto* head = new Recording<GeometryRenderer>(&destroyed);
        head->headColour = glm::ivec4(0, 0, 0, 255); // no colour set
        p.mesh->AddPass(head, 0);
        p.Frame(0.1f); // no level source: level 0, a closed neutral mouth
        EXPECT_FLOAT_EQ(head->heads[0].lowest, -0.03f);
        const float last = p.mesh->GetLastTime();
        p.mesh->SetVisible(false);
        p.Frame(0.6f);
        EXPECT_EQ(head->matrices.size(), 1u);
        EXPECT_EQ(p.mesh->GetLastTime(), last);
        p.mesh->SetVisible(true);
        p.Frame(0.1f);
        EXPECT_NEAR(head->elapsedTimes.back(), 0.7f, 1e-5); // the pause counts
        // A copy shares the passes and does not destroy them.
        std::unique_ptr<GuiElement> copy(p.mesh->CloneTree());
        EXPECT_EQ(dynamic_cast<TriangleMesh*>(copy.get())->GetPass(0), head);
        copy.reset();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}
