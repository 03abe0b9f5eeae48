#include "GuiTestSupport.h"

#include "avatarmanager/AvatarManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qegui/TriangleMesh.h"
#include "support/ConfigSandbox.h"

#include <memory>

using VeTest::TestViewport;

namespace
{
// Records what the preview asks of a pass.
template <typename Base> struct Recording : Base
{
    explicit Recording(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~Recording() override
    {
        if (destroyed)
            ++*destroyed;
    }
    void BeginPass(float elapsed) override { elapsedTimes.push_back(elapsed); }
    void Render(const glm::mat4& matrix) override
    {
        matrices.push_back(matrix);
        if constexpr (std::is_same_v<Base, GeometryRenderer>)
            heads.push_back(this->m_queuedHeads);
    }
    std::vector<float> elapsedTimes;
    std::vector<glm::mat4> matrices;
    std::vector<std::vector<GeometryRenderer::QueuedHead>> heads;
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
    GuiElement root;
    TriangleMesh* mesh;
};
} // namespace

TEST(TriangleMesh, TheHeadPassDrawsTheExpressionAndMouth)
{
    Preview p;
    ConfigManager::SetIntVariable("avatarEmotion", 3);
    auto* head = new Recording<GeometryRenderer>();
    p.mesh->AddPass(head, 0);
    EXPECT_TRUE(head->m_shadersLoaded);
    EXPECT_EQ(head->GetMode(), 0);
    p.mesh->SetAvatarColor(200, 100, 50);
    int32_t level = 4096;
    p.mesh->SetLevelSource(&level);
    p.Frame(0.25f);
    ASSERT_EQ(head->heads.size(), 1u);
    ASSERT_EQ(head->heads[0].size(), 1u);
    const auto& queued = head->heads[0][0];
    EXPECT_EQ(queued.color, glm::ivec3(200, 100, 50));
    EXPECT_FLOAT_EQ(queued.mouthOpening, 0.5f);
    EXPECT_TRUE(queued.drawFace);
    EXPECT_EQ(queued.faceShape, 3);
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
        ConfigManager::SetIntVariable("avatarEmotion", emotion);
        auto* head = new Recording<GeometryRenderer>();
        AvatarManager avatars;
        auto* manager = new Recording<AvatarManager>();
        p.mesh->AddPass(head, 0);
        p.mesh->AddPass(manager, 1);
        EXPECT_EQ(manager->GetMode(), 1);
        int32_t level = 8192;
        p.mesh->SetLevelSource(&level);
        p.Frame(0.1f);
        EXPECT_FLOAT_EQ(manager->m_mouthOpenOnMenu, 1.0f);
        ASSERT_EQ(head->heads.size(), 1u);
        if (emotion == 4)
        {
            ASSERT_EQ(head->heads[0].size(), 1u);
            EXPECT_FALSE(head->heads[0][0].drawFace);
        }
        else
            EXPECT_TRUE(head->heads[0].empty());
        EXPECT_EQ(manager->matrices.size(), 1u);
        delete manager; // not owned: mode 1
    }
}

TEST(TriangleMesh, HiddenPreviewsDoNotDrawOrAdvanceAndOwnedPassesGo)
{
    int destroyed = 0;
    {
        Preview p;
        auto* head = new Recording<GeometryRenderer>(&destroyed);
        p.mesh->AddPass(head, 0);
        p.Frame(0.1f); // no level source: level 0
        EXPECT_FLOAT_EQ(head->heads[0][0].mouthOpening, 0.0f);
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
