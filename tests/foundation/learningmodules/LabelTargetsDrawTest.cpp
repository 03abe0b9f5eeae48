// The free targets of a running label exercise drawn on the software GL: a grey sphere
// where no label lies, nothing where one does.
#include "foundation/learningmodules/ExerciseButton.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"

#include "FakeExerciseServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetexture/FBO.h"
#include "support/gl/EngineScene.h"
#include "support/gl/GLDraw.h"
#include "support/gl/TargetDraw.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int kSize = 64;

// The application's drawing of the targets, on a renderer of the test.
class DrawingServices : public VeTest::FakeExerciseServices
{
public:
    void DrawTargetSpheres(const std::vector<glm::vec3>& positions, float radius) override
    {
        FakeExerciseServices::DrawTargetSpheres(positions, radius);
        ExerciseScene::DrawTargets(*renderer, positions, radius);
    }
    GeometryRenderer* renderer = nullptr;
};
} // namespace

TEST(LabelTargetsDraw, FreeTargetsAreGreySpheres)
{
    VeTest::EngineScene scene(kSize, kSize);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    Qe::FBO target;
    ASSERT_EQ(target.Init(kSize, kSize, true, false, true, true), 0);
    VeTest::BindAndClear(target, kSize, kSize);
    GeometryRenderer renderer(0);
    renderer.LoadShaders();

    DrawingServices core;
    core.renderer = &renderer;
    core.projectName = "P";
    // Project coordinates are world coordinates here; the zoom makes the reach 0.3.
    core.zoom = 15.0f;
    const std::vector<glm::vec3> targets = {{0.0f, 0.0f, -2.0f}, {0.8f, 0.0f, -2.0f}};
    auto exercise = std::make_shared<LabelDraggingExercise>(
        &core, "Place", "", 2, "P", std::vector<std::string>{"free", "taken"}, targets,
        std::vector<float>{1.0f, 1.0f});
    exercise->Init(&core);
    exercise->Start();
    exercise->Update(0.01f);
    core.placedLabels = {{targets[1], "taken", 1.0f}};
    renderer.Clear(false);
    exercise->Update(0.01f);
    ASSERT_EQ(core.targets.size(), 1u);
    Qe::Camera camera = VeTest::FrontCamera();
    renderer.DrawStandalone(camera);

    target.BindForRead();
    // (0, 0, -2) lands on the centre; (0.8, 0, -2) at pixel 32 + 32 x 0.4.
    const VeTest::RGBA8 free = VeTest::ReadPixel(32, 32);
    const VeTest::RGBA8 taken = VeTest::ReadPixel(45, 32);
    const VeTest::RGBA8 beside = VeTest::ReadPixel(32, 50);
    EXPECT_GT(free.r, 40) << free;
    EXPECT_NEAR(free.r, free.g, 2);
    EXPECT_NEAR(free.g, free.b, 2);
    EXPECT_EQ(taken.r + taken.g + taken.b, 0);
    EXPECT_EQ(beside.r + beside.g + beside.b, 0);
}
