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
        if (keepShown)
            allShown.push_back(picture);
    }
    void ShowPrompt(const std::string& text, float seconds) override
    {
        prompts.push_back(text);
        promptSeconds = seconds;
    }
    int narrationState = 0;
    Raster shown;
    int shownCount = 0;
    bool keepShown = false;
    std::vector<Raster> allShown;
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
        for (const std::string& command : {wide, tall, gif, avi, First("wide.mp4", "wide.rgba")})
            m_made = m_made && std::system(command.c_str()) == 0;
        // Widths of a multiple of 8 but not of 16 end a row in the middle of the scaler's
        // vector store; a phone's portrait movie is one of them.
        for (const char* size : {"600x800", "1000x750", "1080x1920"})
        {
            const std::string name = std::string("w") + size;
            const std::string movie = ff + "-f lavfi -i testsrc=size=" + size +
                                      ":rate=10:duration=0.2 -c:v mpeg4 -q:v 2 '" +
                                      Path(name + ".mp4") + "'";
            for (const std::string& command : {movie, First(name + ".mp4", name + ".rgba")})
                m_made = m_made && std::system(command.c_str()) == 0;
        }
        // An H.264 stream whose pictures drop from 320x240 to 160x96 half-way, in one MP4.
        const std::string x264 = "-c:v libx264 -bf 0 -pix_fmt yuv420p -f h264 '";
        const std::string big = ff + "-f lavfi -i testsrc=size=320x240:rate=10:duration=0.5 " +
                                x264 + Path("big.h264") + "'";
        const std::string small = ff + "-f lavfi -i testsrc=size=160x96:rate=10:duration=0.5 " +
                                  x264 + Path("small.h264") + "'";
        const std::string join = "cat '" + Path("big.h264") + "' '" + Path("small.h264") + "' > '" +
                                 Path("drop.h264") + "'";
        const std::string drop =
            ff + "-r 10 -f h264 -i '" + Path("drop.h264") + "' -c copy '" + Path("drop.mp4") + "'";
        const std::string smallPictures = ff + "-i '" + Path("small.h264") +
                                          "' -f rawvideo -pix_fmt rgba '" + Path("small.rgba") +
                                          "'";
        // Two pictures of H.264 with B-frames: the decoder gives them only when drained.
        const std::string huge = ff + "-f lavfi -i testsrc=size=8192x4320:rate=5:duration=0.4 " +
                                 "-c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p '" +
                                 Path("huge.mp4") + "'";
        const std::string hugeThumbnail =
            ff + "-i '" + Path("huge.mp4") +
            "' -frames:v 1 -vf scale=2048:1080:flags=bilinear,format=rgba " +
            "-f rawvideo -pix_fmt rgba '" + Path("huge.rgba") + "'";
        const std::string h264 = ff + "-f lavfi -i testsrc=size=320x240:rate=10:duration=0.5 " +
                                 "-c:v libx264 -pix_fmt yuv420p '" + Path("h264.mp4") + "'";
        // Ten pictures of H.264 with B-frames: the last ones come out of the decoder only
        // when it is told the stream ended.
        const std::string bframes = ff + "-f lavfi -i testsrc=size=160x96:rate=10:duration=1 " +
                                    "-c:v libx264 -bf 2 -pix_fmt yuv420p '" + Path("bframes.mp4") +
                                    "'";
        for (const std::string& command :
             {big, small, join, drop, smallPictures, huge, hugeThumbnail, h264, bframes})
            m_made = m_made && std::system(command.c_str()) == 0;
        // One atom of the sample table renamed: the stream keeps its size but its samples
        // are lost, and with them the picture format.
        std::string movie = Bytes("h264.mp4");
        const size_t sizes = movie.find("stsz");
        m_made = m_made && sizes != std::string::npos;
        if (sizes != std::string::npos)
            movie[sizes + 3] = 'X';
        std::ofstream(Path("damaged.mp4"), std::ios::binary) << movie;
        std::ofstream(Path("text.mp4")) << "not a movie\n";
        std::ifstream in(Path("wide.mp4"), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        std::ofstream(Path("cut.mp4"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    bool Made() const { return m_made; }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    std::string Bytes(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    // ffmpeg's own first picture of a movie, in RGBA, top row first.
    std::string First(const std::string& movie, const std::string& pictures) const
    {
        return "timeout 120 /usr/bin/ffmpeg -v error -y -i '" + Path(movie) +
               "' -frames:v 1 -f rawvideo -pix_fmt rgba '" + Path(pictures) + "'";
    }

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

// The peak signal-to-noise ratio, in dB, of the colours of the width x height pixels of
// the raster (rows bottom-up) whose top left is at (left, top) counted from the top,
// against a top-down RGBA picture of that size.
double Psnr(const Raster& raster, int left, int top, const std::string& reference, int width,
            int height)
{
    const int rasterWidth = raster.GetSize().x, rasterHeight = raster.GetSize().y;
    if (reference.size() != size_t(width) * size_t(height) * 4 || left < 0 || top < 0 ||
        left + width > rasterWidth || top + height > rasterHeight)
        return 0.0;
    double squared = 0.0;
    size_t samples = 0;
    for (int r = 0; r < height; ++r)
    {
        const uint8_t* ours =
            raster.GetData() +
            (size_t(rasterHeight - 1 - top - r) * size_t(rasterWidth) + size_t(left)) * 4;
        const uint8_t* theirs =
            reinterpret_cast<const uint8_t*>(reference.data()) + size_t(r) * size_t(width) * 4;
        for (int x = 0; x < width * 4; ++x)
            if (x % 4 != 3)
            {
                const double d = double(ours[x]) - double(theirs[x]);
                squared += d * d;
                ++samples;
            }
    }
    const double mse = squared / double(samples);
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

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

    EXPECT_GE(Psnr(shown, 0, 180, g_movies->Bytes("wide.rgba"), 1920, 1080), 40.0);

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

TEST_F(MP4DecoderTest, PicturesOfEveryWidthMatchFfmpegsOnTheScreenAndInTheThumbnail)
{
    struct Case
    {
        const char* name;
        int width, height, outputWidth, outputHeight;
    };
    const Case cases[] = {
        {"w600x800", 600, 800, 1066, 800},
        {"w1000x750", 1000, 750, 1000, 750},
        {"w1080x1920", 1080, 1920, 2560, 1920},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string movie = Movie(std::string(c.name) + ".mp4");
        const std::string reference = g_movies->Bytes(std::string(c.name) + ".rgba");
        FakeRoom room;
        MP4Decoder decoder(&room);
        ASSERT_TRUE(decoder.Open(movie.c_str()));
        ASSERT_EQ(decoder.GetOutputWidth(), c.outputWidth);
        ASSERT_EQ(decoder.GetOutputHeight(), c.outputHeight);
        ASSERT_TRUE(UpdateUntil(decoder, 0.0, [&] { return room.shownCount > 0; }));
        ASSERT_EQ(room.shown.GetSize(), glm::ivec3(c.outputWidth, c.outputHeight, 1));
        EXPECT_GE(Psnr(room.shown, (c.outputWidth - c.width) / 2, (c.outputHeight - c.height) / 2,
                       reference, c.width, c.height),
                  40.0);
        const Raster thumbnail = MP4Decoder::GetThumbnail(movie.c_str());
        ASSERT_EQ(thumbnail.GetSize(), glm::ivec3(c.width, c.height, 1));
        EXPECT_GE(Psnr(thumbnail, 0, 0, reference, c.width, c.height), 40.0);
    }
}

TEST_F(MP4DecoderTest, PicturesKeepTheirOwnSizeWhenItChangesInTheStream)
{
    m_room.keepShown = true;
    MP4Decoder decoder(&m_room);
    ASSERT_TRUE(decoder.Open(Movie("drop.mp4").c_str()));
    ASSERT_EQ(decoder.GetOutputWidth(), 320);
    ASSERT_EQ(decoder.GetOutputHeight(), 240);
    ASSERT_TRUE(decoder.Play());
    // Through the end, where the movie returns to its first picture and stops.
    ASSERT_TRUE(UpdateUntil(decoder, 0.05, [&] { return !decoder.GetIsPlaying(); }));
    const std::string small = g_movies->Bytes("small.rgba");
    const size_t pictureBytes = size_t(160) * 96 * 4;
    ASSERT_EQ(small.size(), 5 * pictureBytes);
    int full = 0, centred = 0;
    for (const Raster& shown : m_room.allShown)
    {
        ASSERT_EQ(shown.GetSize(), glm::ivec3(320, 240, 1));
        if (!RowIsBlack(shown, 239))
        {
            ++full;
            continue;
        }
        // A small picture sits in the middle on black, as ffmpeg decodes it.
        ++centred;
        EXPECT_TRUE(RowIsBlack(shown, 0));
        EXPECT_TRUE(RowIsBlack(shown, 71));
        EXPECT_FALSE(RowIsBlack(shown, 72));
        EXPECT_FALSE(RowIsBlack(shown, 167));
        EXPECT_TRUE(RowIsBlack(shown, 168));
        double best = 0.0;
        for (int i = 0; i < 5; ++i)
            best = std::max(
                best, Psnr(shown, 80, 72, small.substr(i * pictureBytes, pictureBytes), 160, 96));
        EXPECT_GE(best, 40.0);
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(centred, 0);
}

TEST_F(MP4DecoderTest, ADamagedMovieIsRefusedWithItsReasonAndGivesAnEmptyThumbnail)
{
    MP4Decoder decoder(&m_room);
    EXPECT_FALSE(decoder.Open(Movie("damaged.mp4").c_str()));
    EXPECT_FALSE(decoder.IsOpen());
    ASSERT_EQ(m_room.prompts.size(), 1u);
    EXPECT_EQ(m_room.prompts[0],
              "Could not open video codec: the movie's pictures have no known format");
    ::testing::internal::CaptureStdout();
    const Raster thumbnail = MP4Decoder::GetThumbnail(Movie("damaged.mp4").c_str());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(thumbnail.GetSize(), glm::ivec3(0));
    EXPECT_NE(printed.find("the movie's pictures have no known format"), std::string::npos)
        << printed;
}

TEST_F(MP4DecoderTest, AHugeMoviesThumbnailIsScaledDownToTheBound)
{
    // 8192x4320 in two pictures that the decoder holds back until it is drained.
    const Raster thumbnail = MP4Decoder::GetThumbnail(Movie("huge.mp4").c_str());
    ASSERT_EQ(thumbnail.GetSize(), glm::ivec3(2048, 1080, 1));
    EXPECT_GE(Psnr(thumbnail, 0, 0, g_movies->Bytes("huge.rgba"), 2048, 1080), 35.0);
    // A square movie of 16000 would otherwise take a gigabyte for its thumbnail.
    EXPECT_EQ(MP4Decoder::ThumbnailSize(16000, 16000), glm::ivec2(2048, 2048));
    EXPECT_EQ(MP4Decoder::ThumbnailSize(1080, 1920), glm::ivec2(1080, 1920));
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

TEST_F(MP4DecoderTest, AMoviePlaysEveryPictureToItsEndAndStops)
{
    // Several times: whether the player saw the end once depended on which thread came first.
    for (int run = 0; run < 5; ++run)
    {
        SCOPED_TRACE(run);
        FakeRoom room;
        room.keepShown = true;
        MP4Decoder decoder(&room);
        ASSERT_TRUE(decoder.Open(Movie("bframes.mp4").c_str()));
        ASSERT_TRUE(decoder.Play());
        ASSERT_TRUE(UpdateUntil(decoder, 0.05, [&] { return !decoder.GetIsPlaying(); }));
        // Each of the ten pictures once (testsrc's counter makes each its own), the first
        // perhaps once more as the preview before the clock moved.
        const auto bytes = [](const Raster& r)
        { return std::string(reinterpret_cast<const char*>(r.GetData()), r.GetDataSize()); };
        std::vector<std::string> distinct;
        for (const Raster& shown : room.allShown)
            if (distinct.empty() || bytes(shown) != distinct.back())
                distinct.push_back(bytes(shown));
        EXPECT_EQ(distinct.size(), 10u);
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
