// A picture asked for while the engine's window is hidden (a card, the start screen's
// picture): no frame is drawn, yet the capture service takes it off screen, and the next
// one after it.
#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "core/Core.h"
#include "support/ToolSession.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
// The mean of the colour channels.
double Brightness(const Raster& picture, const glm::ivec2& size)
{
    const size_t pixels = size_t(size.x) * size_t(size.y);
    const size_t channels = picture.GetDataSize() / pixels;
    double sum = 0.0;
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c)
            sum += picture.GetData()[i * channels + c];
    return sum / (3.0 * double(pixels));
}
} // namespace

TEST(HiddenWindowPicture, APictureAskedForWhileTheWindowIsHiddenIsTaken)
{
    VeTest::ToolSession session;
    if (!session.Ready())
        GTEST_SKIP() << session.SkipReason();
    Core& core = session.GetCore();
    const glm::ivec2 size(160, 90);
    session.Frames(2);
    const double shown = Brightness(session.Picture(size, "shown"), size);
    ASSERT_GT(shown, 10.0) << "the view shows something";

    session.Driver().BringBackground();
    session.Frames(2);
    ASSERT_TRUE(session.Driver().IsRunningBringBackground());
    for (int picture = 0; picture < 2; ++picture)
    {
        Raster taken;
        auto receiver = std::make_shared<CallbackCaptureReciever>(
            size, false, [&taken](Raster frame) { taken = std::move(frame); });
        core.GetCaptureManager()->SetReciever(receiver);
        for (int i = 0; i < 10 && !taken.Valid(); ++i)
            session.Frames(1);
        ASSERT_TRUE(taken.Valid()) << "picture " << picture << " was never taken";
        ASSERT_EQ(taken.GetSize(), glm::ivec3(size, 1));
        // The view as the window showed it.
        EXPECT_NEAR(Brightness(taken, size), shown, 0.1 * shown) << "picture " << picture;
        session.KeepPicture(taken, "hidden-" + std::to_string(picture));
        EXPECT_TRUE(receiver->IsDone());
    }
    session.Driver().BringForeground();
    session.Frames(2);
}
