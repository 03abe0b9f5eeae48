// The speech detector on spoken words, silence and quiet noise, and its check schedule.
#include "audio/VoiceActivityDetector.h"
#include "AudioRig.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kBlockSeconds = 1354.0 / 12000.0;

// Hands `samples` to the detector block by block from scene time `start`; the times at
// which each check reported voice.
std::vector<double> DetectIn(VoiceActivityDetector& detector, const std::vector<int16_t>& samples,
                             double start, std::vector<double>* checked = nullptr)
{
    std::vector<double> voiced;
    AudioScene::AudioBuffer block;
    for (size_t b = 0; (b + 1) * 1354 <= samples.size(); ++b)
    {
        std::memcpy(block.buffer, samples.data() + b * 1354, 2708);
        const double t = start + double(b + 1) * kBlockSeconds;
        block.timestamp = t;
        detector.Process(block, float(t));
        if (checked && detector.GetLastCheckTime() == double(float(t)))
            checked->push_back(t);
        if (detector.GetIsVoiceDetected())
            voiced.push_back(t);
    }
    return voiced;
}
} // namespace

TEST(VoiceActivityDetector, HearsSpeechWithinSixTenthsOfASecond)
{
    AudioTest::Rig rig;
    ASSERT_TRUE(AudioTest::MakeSpeech(rig, "speech.raw", "show counting points", 3.0));
    const std::vector<int16_t> speech = AudioTest::ReadSamples(rig.Fixture("speech.raw"));
    // A second of silence, then the words.
    std::vector<int16_t> input(12000, 0);
    input.insert(input.end(), speech.begin(), speech.end());
    // Where the first word starts (espeak-ng leads with a little silence).
    size_t onset = 12000;
    while (onset < input.size() && std::abs(int(input[onset])) < 300)
        ++onset;
    const double speechStart = double(onset) / 12000.0;

    VoiceActivityDetector detector;
    const std::vector<double> voiced = DetectIn(detector, input, 0.0);
    ASSERT_FALSE(voiced.empty());
    EXPECT_GE(voiced.front(), speechStart);
    EXPECT_LE(voiced.front() - speechStart, 0.6);
}

TEST(VoiceActivityDetector, SilenceAndQuietNoiseAreNoSpeech)
{
    AudioTest::Rig rig;
    ASSERT_TRUE(AudioTest::MakeNoise(rig, "noise.raw", 5.0, 0.003));
    const std::pair<const char*, std::vector<int16_t>> cases[] = {
        {"silence", std::vector<int16_t>(60000, 0)},
        {"white noise at 0.003", AudioTest::ReadSamples(rig.Fixture("noise.raw"))},
    };
    for (const auto& [what, samples] : cases)
    {
        SCOPED_TRACE(what);
        ASSERT_GE(samples.size(), 50000u);
        VoiceActivityDetector detector;
        EXPECT_TRUE(DetectIn(detector, samples, 0.0).empty());
    }
}

TEST(VoiceActivityDetector, ChecksNoMoreThanEveryThreeTenthsOfASecond)
{
    AudioTest::Rig rig;
    ASSERT_TRUE(AudioTest::MakeSpeech(rig, "speech.raw", "hide the traces", 3.0));
    const std::vector<int16_t> speech = AudioTest::ReadSamples(rig.Fixture("speech.raw"));
    VoiceActivityDetector detector;
    std::vector<double> checks;
    DetectIn(detector, speech, 0.0, &checks);
    ASSERT_GE(checks.size(), 5u);
    // The first check is on the first block at or after 0.3 s.
    EXPECT_GE(checks.front(), 0.3);
    EXPECT_LT(checks.front(), 0.3 + kBlockSeconds);
    for (size_t i = 1; i < checks.size(); ++i)
        EXPECT_GE(checks[i] - checks[i - 1], 0.3 - 1e-6);

    // A time that is not a number checks nothing; a late block is checked at once.
    AudioScene::AudioBuffer block;
    const double last = detector.GetLastCheckTime();
    detector.Process(block, std::nanf(""));
    EXPECT_EQ(detector.GetLastCheckTime(), last);
    detector.Process(block, float(last + 5.0));
    EXPECT_FLOAT_EQ(float(detector.GetLastCheckTime()), float(last + 5.0));
}

TEST(VoiceActivityDetector, EveryDetectorOfTheProcessChecksOnOneSchedule)
{
    VoiceActivityDetector a;
    VoiceActivityDetector b;
    AudioScene::AudioBuffer block;
    // The clock starts over here, whatever ran before.
    a.Process(block, 0.01f);
    const struct
    {
        VoiceActivityDetector* detector;
        float t;
        float lastCheck;
    } steps[] = {
        {&a, 0.35f, 0.35f}, {&b, 0.40f, 0.35f}, // b waits for a's check
        {&b, 0.66f, 0.66f}, {&a, 0.70f, 0.66f}, // and a for b's
        {&a, 0.10f, 0.0f},                      // a clock that starts over
        {&b, 0.31f, 0.31f},                     // is checked from 0 again
    };
    for (const auto& step : steps)
    {
        step.detector->Process(block, step.t);
        EXPECT_FLOAT_EQ(float(step.detector->GetLastCheckTime()), step.lastCheck)
            << (step.detector == &a ? "a" : "b") << " at " << step.t;
    }
}
