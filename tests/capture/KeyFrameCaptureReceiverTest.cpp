#include "capture/KeyFrameCaptureReceiver.h"

#include "capture/CaptureTestSupport.h"
#include "configsettings/ConfigManager.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Debian's HEVC encoder (x265 3.5) keeps a few small blocks of each encoder it opened past
// their close; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265\n";
}

namespace
{
using CaptureTest::Probe;

class KeyFrameCaptureReceiverTest : public ::testing::Test
{
protected:
    void SetMovie(const std::string& mode, int fps, float mbps)
    {
        ConfigManager::SetStringVariable("videoCaptureMode", mode);
        ConfigManager::SetIntVariable("captureFrameRate", fps);
        ConfigManager::SetFloatVariable("captureBitRateMbps", mbps);
    }
    // Pushes pattern frames until the receiver is done (at most `limit`), then closes it.
    static int RunToEnd(std::unique_ptr<KeyFrameCaptureReceiver>& movie, int limit = 1000)
    {
        int pushed = 0;
        const glm::ivec2 size = movie->GetSize();
        while (!movie->IsDone() && pushed < limit)
            movie->PushFrame(CaptureTest::Pattern(size.x, size.y, pushed++));
        movie.reset();
        return pushed;
    }

    VeTest::SettingsRestore m_settings;
    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;
};

TEST_F(KeyFrameCaptureReceiverTest, ATwoSecondMovieHasSixtyOneFramesAndFrameThirtyMatches)
{
    SetMovie("Normal", 30, 50.0f);
    const std::filesystem::path file = m_folder / "movie.mp4";
    auto movie = std::make_unique<KeyFrameCaptureReceiver>((m_folder / "movie").string(),
                                                           glm::ivec2(640, 360), 2000, nullptr);
    ASSERT_TRUE(movie->IsValid()) << movie->GetError();
    EXPECT_FLOAT_EQ(movie->GetNextFrameTime(), 0.0f);
    EXPECT_EQ(RunToEnd(movie), 61);

    const auto video = Probe(file, "v:0");
    EXPECT_EQ(video.at("codec_name"), "h264");
    EXPECT_EQ(video.at("width"), "640");
    EXPECT_EQ(video.at("height"), "360");
    EXPECT_EQ(video.at("nb_read_frames"), "61");
    // A key-frame movie carries no sound: the file has no empty sound track.
    EXPECT_EQ(Probe(file, "a:0").count("codec_name"), 0u);

    // Decoded upright and close to what was pushed.
    const std::filesystem::path raw = m_folder / "frame30.rgb";
    bool ok = false;
    const std::string out =
        CaptureTest::Run("ffmpeg -v error -y -i " + CaptureTest::Quoted(file) +
                             " -vf 'select=eq(n\\,30)' -vframes 1 -f rawvideo -pix_fmt rgb24 " +
                             CaptureTest::Quoted(raw),
                         &ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_GE(CaptureTest::Psnr(CaptureTest::ReadBytes(raw), CaptureTest::Pattern(640, 360, 30)),
              35.0);
}

TEST_F(KeyFrameCaptureReceiverTest, EveryModeOpensAtItsCodecAndEvenSize)
{
    struct Case
    {
        const char* mode;
        glm::ivec2 size;
        const char* codec;
        glm::ivec2 expected;
    };
    const Case cases[] = {
        {"Stereo 360", {256, 256}, "hevc", {256, 256}},
        {"Stereo 180", {128, 256}, "hevc", {128, 256}},
        {"Mono 360", {512, 256}, "hevc", {512, 256}},
        {"Anaglyph", {455, 256}, "h264", {454, 256}},
        {"Normal", {1777, 1000}, "h264", {1776, 1000}},
        {"Stereo 360", {258, 258}, "hevc", {256, 256}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        SetMovie(c.mode, 30, 5.0f);
        const std::filesystem::path base = m_folder / ("mode" + std::to_string(c.size.x));
        auto movie = std::make_unique<KeyFrameCaptureReceiver>(base.string(), c.size, 100, nullptr);
        ASSERT_TRUE(movie->IsValid()) << movie->GetError();
        EXPECT_EQ(movie->GetSize(), c.expected);
        RunToEnd(movie);
        const auto video = Probe(base.string() + ".mp4", "v:0");
        EXPECT_EQ(video.at("codec_name"), c.codec);
        EXPECT_EQ(video.at("width"), std::to_string(c.expected.x));
        EXPECT_EQ(video.at("height"), std::to_string(c.expected.y));
        EXPECT_EQ(video.at("nb_read_frames"), "4");
    }
}

TEST_F(KeyFrameCaptureReceiverTest, TheBitRateSettingDecidesTheStreamRate)
{
    // The setting's whole megabits: 2.5 asks 2 Mb/s.
    for (const auto& [setting, target] : {std::pair{2.5f, 2.0e6}, std::pair{10.0f, 10.0e6}})
    {
        SCOPED_TRACE(setting);
        SetMovie("Normal", 30, setting);
        const std::filesystem::path base = m_folder / ("rate" + std::to_string(int(setting)));
        auto movie = std::make_unique<KeyFrameCaptureReceiver>(base.string(), glm::ivec2(640, 360),
                                                               2000, nullptr);
        ASSERT_TRUE(movie->IsValid()) << movie->GetError();
        for (uint32_t i = 0; !movie->IsDone(); ++i)
            movie->PushFrame(CaptureTest::Noise(640, 360, i));
        movie.reset();
        const double rate = std::stod(Probe(base.string() + ".mp4", "v:0").at("bit_rate"));
        EXPECT_NEAR(rate, target, 0.3 * target);
    }
}

TEST_F(KeyFrameCaptureReceiverTest, SkippedAndForeignPicturesMoveTheClockOnly)
{
    SetMovie("Normal", 30, 5.0f);
    const std::filesystem::path base = m_folder / "skips";
    auto movie = std::make_unique<KeyFrameCaptureReceiver>(base.string(), glm::ivec2(160, 90), 1000,
                                                           nullptr);
    ASSERT_TRUE(movie->IsValid()) << movie->GetError();
    movie->PushFrame(Raster());
    movie->PushFrame(CaptureTest::Pattern(162, 90, 0));
    Raster alpha = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(160, 90, 1));
    movie->PushFrame(alpha);
    EXPECT_EQ(movie->GetSkippedFrameCount(), 3);
    EXPECT_EQ(movie->GetEncodedFrameCount(), 0);
    EXPECT_FLOAT_EQ(movie->GetNextFrameTime(), 3.0f / 30.0f);
    for (int i = 0; i < 5; ++i)
        movie->PushFrame(CaptureTest::Pattern(160, 90, i));
    EXPECT_EQ(movie->GetEncodedFrameCount(), 5);
    movie.reset();
    EXPECT_EQ(Probe(base.string() + ".mp4", "v:0").at("nb_read_frames"), "5");
}

TEST_F(KeyFrameCaptureReceiverTest, EndTimesWithoutEndAndAtOnce)
{
    SetMovie("Normal", 30, 5.0f);
    auto movie = std::make_unique<KeyFrameCaptureReceiver>(
        (m_folder / "ends").string(), glm::ivec2(160, 90), 2147483647, nullptr);
    movie->SetEndTime(2147483647);
    for (int i = 0; i < 40; ++i)
        movie->PushFrame(Raster());
    EXPECT_FALSE(movie->IsDone());
    movie->SetEndTime(0);
    EXPECT_TRUE(movie->IsDone());

    auto once = std::make_unique<KeyFrameCaptureReceiver>((m_folder / "once").string(),
                                                          glm::ivec2(160, 90), 100000, nullptr);
    once->SetEndTime(0);
    EXPECT_FALSE(once->IsDone());
    once->PushFrame(CaptureTest::Pattern(160, 90, 0));
    EXPECT_TRUE(once->IsDone());
}

TEST_F(KeyFrameCaptureReceiverTest, AudioIsCarriedInEncoderFramesAndKeepsItsTone)
{
    SetMovie("Normal", 30, 5.0f);
    const std::filesystem::path base = m_folder / "tone";
    auto movie = std::make_unique<KeyFrameCaptureReceiver>(base.string(), glm::ivec2(160, 90), 2000,
                                                           nullptr);
    ASSERT_TRUE(movie->IsValid()) << movie->GetError();
    // 2708-byte pushes of a 600 Hz sine at half scale, 12 kHz mono.
    constexpr int kSamples = 1354;
    std::vector<int16_t> block(kSamples);
    int64_t t = 0;
    auto push = [&]()
    {
        for (int16_t& s : block)
            s = static_cast<int16_t>(
                std::lround(16384.0 * std::sin(2.0 * M_PI * 600.0 * double(t++) / 12000.0)));
        movie->PushAudioBuffer(reinterpret_cast<const char*>(block.data()), kSamples * 2);
    };
    push();
    EXPECT_EQ(movie->GetCarriedAudioBytes(), 660);
    push();
    EXPECT_EQ(movie->GetCarriedAudioBytes(), 1320);
    while (t < 2 * 12000)
        push();
    RunToEnd(movie);

    const auto audio = Probe(base.string() + ".mp4", "a:0");
    EXPECT_EQ(audio.at("codec_name"), "aac");
    EXPECT_EQ(audio.at("sample_rate"), "12000");
    EXPECT_EQ(audio.at("channels"), "1");
    const std::filesystem::path raw = m_folder / "tone.raw";
    bool ok = false;
    const std::string out =
        CaptureTest::Run("ffmpeg -v error -y -i " + CaptureTest::Quoted(base.string() + ".mp4") +
                             " -map 0:a -f s16le -ac 1 -ar 12000 " + CaptureTest::Quoted(raw),
                         &ok);
    ASSERT_TRUE(ok) << out;
    const std::vector<uint8_t> bytes = CaptureTest::ReadBytes(raw);
    std::vector<int16_t> decoded(bytes.size() / 2);
    std::memcpy(decoded.data(), bytes.data(), decoded.size() * 2);
    ASSERT_GT(decoded.size(), 12000u);
    // The middle second: its RMS and its zero crossings.
    double sum = 0.0;
    int crossings = 0;
    for (size_t i = 6000; i < 18000; ++i)
    {
        sum += double(decoded[i]) * decoded[i];
        if ((decoded[i - 1] < 0) != (decoded[i] < 0))
            ++crossings;
    }
    EXPECT_NEAR(std::sqrt(sum / 12000.0), 16384.0 / std::sqrt(2.0), 0.1 * 16384.0 / std::sqrt(2.0));
    EXPECT_NEAR(crossings / 2.0, 600.0, 6.0);
}

TEST_F(KeyFrameCaptureReceiverTest, BadSettingsAreRefusedWithAReasonAndNoFile)
{
    struct Case
    {
        const char* what;
        std::string mode;
        glm::ivec2 size;
        int fps;
        float mbps;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"unknown mode", "Sideways", {640, 360}, 30, 5.0f},
        {"resolution 0", "Normal", {0, 0}, 30, 5.0f},
        {"resolution 7", "Normal", {12, 7}, 30, 5.0f},
        {"resolution 100000", "Normal", {177777, 100000}, 30, 5.0f},
        {"frame rate 0", "Normal", {640, 360}, 0, 5.0f},
        {"bit rate -1", "Normal", {640, 360}, 30, -1.0f},
        {"bit rate NaN", "Normal", {640, 360}, 30, nan},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetMovie(c.mode, c.fps, c.mbps);
        VeTest::LogCapture log;
        const std::filesystem::path base = m_folder / "refused";
        KeyFrameCaptureReceiver movie(base.string(), c.size, 1000, nullptr);
        EXPECT_FALSE(movie.IsValid());
        EXPECT_FALSE(movie.GetError().empty());
        EXPECT_TRUE(log.Contains("Video export refused"));
        EXPECT_TRUE(movie.IsDone());
        EXPECT_FALSE(movie.IsFrameNeeded());
        movie.PushFrame(CaptureTest::Pattern(640, 360, 0));
        movie.PushAudioBuffer("\0\0\0\0", 4);
        EXPECT_FALSE(std::filesystem::exists(base.string() + ".mp4"));
    }
}

TEST_F(KeyFrameCaptureReceiverTest, AnUnwritableFolderIsRefused)
{
    if (geteuid() == 0)
    {
        // Root writes anywhere: a file where the folder should be stands in.
        std::ofstream(m_folder / "blocked") << "x";
    }
    else
    {
        std::filesystem::create_directory(m_folder / "blocked");
        chmod((m_folder / "blocked").c_str(), 0500);
    }
    SetMovie("Normal", 30, 5.0f);
    VeTest::LogCapture log;
    KeyFrameCaptureReceiver movie((m_folder / "blocked" / "sub" / "movie").string(),
                                  glm::ivec2(160, 90), 1000, nullptr);
    EXPECT_FALSE(movie.IsValid());
    EXPECT_TRUE(log.Contains("Video export refused"));
    EXPECT_TRUE(movie.IsDone());
    chmod((m_folder / "blocked").c_str(), 0700);
}
} // namespace
