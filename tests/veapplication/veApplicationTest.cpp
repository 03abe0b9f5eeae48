#include "veapplication/veApplication.h"
#include "support/ProjectPaths.h"

#include "aboutjsonparser/AboutJSONParser.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "veapplication/ExportedUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(veApplication, TheTvCanvasHasAspectThreeToTwoAndCentresTheImage)
{
    struct Case
    {
        int width, height;
        glm::ivec2 size, offset;
    };
    const Case cases[] = {
        {300, 100, {300, 200}, {0, 50}}, {100, 100, {150, 100}, {25, 0}},
        {150, 100, {150, 100}, {0, 0}},  {160, 100, {160, 106}, {0, 3}},
        {0, 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        const veApplication::TvCanvas canvas = veApplication::FitTvCanvas(c.width, c.height);
        EXPECT_EQ(canvas.size, c.size) << c.width << " x " << c.height;
        EXPECT_EQ(canvas.offset, c.offset) << c.width << " x " << c.height;
    }
}

TEST(veApplication, TheCaptureFrameSizeFollowsTheCaptureMode)
{
    EXPECT_EQ(veApplication::CaptureFrameSize("Mono 360", 1080), glm::ivec2(2160, 1080));
    EXPECT_EQ(veApplication::CaptureFrameSize("Stereo 180", 1080), glm::ivec2(540, 1080));
    EXPECT_EQ(veApplication::CaptureFrameSize("Stereo 360", 720), glm::ivec2(720, 720));
    EXPECT_EQ(veApplication::CaptureFrameSize("Flat", 1080), glm::ivec2(1920, 1080));
    EXPECT_EQ(veApplication::CaptureFrameSize("", 1000), glm::ivec2(1777, 1000));
}

TEST(veApplication, BuildInformationIsReadLineByLine)
{
    struct Case
    {
        const char* text;
        const char* build;
        const char* describe;
        int32_t number;
    };
    const Case cases[] = {
        {"BUILD: 1234\nGIT_DESCRIBE: release-7\n", "1234", "release-7", 1234},
        {"BUILD: local\nGIT_DESCRIBE: v0.1-3-gabc dirty\n", "local", "v0.1-3-gabc", 0},
        {"GIT_DESCRIBE: x\nBUILD: 17b\n", "17b", "x", 17},
        {"BUILD:\nGIT_DESCRIBE: \nsomething else\n", "", "", 0},
        {"build: 12\n BUILD: 13\n", "", "", 0},
        {"", "", "", 0},
        {"BUILD: 99999999999\n", "99999999999", "", 0},
    };
    for (const Case& c : cases)
    {
        std::string build, describe;
        veApplication::ParseBuildInfo(c.text, build, describe);
        EXPECT_EQ(build, c.build) << c.text;
        EXPECT_EQ(describe, c.describe) << c.text;
        EXPECT_EQ(veApplication::BuildNumberValue(build), c.number) << c.text;
    }
}

TEST(ExportedUtilities, BuildNumberAndColourText)
{
    EXPECT_EQ(GetBuildNumber(), -1);
    EXPECT_EQ(GetBuildNumber(), -1);
    EXPECT_EQ(argbInt2rgbaHexStr(int32_t(0x80FF0010u)), "ff001080");
    EXPECT_EQ(argbInt2rgbaHexStr(0), "00000000");
    EXPECT_EQ(argbInt2rgbaHexStr(-1), "ffffffff");
}

TEST(veApplication, FreeingAnApplicationThatHoldsNothingOnlyWarns)
{
    VeTest::LogCapture log;
    {
        veApplication app;
        app.Free();
        EXPECT_EQ(app.GetCorePtr(), nullptr);
    }
    // Once from Free, once from the destructor.
    size_t count = 0;
    for (const std::string& call : log.Calls())
        if (call.find(
                "veApplication::Free() was called, but veApplication has already been freed!") !=
            std::string::npos)
            ++count;
    EXPECT_EQ(count, 2u);
}

#ifdef VE_DATA_ARCHIVE
TEST(veApplication, WithoutAWindowInitMakesTheLibrariesAndTheAboutDataOnly)
{
    VeTest::SettingsRestore settings;
    VeTest::EngineSandbox sandbox(VE_DATA_ARCHIVE);
    VeTest::MessageBoxScript boxes;
    veApplication app;
    app.SetupFileSystem();
    EXPECT_EQ(boxes.AssertCount(), 0u) << "the archive was not found";
    EXPECT_FALSE(app.GetBuildNumber().empty());
    app.SetHasGlfw(false);
    EXPECT_EQ(app.Init(), 0);
    ASSERT_NE(app.GetCorePtr(), nullptr);
    EXPECT_NE(app.GetCore().GetVolumeLibrary(), nullptr);
    EXPECT_EQ(app.GetCore().GetEventManager(), nullptr);
    EXPECT_NE(app.GetAboutJSONParser(), nullptr);
    EXPECT_FALSE(app.GetAboutJSONParser()->GetLicenseList().empty());
    EXPECT_NE(app.GetVersionChecker(), nullptr);
    EXPECT_NE(app.GetUsageReporter(), nullptr);
    EXPECT_EQ(app.GetCameraController(), nullptr);
    EXPECT_EQ(app.GetCore().GetBuildNumber(),
              veApplication::BuildNumberValue(app.GetBuildNumber()));
    EXPECT_EQ(app.GetCore().GetVRamSizeGLint(), 0x87FC);
    // The cloud SDK is started with the window only, and so is what it reads.
    EXPECT_EQ(std::getenv("AWS_EC2_METADATA_DISABLED"), nullptr);
    // Input before any window exists goes nowhere and breaks nothing.
    app.OnKeyPressed(Qe::BasicEvents::OnKeyEvent{14, 79, 2});
    app.OnMouseMove(Qe::BasicEvents::OnMouseMoveEvent{1.0f, 2.0f, 0, 0});
    app.OnHotKey(7);
    // Nothing is viewed without a window: opening and rendering are refused with reasons.
    {
        VeTest::LogCapture log;
        EXPECT_FALSE(app.OpenProjectByPath("/tmp/volume.veg"));
        EXPECT_TRUE(log.Contains("the engine runs without a window"));
        EXPECT_FALSE(app.OffScreenRender(glm::ivec2(8, 8)).Valid());
        EXPECT_FALSE(app.GenerateCubeMap());
        app.Update(0.1f);
        app.DrawAll();
    }
    app.Free();
    EXPECT_EQ(app.GetCorePtr(), nullptr);
}
#endif
