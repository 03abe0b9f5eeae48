// The recorder fed capture blocks as the scene feeds it: the files ffprobe and ffmpeg
// read back, recordings in a row and in one second, and starts that cannot succeed.
#include "audio/audiorecorder/AudioRecorder.h"
#include "AudioFileFixtures.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/EngineSandbox.h"
#include "support/KillSchedule.h"

#include <ctime>
#include <gtest/gtest.h>
#include <set>

namespace
{
constexpr int kRecorderBlock = 1354;

// `blocks` capture blocks of a 500 Hz tone.
std::vector<int16_t> RecorderTone(int blocks)
{
    std::vector<int16_t> samples(size_t(blocks) * kRecorderBlock);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(9000 * std::sin(2.0 * M_PI * 500.0 * double(i) / 12000.0));
    return samples;
}

void Feed(AudioRecorder& recorder, const std::vector<int16_t>& samples)
{
    for (size_t at = 0; at < samples.size(); at += kRecorderBlock)
        recorder.WriteSamples(samples.data() + at, kRecorderBlock * 2);
}
} // namespace

TEST(AudioRecorder, WritesTheBlocksAsMonoMp3AndExactWav)
{
    VeTest::EngineSandbox sandbox{std::filesystem::path()};
    const std::vector<int16_t> samples = RecorderTone(9);
    AudioRecorder recorder;
    for (int format : {0, AudioRecorder::kFormatWav})
    {
        const std::filesystem::path base = sandbox.Home() / ("note" + std::to_string(format));
        ASSERT_TRUE(recorder.StartRecording(base.string(), format));
        EXPECT_EQ(recorder.GetState(), 1);
        // A block of nothing changes nothing.
        recorder.WriteSamples(samples.data(), 0);
        Feed(recorder, samples);
        ASSERT_TRUE(recorder.StopRecording());
        EXPECT_EQ(recorder.GetState(), 0);
        EXPECT_EQ(recorder.GetSamplesWritten(), int64_t(samples.size()));
        const std::filesystem::path file = recorder.GetFileName();
        EXPECT_EQ(file.extension(), format == 1 ? ".wav" : ".mp3");
        EXPECT_EQ(AudioFiles::Probe(file, "sample_rate"), "12000");
        EXPECT_EQ(AudioFiles::Probe(file, "channels"), "1");
        EXPECT_EQ(AudioFiles::Probe(file, "codec_name"), format == 1 ? "pcm_s16le" : "mp3");
        const std::vector<int16_t> back = AudioFiles::Decode(file);
        if (format == 1)
            EXPECT_EQ(back, samples);
        else
            EXPECT_NEAR(AudioFiles::ToneLevel(back, 500, 12000, 2000, 6000), 9000.0, 900.0);
    }
    EXPECT_EQ(AudioFiles::Entries(sandbox.Home()),
              (std::vector<std::string>{"note0.mp3", "note1.wav", "tmp", "work"}));
}

TEST(AudioRecorder, RecordingsInARowAndInOneSecondAreWholeFiles)
{
    VeTest::EngineSandbox sandbox{std::filesystem::path()};
    AudioRecorder recorder;
    EXPECT_TRUE(recorder.GetRecordings().empty());
    // The second recording is longer than the first and the third: every block counts.
    const int lengths[] = {3, 7, 2};
    std::vector<std::string> files;
    for (int blocks : lengths)
    {
        ASSERT_TRUE(recorder.StartVoiceRecording());
        EXPECT_FALSE(recorder.StartVoiceRecording());
        Feed(recorder, RecorderTone(blocks));
        ASSERT_TRUE(recorder.StopRecording());
        files.push_back(recorder.GetFileName());
    }
    const std::filesystem::path folder = recorder.GetRecordingsFolder();
    EXPECT_EQ(std::filesystem::weakly_canonical(folder.parent_path()),
              std::filesystem::weakly_canonical(
                  Qe::FileSystem::GetAbsolutePath("", Qe::Location::UserMusic)));
    ASSERT_EQ(recorder.GetRecordings().size(), 3u);
    for (size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ(std::filesystem::path(files[i]).parent_path(), folder);
        const std::vector<int16_t> back = AudioFiles::Decode(files[i]);
        // MP3 adds up to a frame of its own at each end.
        EXPECT_NEAR(double(back.size()), double(lengths[i] * kRecorderBlock), 1300.0) << files[i];
    }
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), 3u);
    // A note whose second is taken already gets a counter: the names of this second and
    // the next two are taken before it starts.
    for (int ahead = 0; ahead < 3; ++ahead)
    {
        const std::time_t when = std::time(nullptr) + ahead;
        std::tm parts{};
        localtime_r(&when, &parts);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &parts);
        const std::filesystem::path taken = folder / (std::string(stamp) + ".mp3");
        if (!std::filesystem::exists(taken))
            std::ofstream(taken) << "taken";
    }
    ASSERT_TRUE(recorder.StartVoiceRecording());
    Feed(recorder, RecorderTone(2));
    ASSERT_TRUE(recorder.StopRecording());
    const std::string stem = std::filesystem::path(recorder.GetFileName()).stem().string();
    ASSERT_GT(stem.size(), 19u);
    EXPECT_EQ(stem[19], '_') << stem;
    EXPECT_GT(AudioFiles::Decode(recorder.GetFileName()).size(), size_t(kRecorderBlock));

    recorder.SetRecordingsChanged({true, false});
    EXPECT_EQ(recorder.GetRecordingsChanged(), std::make_pair(true, false));
}

TEST(AudioRecorder, StartsThatCannotSucceedLeaveItIdleWithNoFile)
{
    VeTest::EngineSandbox sandbox{std::filesystem::path()};
    AudioRecorder recorder;
    const std::string missing = (sandbox.Home() / "no" / "such" / "folder" / "note").string();
    EXPECT_FALSE(recorder.StartRecording(missing, 0));
    EXPECT_EQ(recorder.GetState(), 0);
    // Not recording: nothing is written and nothing stops.
    const std::vector<int16_t> samples = RecorderTone(1);
    recorder.WriteSamples(samples.data(), kRecorderBlock * 2);
    EXPECT_FALSE(recorder.StopRecording());

    // A recording that nobody fed leaves no file.
    const std::filesystem::path empty = sandbox.Home() / "empty";
    ASSERT_TRUE(recorder.StartRecording(empty.string(), AudioRecorder::kFormatWav));
    EXPECT_FALSE(recorder.StopRecording());
    EXPECT_EQ(recorder.GetState(), 0);
    EXPECT_EQ(AudioFiles::Entries(sandbox.Home()), (std::vector<std::string>{"tmp", "work"}));
}

// A recorder killed in the middle of a voice note and of a WAV recording: the next recorder
// gives both their names with what they hold, and a note of a taken name is kept beside it.
TEST(AudioRecorder, RecordingsThatACrashCutAreRecoveredUnderTheirNames)
{
    VeTest::EngineSandbox sandbox{std::filesystem::path()};
    const std::vector<int16_t> samples = RecorderTone(90);
    // The narration player records its WAV files into the user's music folder.
    const std::filesystem::path wav =
        Qe::FileSystem::GetAbsolutePath("narration-audio", Qe::Location::UserMusic);
    VeTest::KillSchedule schedule(1u, std::chrono::microseconds(0));
    const VeTest::KillSchedule::Outcome outcome = schedule.Run(
        [&](const VeTest::KillSchedule::Report& report)
        {
            AudioRecorder note;
            AudioRecorder narration;
            if (!note.StartVoiceRecording() ||
                !narration.StartRecording(wav.string(), AudioRecorder::kFormatWav))
                return;
            Feed(note, samples);
            Feed(narration, samples);
            report(note.GetFileName());
            for (;;)
                ::pause();
        });
    ASSERT_TRUE(outcome.killed);
    ASSERT_EQ(outcome.lines.size(), 1u);
    const std::filesystem::path note = outcome.lines[0];
    const std::filesystem::path folder = note.parent_path();
    // Until then only hidden temporaries hold them.
    EXPECT_FALSE(std::filesystem::exists(note));
    EXPECT_FALSE(std::filesystem::exists(wav.string() + ".wav"));
    ASSERT_EQ(AudioFiles::Entries(folder).size(), 1u);
    EXPECT_EQ(AudioFiles::Entries(folder)[0][0], '.');
    // A second note of the same name, taken meanwhile.
    const std::string hidden = AudioFiles::Entries(folder)[0];
    std::filesystem::copy_file(folder / hidden,
                               folder / (hidden.substr(0, hidden.rfind('-')) + "-99.part.mp3"));

    AudioRecorder recorder;
    EXPECT_TRUE(std::filesystem::exists(note));
    const std::string recovered = note.stem().string() + "_recovered.mp3";
    EXPECT_EQ(AudioFiles::Entries(folder),
              (std::vector<std::string>{note.filename().string(), recovered}));
    for (const std::filesystem::path& file : {note, folder / recovered})
    {
        const std::vector<int16_t> back = AudioFiles::Decode(file);
        // What the encoder and the last second's buffer still held is lost, no more.
        EXPECT_GT(back.size(), samples.size() - 12000 - 2 * 1152)
            << file << " of " << std::filesystem::file_size(file) << " bytes";
        EXPECT_NEAR(AudioFiles::ToneLevel(back, 500, 12000, 2000, 6000), 9000.0, 900.0) << file;
    }
    const std::filesystem::path narration = wav.string() + ".wav";
    ASSERT_TRUE(std::filesystem::exists(narration));
    EXPECT_EQ(AudioFiles::Probe(narration, "codec_name"), "pcm_s16le");
    const std::vector<int16_t> back = AudioFiles::Decode(narration);
    ASSERT_GT(back.size(), samples.size() - 12000 - 1152);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), samples.begin()));
    // Nothing else is taken for a recording, and a second recorder finds nothing more.
    EXPECT_TRUE(AudioRecorder::RecoverInterruptedRecordings().empty());
}
