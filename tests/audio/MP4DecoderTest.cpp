#include "audio/MP4Decoder.h"
#include "audio/AudioRig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class FakeRoom : public MP4DecoderServices
{
public:
    int GetNarrationState() const override { return narrationState; }
    void DisplayRaster(const Raster& picture) override
    {
        shown = picture;
        ++shownCount;
    }
    void ShowPrompt(const std::string& text, float seconds) override
    {
        prompts.push_back(text);
        promptSeconds = seconds;
    }
    int narrationState = 0;
    Raster shown;
    int shownCount = 0;
    std::vector<std::string> prompts;
    float promptSeconds = 0.0f;
};

// Movies made by the ffmpeg program from its test sources, once per program.
class Movies
{
public:
    Movies()
    {
        const std::string ff = "timeout 120 /usr/bin/ffmpeg -v error -y ";
        const std::string wide = ff +
                                 "-f lavfi -i testsrc=size=1920x1080:rate=30:duration=1 "
                                 "-f lavfi -i sine=frequency=440:duration=1 -c:v mpeg4 -q:v 2 "
                                 "-c:a aac -shortest '" +
                                 Path("wide.mp4") + "'";
        const std::string tall = ff +
                                 "-f lavfi -i testsrc=size=600x800:rate=10:duration=0.5 "
                                 "-c:v mpeg4 -q:v 2 '" +
                                 Path("tall.mp4") + "'";
        const std::string gif =
            ff + "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 '" + Path("loop.gif") + "'";
        const std::string avi = ff +
                                "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.2 "
                                "-c:v mpeg4 -f avi '" +
                                Path("other.mp4") + "'";
        const std::string first = "timeout 120 /usr/bin/ffmpeg -v error -y -i '" +
                                  Path("wide.mp4") + "' -frames:v 1 -f rawvideo -pix_fmt rgba '" +
                                  Path("first.rgba") + "'";
        for (const std::string& command : {wide, tall, gif, avi, first})
            m_made = m_made && std::system(command.c_str()) == 0;
        std::ofstream(Path("text.mp4")) << "not a movie\n";
        std::ifstream in(Path("wide.mp4"), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        std::ofstream(Path("cut.mp4"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    bool Made() const { return m_made; }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }

private:
    VeTest::TempDir m_folder;
    bool m_made = true;
};

Movies* g_movies = nullptr;

class MP4DecoderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { g_movies = new Movies(); }
    static void TearDownTestSuite()
    {
        delete g_movies;
        g_movies = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(g_movies->Made()); }
    static std::string Movie(const std::string& name) { return g_movies->Path(name); }

    // Runs frame updates of dt until the condition holds (false after 20 s of waiting).
    bool UpdateUntil(MP4Decoder& decoder, double dt, const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            decoder.Update(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    FakeRoom m_room;
};

bool RowIsBlack(const Raster& raster, int row)
{
    const uint8_t* data = raster.GetData() + size_t(row) * size_t(raster.GetSize().x) * 4;
    for (int x = 0; x < raster.GetSize().x * 4; ++x)
        if (x % 4 != 3 && data[x] != 0)
            return false;
    return true;
}
} // namespace

TEST_F(MP4DecoderTest, AWideMovieIsLetterboxedAndMatchesFfmpegsPictures)
{
    MP4Decoder decoder(&m_room);
    ASSERT_TRUE(decoder.Open(Movie("wide.mp4").c_str()));
    EXPECT_EQ(decoder.GetOutputWidth(), 1920);
    EXPECT_EQ(decoder.GetOutputHeight(), 1440);
    // 30 pictures a second would allow 45; the 64 MB of the queue hold 6 of this size.
    EXPECT_EQ(decoder.GetMaxQueuedPictures(), 6);
    // Before play the first picture is shown and the clock stays.
    ASSERT_TRUE(UpdateUntil(decoder, 0.1, [&] { return m_room.shownCount > 0; }));
    EXPECT_EQ(decoder.GetClock(), 0.0);
    const Raster& shown = m_room.shown;
    ASSERT_EQ(shown.GetSize(), glm::ivec3(1920, 1440, 1));
    for (int row : {0, 179, 1260, 1439})
        EXPECT_TRUE(RowIsBlack(shown, row)) << row;
    EXPECT_FALSE(RowIsBlack(shown, 180));
    EXPECT_FALSE(RowIsBlack(shown, 1259));

    std::ifstream in(Movie("first.rgba"), std::ios::binary);
    const std::string reference(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(reference.size(), size_t(1920) * 1080 * 4);
    double squared = 0.0;
    size_t samples = 0;
    for (int r = 0; r < 1080; ++r)
    {
        const uint8_t* ours = shown.GetData() + size_t(1259 - r) * 1920 * 4;
        const uint8_t* theirs =
            reinterpret_cast<const uint8_t*>(reference.data()) + size_t(r) * 1920 * 4;
        for (int x = 0; x < 1920 * 4; ++x)
            if (x % 4 != 3)
            {
                const double d = double(ours[x]) - double(theirs[x]);
                squared += d * d;
                ++samples;
            }
    }
    const double mse = squared / double(samples);
    const double psnr = mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GE(psnr, 40.0);

    const Raster thumbnail = MP4Decoder::GetThumbnail(Movie("wide.mp4").c_str());
    EXPECT_EQ(thumbnail.GetSize(), glm::ivec3(1920, 1080, 1));
}

TEST_F(MP4DecoderTest, APortraitMovieIsCentredSideways)
{
    MP4Decoder decoder(&m_room);
    ASSERT_TRUE(decoder.Open(Movie("tall.mp4").c_str()));
    EXPECT_EQ(decoder.GetOutputWidth(), 1066);
    EXPECT_EQ(decoder.GetOutputHeight(), 800);
    EXPECT_EQ(decoder.GetMaxQueuedPictures(), 15);
    ASSERT_TRUE(UpdateUntil(decoder, 0.0, [&] { return m_room.shownCount > 0; }));
    const uint8_t* middle = m_room.shown.GetData() + size_t(400) * 1066 * 4;
    auto pixelIsBlack = [&](int x)
    { return middle[x * 4] == 0 && middle[x * 4 + 1] == 0 && middle[x * 4 + 2] == 0; };
    for (int x : {0, 232, 833, 1065})
        EXPECT_TRUE(pixelIsBlack(x)) << x;
    int coloured = 0;
    for (int x = 233; x < 833; ++x)
        coloured += pixelIsBlack(x) ? 0 : 1;
    EXPECT_GT(coloured, 300);
}

TEST_F(MP4DecoderTest, AMovieStopsOnItsFirstPictureAndAGifLoops)
{
    struct Case
    {
        const char* name;
        bool keepsPlaying;
    };
    for (const Case& c : {Case{"tall.mp4", false}, Case{"loop.gif", true}})
    {
        SCOPED_TRACE(c.name);
        MP4Decoder decoder(&m_room);
        ASSERT_TRUE(decoder.Open(Movie(c.name).c_str()));
        ASSERT_TRUE(decoder.Play());
        double highest = 0.0;
        // Through the end: the clock rises past the movie's length and starts again at 0.
        ASSERT_TRUE(UpdateUntil(decoder, 0.05,
                                [&]
                                {
                                    highest = std::max(highest, decoder.GetClock());
                                    return highest > 0.3 && decoder.GetClock() < 0.1;
                                }));
        EXPECT_EQ(decoder.GetIsPlaying(), c.keepsPlaying);
        EXPECT_FALSE(decoder.Stop());
        EXPECT_FALSE(decoder.GetIsPlaying());
    }
}

TEST_F(MP4DecoderTest, ANarrationMovesTheClockAndAPauseFreezesIt)
{
    MP4Decoder decoder(&m_room);
    ASSERT_TRUE(decoder.Open(Movie("loop.gif").c_str()));
    m_room.narrationState = 2;
    ASSERT_TRUE(UpdateUntil(decoder, 0.01, [&] { return decoder.GetClock() > 0.05; }));
    m_room.narrationState = 3;
    ASSERT_TRUE(decoder.Play());
    const double frozen = decoder.GetClock();
    for (int i = 0; i < 10; ++i)
        decoder.Update(0.05);
    EXPECT_EQ(decoder.GetClock(), frozen);
}

TEST_F(MP4DecoderTest, WhatIsNoPlayableMovieIsRefusedWithAReason)
{
    struct Case
    {
        const char* name;
        const char* prompt;
    };
    const Case cases[] = {
        {"missing.mp4", "Could not open file: "},
        {"text.mp4", "Could not open file: "},
        {"other.mp4", "Could not open file: "},
        {"cut.mp4", "Could not"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_room.prompts.clear();
        MP4Decoder decoder(&m_room);
        const bool opened = decoder.Open(Movie(c.name).c_str());
        if (!opened)
        {
            ASSERT_EQ(m_room.prompts.size(), 1u);
            EXPECT_EQ(m_room.prompts[0].rfind(c.prompt, 0), 0u) << m_room.prompts[0];
            EXPECT_EQ(m_room.promptSeconds, 5.0f);
            EXPECT_FALSE(decoder.IsOpen());
            EXPECT_FALSE(decoder.Play());
        }
        else
        {
            // A cut movie may open; playing it ends without a crash.
            ASSERT_TRUE(decoder.Play());
            for (int i = 0; i < 50; ++i)
                decoder.Update(0.05);
        }
        const Raster thumbnail = MP4Decoder::GetThumbnail(Movie(c.name).c_str());
        if (std::string(c.name) != "cut.mp4")
        {
            EXPECT_FALSE(opened);
            EXPECT_EQ(thumbnail.GetSize(), glm::ivec3(0));
        }
    }
}

TEST_F(MP4DecoderTest, TheSoundPlaysAtItsPitch)
{
    AudioTest::Rig rig;
    AudioDeviceSelector selector;
    ASSERT_TRUE(AudioTestAccess::UseLoopback(selector, 48000));
    ALCdevice* device = alcGetContextsDevice(selector.GetCurrentOutputContext());
    MP4Decoder decoder(&m_room);
    ASSERT_TRUE(decoder.Open(Movie("wide.mp4").c_str()));
    ASSERT_TRUE(decoder.Play());
    // Each frame of 1/30 s renders its 1,600 samples; frames before the first picture is
    // decoded do not move the clock and are not kept.
    std::vector<int16_t> left;
    ASSERT_TRUE(UpdateUntil(decoder, 1.0 / 30.0,
                            [&]
                            {
                                const double before = decoder.GetClock();
                                if (before > 0.0)
                                {
                                    const std::vector<int16_t> stereo =
                                        AudioTest::Render(device, 1600);
                                    for (size_t i = 0; i < stereo.size(); i += 2)
                                        left.push_back(stereo[i]);
                                }
                                return before > 0.7;
                            }));
    const fs::path raw = fs::path(Movie("sound.raw"));
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size() * 2));
    bool ok = false;
    const std::string peak = AudioTest::RunCommand(
        "/usr/bin/python3 -c \"import numpy as np, sys\n"
        "a = np.fromfile(sys.argv[1], dtype='<i2').astype(np.float64)\n"
        "s = np.abs(np.fft.rfft(a * np.hanning(len(a))))\n"
        "print(int(round(np.argmax(s) * 48000.0 / len(a))), int(np.abs(a).mean()))\" '" +
            raw.string() + "'",
        &ok);
    ASSERT_TRUE(ok);
    std::istringstream in(peak);
    int hz = 0, level = 0;
    in >> hz >> level;
    EXPECT_NEAR(hz, 440, 5);
    EXPECT_GT(level, 100);
}
