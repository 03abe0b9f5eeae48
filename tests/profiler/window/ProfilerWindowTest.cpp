#include "profiler/window/ProfilerWindow.h"
#include "profiler/Profiler.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/gl/GLWindow.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace
{
bool WaitForWindow(bool open)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (Profiler::Instance().IsWindowOpen() == open)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(ProfilerWindow, TheSavedLayoutFollowsTheDefaults)
{
    VeTest::TempDir folder;
    const std::filesystem::path path = folder / "state/imgui.ini";
    const std::string first = ProfilerWindow::PrepareSettingsFile(path);
    EXPECT_EQ(first, Profiler::DefaultLayout() + "\n");
    EXPECT_NE(first.find("[Window][Stats]\nPos=25,34\nSize=650,227\nCollapsed=0\n"),
              std::string::npos);
    EXPECT_NE(first.find("[Window][Threadpool ConversionDriver ]"), std::string::npos);

    // The user's saved position comes after the defaults, so Dear ImGui keeps it.
    std::ofstream(path, std::ios::trunc) << "[Window][Stats]\nPos=500,600\nSize=650,227\n";
    const std::string second = ProfilerWindow::PrepareSettingsFile(path);
    EXPECT_EQ(second.find(Profiler::DefaultLayout()), 0u);
    EXPECT_GT(second.find("Pos=500,600"), second.find("Pos=25,34"));
    EXPECT_EQ(Read(path), second);
}

TEST(ProfilerWindow, OpeningAgainReplacesTheWindowAndItsThread)
{
    VE_SKIP_WITHOUT_DISPLAY();
    VeTest::TempDir home;
    VeTest::ScopedEnv homeFolder("HOME", home.Path().c_str());
    VeTest::ScopedEnv noStateHome("XDG_STATE_HOME", nullptr);
    Profiler& profiler = Profiler::Instance();
    profiler.Open();
    ASSERT_TRUE(WaitForWindow(true));
    EXPECT_TRUE(std::filesystem::exists(ProfilerWindow::SettingsPath()));
    profiler.SetThreadPool("LZ4 Compression", {11, 12, 13, 14, 15, 16, 17, 18, 19});
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a few frames drawn

    profiler.Open(); // closes the first window, joining its thread, then opens a new one
    ASSERT_TRUE(WaitForWindow(true));
    profiler.Close();
    EXPECT_FALSE(profiler.IsWindowOpen());
    profiler.Close(); // nothing open: nothing happens
}
