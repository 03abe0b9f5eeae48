// The wave writer: the file Python's wave module reads, its paths and its refusals.
#include "AudioRig.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
std::filesystem::path WrittenPath(const WaveWriter& writer)
{
    return Qe::FileSystem::GetAbsolutePath(std::filesystem::path(writer.GetPath()),
                                           writer.GetRoot());
}
} // namespace

TEST(WaveWriter, OneBlockIsAFileThatPythonReadsAsTwelveKilohertzMono)
{
    AudioTest::Rig rig;
    WaveWriter writer;
    writer.SetPath(L"whisperInput/voiceCommand", Qe::Location::ProgramData);
    std::vector<int16_t> samples(AudioScene::AudioBuffer::kSamples);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(int(i * 37) % 20000 - 10000);
    writer.Append(samples.data(), WaveWriter::kBlockBytes);
    ASSERT_TRUE(writer.Write());

    const std::filesystem::path file = WrittenPath(writer);
    EXPECT_EQ(file.filename(), "voiceCommand.wav");
    EXPECT_EQ(file.parent_path().filename(), "whisperInput");
    EXPECT_EQ(std::filesystem::file_size(file), 2752u);
    bool ok = false;
    const std::string read = AudioTest::RunCommand(
        "/usr/bin/python3 -c \"import wave,struct,sys\n"
        "w = wave.open(sys.argv[1])\n"
        "frames = w.readframes(w.getnframes())\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "print(w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes(),"
        " struct.unpack('<I', raw[4:8])[0], struct.unpack('<I', raw[40:44])[0],"
        " sum(struct.unpack('<1354h', frames)))\" '" +
            file.string() + "'",
        &ok);
    ASSERT_TRUE(ok) << read;
    long long sum = 0;
    for (int16_t s : samples)
        sum += s;
    EXPECT_EQ(read, "12000 1 2 1354 2744 2708 " + std::to_string(sum) + "\n");

    // Written again without clearing: the same file, grown by the new block.
    writer.Append(samples.data(), WaveWriter::kBlockBytes);
    ASSERT_TRUE(writer.Write());
    EXPECT_EQ(std::filesystem::file_size(file), 44u + 2u * 2708u);
}

TEST(WaveWriter, PathsEndInWav)
{
    AudioTest::Rig rig;
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"whisperInput/VAD", L"whisperInput/VAD.wav"},
        {L"whisperInput/voicePrompt.wav", L"whisperInput/voicePrompt.wav"},
        {L"take.mp3", L"take.wav"},
    };
    WaveWriter writer;
    for (const auto& [given, expected] : cases)
    {
        writer.SetPath(given, Qe::Location::ProgramData);
        EXPECT_EQ(writer.GetPath(), expected);
        EXPECT_EQ(writer.GetRoot(), Qe::Location::ProgramData);
    }
}

TEST(WaveWriter, RefusesToWriteNothingOrWhereNoFileCanBe)
{
    AudioTest::Rig rig;
    VeTest::LogCapture log;
    WaveWriter writer;
    writer.SetPath(L"whisperInput/empty", Qe::Location::ProgramData);
    EXPECT_FALSE(writer.Write());
    EXPECT_TRUE(log.Contains("W: "));
    EXPECT_TRUE(log.Contains("WaveWriter has no data to write"));
    EXPECT_FALSE(std::filesystem::exists(WrittenPath(writer)));

    // A folder stands where the file would go.
    writer.SetPath(L"whisperInput/taken", Qe::Location::ProgramData);
    std::filesystem::create_directories(WrittenPath(writer));
    writer.Append(nullptr, 0);
    ASSERT_EQ(writer.GetBlocks().size(), 1u);
    EXPECT_FALSE(writer.Write());
    EXPECT_TRUE(log.Contains("Wave file could not be opened for writing"));
}

TEST(WaveWriter, AppendCopiesAtMostOneBlockOfSamples)
{
    std::vector<int16_t> oversized(AudioScene::AudioBuffer::kSamples + 100, 7);
    WaveWriter writer;
    writer.Append(oversized.data(), int(oversized.size() * 2));
    writer.Append(oversized.data(), 4);
    ASSERT_EQ(writer.GetBlocks().size(), 2u);
    EXPECT_EQ(writer.GetBlocks()[0].buffer[AudioScene::AudioBuffer::kSamples - 1], 7);
    EXPECT_EQ(writer.GetBlocks()[0].timestamp, 0.0);
    EXPECT_EQ(writer.GetBlocks()[1].buffer[1], 7);
    EXPECT_EQ(writer.GetBlocks()[1].buffer[2], 0);
    writer.Clear();
    EXPECT_TRUE(writer.GetBlocks().empty());
}
