// The audio-file utilities against ffmpeg and ffprobe: the filter descriptions, cutting,
// delaying, mixing, re-encoding, the loudness curve, conversion in memory, and files
// that cannot be read.
#include "audio/mp3utils/MP3Utils.h"
#include "AudioFileFixtures.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/EngineSandbox.h"

#include <gtest/gtest.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace
{
class MP3UtilsTest : public ::testing::Test
{
protected:
    std::filesystem::path Path(const std::string& name) const { return m_sandbox.Home() / name; }

    VeTest::EngineSandbox m_sandbox{std::filesystem::path()};
};

const char* const kMonoTarget = ",aformat=sample_rates=12000:sample_fmts=s16:channel_layouts=0x4";

// Each magnitude is the mean absolute value of its 300 samples, in order from the first.
void ExpectMeansOfGroups(const std::vector<int16_t>& samples,
                         const std::vector<uint16_t>& magnitudes)
{
    ASSERT_LE(magnitudes.size() * 300, samples.size());
    for (size_t g = 0; g < magnitudes.size(); ++g)
    {
        int64_t sum = 0;
        for (size_t i = g * 300; i < g * 300 + 300; ++i)
            sum += std::abs(int(samples[i]));
        EXPECT_EQ(magnitudes[g], uint16_t(sum / 300)) << "group " << g;
    }
}
} // namespace

TEST(MP3UtilsDescriptions, AreWrittenWithTwoDecimals)
{
    struct Case
    {
        std::string built;
        std::string expected;
    };
    const Case cases[] = {
        {MP3Utils::TrimDescription(1.5f, 4.0f),
         "atrim=start=1.50:end=4.00,afade=t=out:st=3.50:d=0.50"},
        {MP3Utils::TrimAndDelayDescription(0.0f, 2.0f, 250.0f),
         "aformat=channel_layouts=mono,atrim=start=0.00:end=2.00,afade=t=out:st=1.50:d=0.50,"
         "adelay=250.00"},
        {MP3Utils::CombineDescription(1.0f, 1.0f),
         "amix=inputs=2:duration=first:normalize=0:weights=1.00|1.00"},
        {MP3Utils::CombineDescription(0.8f, 0.25f),
         "amix=inputs=2:duration=first:normalize=0:weights=0.80|0.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

TEST_F(MP3UtilsTest, TrimLastsTheSpanAndEqualsFfmpegsFilter)
{
    const auto input = Path("tone.wav");
    ASSERT_TRUE(AudioFiles::MakeTone(input, 440, 6.0, 48000, 2));
    const auto output = Path("trimmed.wav");
    ASSERT_TRUE(MP3Utils::TrimAudioFile(input.string(), 1.5f, 4.0f, output.string()));
    EXPECT_NEAR(std::stod(AudioFiles::Probe(output, "duration")), 2.5, 0.01);

    const auto peer = Path("peer.wav");
    ASSERT_TRUE(AudioFiles::Run("ffmpeg -nostdin -y -v error -i " + AudioFiles::Quote(input) +
                                " -af '" + MP3Utils::TrimDescription(1.5f, 4.0f) + kMonoTarget +
                                "' " + AudioFiles::Quote(peer)));
    const std::vector<int16_t> ours = AudioFiles::Decode(output);
    const std::vector<int16_t> theirs = AudioFiles::Decode(peer);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_NEAR(AudioFiles::Rms(ours) / AudioFiles::Rms(theirs), 1.0, 0.01);
    // The last half second fades out.
    EXPECT_LT(AudioFiles::Rms(ours, ours.size() - 600), AudioFiles::Rms(ours, 0, 6000) * 0.3);
}

TEST_F(MP3UtilsTest, TrimAndDelayStartsWithTheDelayInSilence)
{
    const auto input = Path("tone.wav");
    ASSERT_TRUE(AudioFiles::MakeTone(input, 440, 3.0, 22050, 2));
    const auto output = Path("delayed.wav");
    ASSERT_TRUE(
        MP3Utils::TrimAndDelayAudioFile(input.string(), 0.0f, 2.0f, 250.0f, output.string()));
    const std::vector<int16_t> samples = AudioFiles::Decode(output);
    ASSERT_GT(samples.size(), 12000u * 2);
    EXPECT_LT(AudioFiles::Rms(samples, 0, 2950), 5.0);
    EXPECT_GT(AudioFiles::Rms(samples, 3100, 6000), 500.0);
    EXPECT_EQ(AudioFiles::Probe(output, "channels"), "1");
}

TEST_F(MP3UtilsTest, CombineKeepsBothTracksInTheRatioOfTheirWeights)
{
    const auto first = Path("a440.wav");
    const auto second = Path("b1000.wav");
    ASSERT_TRUE(AudioFiles::MakeTone(first, 440, 2.0, 48000, 1));
    ASSERT_TRUE(AudioFiles::MakeTone(second, 1000, 3.0, 44100, 2));
    const auto output = Path("mixed.mp3");
    ASSERT_TRUE(
        MP3Utils::CombineAudioFiles(first.string(), second.string(), output.string(), 0.8f, 0.25f));
    EXPECT_EQ(AudioFiles::Probe(output, "codec_name"), "mp3");
    // MP3 adds its encoder's delay and padding.
    EXPECT_NEAR(std::stod(AudioFiles::Probe(output, "duration")), 2.0, 0.15);
    const std::vector<int16_t> mixed = AudioFiles::Decode(output);
    ASSERT_GT(mixed.size(), 20000u);
    const double low = AudioFiles::ToneLevel(mixed, 440, 12000, 3000, 12000);
    const double high = AudioFiles::ToneLevel(mixed, 1000, 12000, 3000, 12000);
    ASSERT_GT(high, 50.0);
    // ffmpeg's -ac 2 puts the tone at 1/sqrt(2) in each channel, and a stereo track counts
    // as the mean of its channels.
    const double ratio = 0.8 / (0.25 * M_SQRT1_2);
    EXPECT_NEAR(low / high, ratio, ratio * 0.05);
}

// sox's mix of the two tracks, each reduced to mono (the mean of its channels), with the
// weights and without dither, cut to the first track's length: what the mix must hold.
TEST_F(MP3UtilsTest, CombineIsTheWeightedSumOfBothTracksInMonoAsSoxMixesThem)
{
    struct Case
    {
        int firstChannels;
        double firstSeconds;
        int secondChannels;
        double secondSeconds;
        float firstWeight;
        float secondWeight;
    };
    const Case cases[] = {
        {2, 2.0, 1, 1.0, 0.8f, 0.25f}, // a mono second track, ending first, under a stereo one
        {1, 1.0, 2, 2.0, 0.8f, 0.25f}, // the first track ends first
        {2, 1.5, 2, 0.7, 1.0f, 1.0f},
        {1, 0.6, 1, 1.2, 0.5f, 1.5f},
    };
    auto tone = [&](const std::string& name, int channels, double seconds, const char* frequencies)
    {
        const auto path = Path(name);
        EXPECT_TRUE(AudioFiles::Run("sox -n -r 12000 -b 16 -c " + std::to_string(channels) + " " +
                                    AudioFiles::Quote(path) + " synth " + std::to_string(seconds) +
                                    " " + frequencies + " vol 0.4"));
        return path;
    };
    for (const Case& c : cases)
    {
        const std::string what =
            std::to_string(c.firstChannels) + "ch " + std::to_string(c.firstSeconds) + " s with " +
            std::to_string(c.secondChannels) + "ch " + std::to_string(c.secondSeconds) + " s";
        SCOPED_TRACE(what);
        const auto first = tone("first.wav", c.firstChannels, c.firstSeconds, "sine 440 sine 660");
        const auto second =
            tone("second.wav", c.secondChannels, c.secondSeconds, "sine 1000 sine 1500");
        const auto output = Path("mixed.wav");
        ASSERT_TRUE(MP3Utils::CombineAudioFiles(first.string(), second.string(), output.string(),
                                                c.firstWeight, c.secondWeight));

        const auto firstMono = Path("first-mono.wav");
        const auto secondMono = Path("second-mono.wav");
        const auto expected = Path("expected.wav");
        ASSERT_TRUE(AudioFiles::Run("sox -D " + AudioFiles::Quote(first) + " -c 1 " +
                                    AudioFiles::Quote(firstMono)));
        ASSERT_TRUE(AudioFiles::Run("sox -D " + AudioFiles::Quote(second) + " -c 1 " +
                                    AudioFiles::Quote(secondMono)));
        ASSERT_TRUE(AudioFiles::Run(
            "sox -D -m -v " + std::to_string(c.firstWeight) + " " + AudioFiles::Quote(firstMono) +
            " -v " + std::to_string(c.secondWeight) + " " + AudioFiles::Quote(secondMono) + " " +
            AudioFiles::Quote(expected) + " trim 0 " + std::to_string(c.firstSeconds)));
        const std::vector<int16_t> ours = AudioFiles::Decode(output);
        const std::vector<int16_t> theirs = AudioFiles::Decode(expected);
        ASSERT_EQ(ours.size(), theirs.size());
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            if (std::abs(int(ours[i]) - int(theirs[i])) > worst)
            {
                worst = std::abs(int(ours[i]) - int(theirs[i]));
                worstAt = i;
            }
        // Rounding to 16 bits before and after the mix.
        EXPECT_LE(worst, 2) << "at sample " << worstAt << " of " << ours.size();
    }
}

TEST_F(MP3UtilsTest, MagnitudesAreMeansOfGroupsOf300Samples)
{
    const auto input = Path("mono12k.wav");
    ASSERT_TRUE(AudioFiles::Run("sox -n -r 12000 -b 16 -c 1 " + AudioFiles::Quote(input) +
                                " synth 1.0 sine 300 synth 1.0 sine amod 3 vol 0.6"));
    const std::vector<int16_t> samples = AudioFiles::Decode(input);
    ASSERT_EQ(samples.size(), 12000u);
    const auto [time, magnitudes] = MP3Utils::GetAudioMagnitudes(input.string());
    ASSERT_EQ(magnitudes.size(), 40u);
    ExpectMeansOfGroups(samples, magnitudes);
    // The time is that of the last frame's start.
    EXPECT_GT(time, 0.8f);
    EXPECT_LE(time, 1.0f);

    const auto shortInput = Path("short.wav");
    ASSERT_TRUE(AudioFiles::MakeTone(shortInput, 440, 0.02, 48000, 2));
    EXPECT_TRUE(MP3Utils::GetAudioMagnitudes(shortInput.string()).second.empty());
    EXPECT_TRUE(MP3Utils::GetAudioMagnitudes(Path("missing.wav").string()).second.empty());
}

TEST_F(MP3UtilsTest, FilterWithAnOutputGivesTwelveKilohertzMono16Bit)
{
    const auto mp3 = Path("stereo48k.mp3");
    const auto wav = Path("tone22k.wav");
    ASSERT_TRUE(AudioFiles::MakeTone(mp3, 440, 1.0, 48000, 2));
    ASSERT_TRUE(AudioFiles::MakeTone(wav, 440, 1.0, 22050, 1));
    for (const auto& input : {mp3, wav})
    {
        const auto output = Path(input.stem().string() + "-out.wav");
        ASSERT_TRUE(MP3Utils::FilterAudio(input.string(), "anull", output.string())) << input;
        EXPECT_EQ(AudioFiles::Probe(output, "sample_rate"), "12000");
        EXPECT_EQ(AudioFiles::Probe(output, "channels"), "1");
        EXPECT_EQ(AudioFiles::Probe(output, "sample_fmt"), "s16");
        EXPECT_NEAR(std::stod(AudioFiles::Probe(output, "duration")), 1.0, 0.06);
    }
}

TEST_F(MP3UtilsTest, FilterInPlaceReplacesTheInputOrKeepsItOnFailure)
{
    const auto input = Path("place.wav");
    ASSERT_TRUE(AudioFiles::MakeTone(input, 440, 1.0, 22050, 2));
    const double before = AudioFiles::Rms(AudioFiles::Decode(input));
    ASSERT_TRUE(MP3Utils::FilterAudio(input.string(), "volume=0.5"));
    EXPECT_EQ(AudioFiles::Probe(input, "sample_rate"), "22050");
    EXPECT_EQ(AudioFiles::Probe(input, "channels"), "2");
    EXPECT_NEAR(AudioFiles::Rms(AudioFiles::Decode(input)) / before, 0.5, 0.02);

    std::ifstream in(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> entries = AudioFiles::Entries(m_sandbox.Home());
    EXPECT_FALSE(MP3Utils::FilterAudio(input.string(), "nosuchfilter=1"));
    std::ifstream again(input, std::ios::binary);
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
        bytes);
    EXPECT_EQ(AudioFiles::Entries(m_sandbox.Home()), entries);
}

TEST_F(MP3UtilsTest, DamagedOrForeignInputsFailWithNothingUnderTheOutputName)
{
    const auto tone = Path("tone.wav");
    ASSERT_TRUE(AudioFiles::MakeTone(tone, 440, 2.0, 12000, 1));
    std::filesystem::resize_file(tone, std::filesystem::file_size(tone) / 2);
    const auto cut = Path("cut.mp3");
    ASSERT_TRUE(AudioFiles::MakeTone(cut, 440, 4.0, 44100, 2));
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 3);
    AudioFiles::WriteWave(Path("rate1.wav"), 1, 1, 2000, 2000);
    AudioFiles::WriteWave(Path("nochannels.wav"), 12000, 0, 2000, 2000);
    std::ofstream(Path("text.wav")) << "not audio at all";
    ASSERT_TRUE(AudioFiles::Run("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=d=1:s=64x64 " +
                                AudioFiles::Quote(Path("video.mp4"))));
    for (const char* name : {"tone.wav", "cut.mp3", "rate1.wav", "nochannels.wav", "text.wav",
                             "video.mp4", "missing.wav"})
    {
        const auto output = Path(std::string("out-") + name + ".wav");
        EXPECT_FALSE(MP3Utils::TrimAudioFile(Path(name).string(), 0.0f, 1.0f, output.string()))
            << name;
        EXPECT_FALSE(
            MP3Utils::CombineAudioFiles(Path(name).string(), Path(name).string(), output.string()))
            << name;
        const bool cutShort = std::string(name) == "tone.wav" || std::string(name) == "cut.mp3";
        EXPECT_EQ(MP3Utils::GetAudioMagnitudes(Path(name).string()).second.empty(), !cutShort)
            << name;
        EXPECT_FALSE(std::filesystem::exists(output)) << name;
    }
    // A file that breaks off is drawn as far as it goes (its last, partial packet aside).
    const std::vector<int16_t> samples = AudioFiles::Decode(tone);
    ASSERT_GE(samples.size(), 11000u);
    const auto [time, magnitudes] = MP3Utils::GetAudioMagnitudes(tone.string());
    ASSERT_GE(magnitudes.size(), 30u);
    ASSERT_LE(magnitudes.size(), samples.size() / 300);
    ExpectMeansOfGroups(samples, magnitudes);
    EXPECT_GT(time, 0.5f);
    EXPECT_LT(time, 1.1f);
    for (const auto& entry : AudioFiles::Entries(m_sandbox.Home()))
        EXPECT_NE(entry[0], '.') << entry;
}

TEST_F(MP3UtilsTest, EightChannelsAndFilesWithSeveralStreamsAreMixedDown)
{
    const auto eight = Path("eight.wav");
    ASSERT_TRUE(AudioFiles::MakeTone(eight, 440, 1.0, 48000, 8));
    const auto streams = Path("streams.mkv");
    ASSERT_TRUE(AudioFiles::Run(
        "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=d=1:s=64x64 -f lavfi -i sine=f=440:d=1 "
        "-map 0:v -map 1:a -c:v mpeg4 -c:a pcm_s16le " +
        AudioFiles::Quote(streams)));
    for (const auto& input : {eight, streams})
    {
        const auto output = Path(input.stem().string() + "-mono.wav");
        ASSERT_TRUE(MP3Utils::FilterAudio(input.string(), "anull", output.string())) << input;
        const std::vector<int16_t> samples = AudioFiles::Decode(output);
        EXPECT_NEAR(double(samples.size()), 12000.0, 200.0) << input;
        EXPECT_GT(AudioFiles::ToneLevel(samples, 440, 12000, 1000, 6000), 200.0) << input;
    }
}

TEST_F(MP3UtilsTest, MemoryFilesBecomeMp3OrComeBackUnchanged)
{
    auto load = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        auto file = std::make_unique<MemoryFileAppenable>(bytes.size());
        std::memcpy(file->GetPointer(), bytes.data(), bytes.size());
        return Qe::FileHandle(std::move(file), std::filesystem::path());
    };
    const auto wav = Path("voice.wav");
    const auto mp3 = Path("voice.mp3");
    ASSERT_TRUE(AudioFiles::MakeTone(wav, 440, 1.0, 22050, 1));
    ASSERT_TRUE(AudioFiles::MakeTone(mp3, 440, 1.0, 22050, 1));
    std::ofstream(Path("junk.bin")) << "definitely not sound";

    for (const char* name : {"voice.mp3", "junk.bin"})
    {
        const Qe::FileHandle given = load(Path(name));
        const Qe::FileHandle back = MP3Utils::ConvertMemoryFileToMP3(given);
        EXPECT_EQ(back.GetFile(), given.GetFile()) << name;
    }
    const Qe::FileHandle given = load(wav);
    const Qe::FileHandle back = MP3Utils::ConvertMemoryFileToMP3(given);
    ASSERT_TRUE(back.Valid());
    ASSERT_NE(back.GetFile(), given.GetFile());
    const auto written = Path("converted.mp3");
    std::ofstream(written, std::ios::binary)
        .write(back.GetPointerConst(), std::streamsize(back.GetSize()));
    EXPECT_EQ(AudioFiles::Probe(written, "codec_name"), "mp3");
    EXPECT_EQ(AudioFiles::Probe(written, "sample_rate"), "12000");
    // The temporary files are gone.
    EXPECT_TRUE(AudioFiles::Entries(Path("tmp")).empty());
}

TEST_F(MP3UtilsTest, AnOutputLikeAnInputNamesTheStepThatFailed)
{
    const auto wav = Path("like.wav");
    ASSERT_TRUE(AudioFiles::MakeTone(wav, 440, 0.5, 22050, 1));
    AVFormatContext* inputFormat = nullptr;
    AVCodecContext* decoder = nullptr;
    ASSERT_TRUE(MP3Utils::OpenInputFile(wav.string().c_str(), &inputFormat, &decoder));
    // A decoder of a codec FFmpeg has no encoder for.
    AVCodecContext* decodeOnly = avcodec_alloc_context3(nullptr);
    ASSERT_NE(decodeOnly, nullptr);
    decodeOnly->codec_type = AVMEDIA_TYPE_AUDIO;
    decodeOnly->codec_id = AV_CODEC_ID_COOK;
    // A decoder without a sample rate: the encoder does not open.
    AVCodecContext* noRate = avcodec_alloc_context3(nullptr);
    ASSERT_NE(noRate, nullptr);
    ASSERT_EQ(
        avcodec_parameters_to_context(
            noRate, inputFormat->streams[MP3Utils::GetAudioStreamIndex(inputFormat)]->codecpar),
        0);
    noRate->sample_rate = 0;

    const std::string missingFolder = Path("no/such/folder/out.wav").string();
    const struct
    {
        std::string path;
        AVCodecContext* decoder;
        std::string reason;
    } cases[] = {
        {Path("out.nosuchformat").string(), decoder, "Could not create output context"},
        {Path("out.wav").string(), decodeOnly, "Necessary encoder not found"},
        {Path("out.wav").string(), noRate, "Cannot open pcm_s16le encoder: "},
        {missingFolder, decoder, "Could not open output file '" + missingFolder + "': "},
    };
    for (const auto& c : cases)
    {
        AVFormatContext* format = nullptr;
        AVCodecContext* encoder = nullptr;
        const Ve::Status status = MP3Utils::OpenOutputFileLikeInputFile(
            c.path.c_str(), &format, &encoder, inputFormat, c.decoder);
        EXPECT_FALSE(status) << c.reason;
        EXPECT_EQ(status.Reason().rfind(c.reason, 0), 0u) << status.Reason();
        EXPECT_EQ(format, nullptr);
        EXPECT_EQ(encoder, nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
    avcodec_free_context(&decodeOnly);
    avcodec_free_context(&noRate);
    MP3Utils::CloseInputFile(&inputFormat, &decoder);
}
