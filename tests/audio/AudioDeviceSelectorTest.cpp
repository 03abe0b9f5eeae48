// The device selector on the rig: the names the configured back ends list, the configured
// devices, switches, refusals and the run without any output device.
#include "AudioRig.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
const std::string kWave = "Wave File Writer";
const std::string kAlsa = "ALSA Default";
} // namespace

TEST(AudioDeviceSelector, ListsTheConfiguredBackEndsAndOpensTheirDefaults)
{
    AudioTest::Rig rig;
    AudioDeviceSelector selector;
    EXPECT_EQ(selector.GetAvailableOutputDeviceNames(), std::vector<std::string>{kWave});
    EXPECT_EQ(selector.GetAvailableInputDeviceNames(), std::vector<std::string>{kAlsa});
    EXPECT_EQ(selector.GetDefaultOutputDeviceName(), kWave);
    EXPECT_EQ(selector.GetDefaultInputDeviceName(), kAlsa);
    EXPECT_EQ(selector.GetCurrentOutputDeviceName(), kWave);
    EXPECT_EQ(selector.GetCurrentInputDeviceName(), kAlsa);
    ASSERT_NE(selector.GetCurrentOutputContext(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), selector.GetCurrentOutputContext());
    EXPECT_NE(selector.GetCurrentInputDevice(), nullptr);
    EXPECT_FALSE(selector.GetIsContextDirty());
}

TEST(AudioDeviceSelector, ConfiguredNamesApplyOnlyWhenListedExactly)
{
    AudioTest::Rig rig;
    struct Case
    {
        std::string name;
        bool applied;
    };
    const Case cases[] = {
        {"", false},
        {"Speakers (Realtek High Definition Audio)", false},
        {"wave file writer", false},
        {std::string(10240, 'x'), false},
        {std::string("\xff\xfe\xc3(", 4), false},
        // The device already in use: opened again, so the context is new.
        {kWave, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.substr(0, 40));
        ConfigManager::SetStringVariable("defaultAudioOutput", c.name);
        ConfigManager::SetStringVariable("defaultAudioInput", c.applied ? kAlsa : c.name);
        AudioDeviceSelector selector;
        EXPECT_EQ(selector.GetIsContextDirty(), c.applied);
        EXPECT_EQ(selector.GetCurrentOutputDeviceName(), kWave);
        EXPECT_EQ(selector.GetCurrentInputDeviceName(), kAlsa);
        EXPECT_NE(selector.GetCurrentOutputContext(), nullptr);
    }
}

TEST(AudioDeviceSelector, SwitchesMakeTheNewDeviceBeforeLettingTheOldGo)
{
    AudioTest::Rig rig;
    VeTest::LogCapture log;
    AudioDeviceSelector selector;
    ALCcontext* first = selector.GetCurrentOutputContext();
    ALCdevice* microphone = selector.GetCurrentInputDevice();

    ASSERT_TRUE(selector.SetOutputDevice(kWave));
    EXPECT_TRUE(selector.GetIsContextDirty());
    EXPECT_NE(selector.GetCurrentOutputContext(), first);
    EXPECT_EQ(alcGetCurrentContext(), selector.GetCurrentOutputContext());
    EXPECT_EQ(selector.GetCurrentInputDevice(), microphone) << "an output switch keeps capture";
    selector.SetIsContextDirty(false);

    ASSERT_TRUE(selector.SetInputDevice(kAlsa));
    EXPECT_NE(selector.GetCurrentInputDevice(), nullptr);
    EXPECT_EQ(selector.GetCurrentInputDeviceName(), kAlsa);
    EXPECT_FALSE(selector.GetIsContextDirty()) << "an input switch leaves the sources";

    // Names that open nothing change nothing, and say why.
    ALCcontext* context = selector.GetCurrentOutputContext();
    ALCdevice* input = selector.GetCurrentInputDevice();
    for (const std::string& name : {std::string(), std::string("No Such Device"),
                                    std::string(10240, 'y'), std::string("\x80\x81", 2)})
    {
        log.Clear();
        EXPECT_FALSE(selector.SetOutputDevice(name));
        EXPECT_FALSE(selector.SetInputDevice(name));
        EXPECT_TRUE(log.Contains("not switched")) << log.Text();
        EXPECT_EQ(log.Text().find("yyyyyyyyyy"), std::string::npos) << "names are not echoed";
    }
    EXPECT_EQ(selector.GetCurrentOutputContext(), context);
    EXPECT_EQ(selector.GetCurrentInputDevice(), input);
    EXPECT_FALSE(selector.GetIsContextDirty());
}

TEST(AudioDeviceSelector, WithoutAnOutputDeviceLogsOnceAndRendersToNone)
{
    AudioTest::Rig rig;
    // The wave writer cannot make its file: no output device opens.
    const std::filesystem::path folder = AudioTest::WaveOutputFile().parent_path();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    VeTest::LogCapture log;
    {
        AudioDeviceSelector selector;
        EXPECT_NE(selector.GetCurrentOutputContext(), nullptr);
        EXPECT_EQ(alcGetCurrentContext(), selector.GetCurrentOutputContext());
        EXPECT_FALSE(selector.GetIsContextDirty());
        EXPECT_EQ(AudioTest::CountCalls(log, "No audio output device"), 1u);
        // Sources can still be made and fed.
        AudioSource source;
        EXPECT_NE(source.GetSourceName(), 0u);
        const std::vector<int16_t> block(1354, 100);
        source.Queue(block.data(), 2708, 12000, AL_FORMAT_MONO16);
        EXPECT_EQ(source.GetFreeBufferCount(), AudioSource::kBufferCount - 1);
    }
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
}
