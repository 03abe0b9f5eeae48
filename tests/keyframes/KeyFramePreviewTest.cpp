#include "KeyFrameTestSupport.h"
#include "capture/CaptureManager.h"
#include "capture/CaptureReciever.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/Texture.h"
#include "support/gl/EngineScene.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A picture of one colour, stored bottom row first as renders are.
Raster Picture(glm::ivec2 size, glm::ivec3 colour)
{
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size, 1));
    for (int y = 0; y < size.y; ++y)
    {
        uint8_t* row = picture.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < size.x; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = uint8_t(colour[c]);
    }
    return picture;
}
} // namespace

// A requested preview renders one 640 x 360 picture off screen; the picture the callback
// got goes up into the preview texture on the main thread with a 12-pixel frame.
TEST(KeyFramePreview, TheCapturedPictureIsUploadedFramed)
{
    VeTest::EngineScene scene{32, 32};
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    KeyFrameTest::FakeServices services;
    CaptureManager capture(nullptr);
    services.capture = &capture;
    KeyFrameManager& manager = *services.manager;
    manager.SetAreKeyFramesActive(true);
    manager.Update(0.0f);
    EXPECT_EQ(capture.GetCaptureReceiver(), nullptr) << "no preview asked for";

    manager.SetIsCapturingPreview(true);
    manager.Update(0.0f);
    const std::shared_ptr<CaptureReciever> receiver = capture.GetCaptureReceiver();
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->GetSize(), glm::ivec2(640, 360));
    EXPECT_TRUE(receiver->IsOffscreen());
    EXPECT_FALSE(receiver->IsAlphaNeeded());
    EXPECT_EQ(manager.GetPreviewTexture(), nullptr);

    const glm::ivec3 colour(200, 10, 20);
    receiver->PushFrame(Picture({640, 360}, colour));
    EXPECT_TRUE(receiver->IsDone());
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    const std::shared_ptr<Qe::Texture> texture = manager.GetPreviewTexture();
    ASSERT_NE(texture, nullptr);

    auto& gl = OpenGL::Get();
    std::vector<uint8_t> pixels(640 * 360 * 3);
    texture->Bind(0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    texture->Unbind();
    const auto at = [&](int x, int y)
    {
        const size_t i = (size_t(y) * 640 + size_t(x)) * 3;
        return glm::ivec3(pixels[i], pixels[i + 1], pixels[i + 2]);
    };
    const glm::ivec3 frame(49, 100, 121);
    for (const glm::ivec2& p : {glm::ivec2(0, 0), glm::ivec2(11, 180), glm::ivec2(320, 359),
                                glm::ivec2(639, 100), glm::ivec2(320, 348)})
        EXPECT_EQ(at(p.x, p.y), frame) << p.x << "," << p.y;
    for (const glm::ivec2& p :
         {glm::ivec2(12, 12), glm::ivec2(320, 180), glm::ivec2(627, 347), glm::ivec2(320, 347)})
        EXPECT_EQ(at(p.x, p.y), colour) << p.x << "," << p.y;
    EXPECT_FALSE(CheckGLErrors(true));

    // An emptied movie has no preview until the next one arrives.
    manager.ResetUserKeyFrames();
    EXPECT_EQ(manager.GetPreviewTexture(), nullptr);
    capture.SetReciever(nullptr);
}

// A preview that arrives after its manager is gone is dropped.
TEST(KeyFramePreview, APictureForAManagerThatIsGoneIsDropped)
{
    VeTest::EngineScene scene{32, 32};
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    CaptureManager capture(nullptr);
    std::shared_ptr<CaptureReciever> receiver;
    {
        KeyFrameTest::FakeServices services;
        services.capture = &capture;
        services.manager->SetAreKeyFramesActive(true);
        services.manager->SetIsCapturingPreview(true);
        services.manager->Update(0.0f);
        receiver = capture.GetCaptureReceiver();
        ASSERT_NE(receiver, nullptr);
        receiver->PushFrame(Picture({640, 360}, glm::ivec3(1, 2, 3)));
        TaskManager::GetInstance().WaitForAll();
    }
    TaskManager::GetInstance().RunMainThreadTasks();
    receiver->PushFrame(Picture({640, 360}, glm::ivec3(1, 2, 3)));
    capture.SetReciever(nullptr);
    EXPECT_FALSE(CheckGLErrors(true));
}
