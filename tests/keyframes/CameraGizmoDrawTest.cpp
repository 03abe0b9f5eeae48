// The key-frame gizmos as the software GL draws them: every key frame of a track shows its
// thin frustum where the CPU projects it, the current pose's in red. The picture is
// written as a PNG when VE_KEYFRAME_PICTURES names a folder, to be looked at.
#include "keyframes/CameraTrack.h"

#include "KeyFrameTestSupport.h"
#include "capture/saveimage/SaveImage.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qetexture/FBO.h"
#include "support/gl/EngineScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kPictureSize = 384;

// A camera at the origin looking down -z.
Qe::Camera Viewer()
{
    Qe::Camera camera;
    camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.SetPosition(glm::vec3(0.0f));
    camera.LookAt(glm::vec3(0.0f, 0.0f, -1.0f));
    camera.SetPerspective(60.0f, 1.0f);
    camera.SetClipPlanes(0.01f, 10.0f);
    camera.UpdateProjectionMatrix();
    return camera;
}

// Where a world point lands in the picture (pixel column, row from the bottom).
glm::vec2 Project(const Qe::Camera& camera, const glm::vec3& p)
{
    const glm::vec4 clip =
        camera.GetProjectionMatrix() * camera.GetViewProjectionMatrix() * glm::vec4(p, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return (ndc * 0.5f + 0.5f) * float(kPictureSize);
}

void WritePicture(const std::vector<VeTest::RGBA8>& pixels, const char* name)
{
    const char* folder = std::getenv("VE_KEYFRAME_PICTURES");
    if (!folder)
        return;
    Raster picture =
        Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(kPictureSize, kPictureSize, 1));
    for (int y = 0; y < kPictureSize; ++y)
        std::memcpy(picture.GetScanLinePtr(y, 0, false), &pixels[size_t(y * kPictureSize)],
                    size_t(kPictureSize) * 4);
    WritePngFile(picture, std::string(folder) + "/" + name, Qe::Location::WorkingDir, false);
}

TEST(CameraGizmoDrawTest, GizmosStandAtTheProjectedKeyFramePositions)
{
    VeTest::EngineScene scene{kPictureSize, kPictureSize};
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    KeyFrameTest::FakeServices core;
    KeyFrameTest::FakeProject project;
    // The gizmo's frustum: the cube of [-1, 1]^3 scaled to a box 0.08 wide in front of
    // the pose (the inverse projection of a narrow frustum).
    project.projection = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -0.06f)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(0.04f));
    core.project = &project;
    core.renderer.LoadShaders();

    CameraTrack track(&core);
    const glm::vec3 positions[] = {
        {-0.25f, -0.15f, -0.7f}, {0.0f, 0.12f, -0.8f}, {0.25f, -0.1f, -0.6f}};
    for (int i = 0; i < 3; ++i)
        track.AddKeyFrame(1000 * i, 0, KeyFrameTest::Head(positions[i], 0.0f));
    scene.Bind();
    scene.Clear(0.0f, 0.0f, 0.0f, 1.0f);
    Qe::Camera camera = Viewer();
    track.DrawKeyFrames(500);
    core.renderer.DrawStandalone(camera);
    const std::vector<VeTest::RGBA8> pixels = scene.Pixels();
    WritePicture(pixels, "keyframe-gizmos.png");

    // Each key frame's near rectangle: its corner at (-1, -1, -1) of the cube, placed at
    // the pose, has a lit pixel within two pixels.
    const auto litNear = [&](const glm::vec2& at, bool red)
    {
        int lit = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int x = int(at.x) + dx, y = int(at.y) + dy;
                if (x < 0 || y < 0 || x >= kPictureSize || y >= kPictureSize)
                    continue;
                const VeTest::RGBA8& p = pixels[size_t(y * kPictureSize + x)];
                if (red ? (p.r > 10 && p.g < p.r / 2) : (p.r > 10 && p.g > 10 && p.b > 10))
                    ++lit;
            }
        return lit;
    };
    for (int i = 0; i < 3; ++i)
    {
        const glm::vec3 corner = positions[i] + glm::vec3(-0.04f, -0.04f, -0.1f);
        EXPECT_GT(litNear(Project(camera, corner), false), 0)
            << "key frame " << i + 1 << " at " << Project(camera, corner).x << ", "
            << Project(camera, corner).y;
    }
    const glm::vec3 current = track.Evaluate(500).primary.position;
    EXPECT_GT(litNear(Project(camera, current + glm::vec3(0.04f, 0.04f, -0.1f)), true), 0);
    // Away from every gizmo the picture stays clear.
    const glm::vec2 empty = Project(camera, glm::vec3(0.0f, -0.3f, -0.7f));
    EXPECT_EQ(litNear(empty, false), 0);
}
} // namespace
