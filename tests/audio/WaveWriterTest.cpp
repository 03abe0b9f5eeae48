// The wave writer: the file Python's wave module reads, its paths and its refusals.
#include "AudioRig.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/IStateProcessor.h"
#include "statesync/WorldState.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>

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

namespace
{
// Recorded packets as the narration recorder writes them: f64 time, i32 length, messages.
class RecordedStream
{
public:
    // A user's audio block (code 400).
    RecordedStream& Audio(int32_t slot, double stamp, const std::vector<int16_t>& samples,
                          int32_t declaredBytes = -1)
    {
        Put<int32_t>(m_packet, 400);
        Put<int32_t>(m_packet, slot);
        Put<double>(m_packet, stamp);
        const int32_t bytes = declaredBytes >= 0 ? declaredBytes : int32_t(samples.size() * 2);
        Put<int32_t>(m_packet, bytes);
        m_packet.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
        return *this;
    }
    // A room-wide state message: the skybox.
    RecordedStream& Skybox(int32_t id)
    {
        Put<int32_t>(m_packet, IStateProcessor::SkyboxID);
        Put<int32_t>(m_packet, id);
        return *this;
    }
    // A code no state processor knows.
    RecordedStream& Unknown()
    {
        Put<int32_t>(m_packet, 999);
        return *this;
    }
    RecordedStream& EndPacket(std::optional<int32_t> declaredLength = std::nullopt)
    {
        Put<double>(m_bytes, 0.5);
        Put<int32_t>(m_bytes, declaredLength.value_or(int32_t(m_packet.size())));
        m_bytes += m_packet;
        m_packet.clear();
        return *this;
    }
    Qe::FileHandle Handle() const
    {
        return Qe::FileHandle(std::make_unique<Qe::MemoryFile>(m_bytes.data(), m_bytes.size()),
                              "recording");
    }

private:
    template <typename T> static void Put(std::string& to, T value)
    {
        to.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    std::string m_packet;
    std::string m_bytes;
};

std::vector<int16_t> Samples(int16_t value, size_t count = 1354)
{
    return std::vector<int16_t>(count, value);
}
} // namespace

TEST(WaveWriter, ExtractsTheNarratorsVoiceFromARecording)
{
    AudioTest::Rig rig;
    VeTest::LogCapture log;
    RecordedStream first;
    first.Audio(0, 1.0, Samples(11)).Audio(3, 1.0, Samples(99)).Skybox(2).EndPacket();
    first.Skybox(3).Audio(0, 1.1, Samples(12, 600)).EndPacket();
    RecordedStream second;
    second.Audio(0, 2.0, Samples(13)).EndPacket();
    // Damaged: a packet longer than the stream.
    second.Audio(0, 2.1, Samples(14)).EndPacket(100000);

    WaveWriter writer;
    writer.Append(Samples(1).data(), WaveWriter::kBlockBytes);
    ASSERT_TRUE(writer.ExtractRecordedAudio({first.Handle(), second.Handle()},
                                            L"whisperInput/Tour.wav", Qe::Location::ProgramData));
    ASSERT_EQ(writer.GetBlocks().size(), 3u);
    const int16_t expected[] = {11, 12, 13};
    for (size_t b = 0; b < 3; ++b)
        EXPECT_EQ(writer.GetBlocks()[b].buffer[0], expected[b]);
    EXPECT_EQ(writer.GetBlocks()[1].buffer[599], 12);
    EXPECT_EQ(writer.GetBlocks()[1].buffer[600], 0);
    EXPECT_DOUBLE_EQ(writer.GetBlocks()[2].timestamp, 2.0);
    EXPECT_EQ(std::filesystem::file_size(WrittenPath(writer)), 44u + 3u * 2708u);
    EXPECT_TRUE(log.Contains("runs past the recording's end")) << log.Text();
}

TEST(WaveWriter, ExtractionLeavesOutWhatItCannotRead)
{
    AudioTest::Rig rig;
    VeTest::LogCapture log;
    struct Case
    {
        const char* what;
        RecordedStream stream;
        size_t blocks;
        const char* reason;
    };
    Case cases[] = {
        {"only other slots", RecordedStream().Audio(2, 1.0, Samples(5)).EndPacket(), 0,
         "WaveWriter has no data to write"},
        {"a message no state processor knows",
         RecordedStream().Audio(0, 1.0, Samples(5)).Unknown().Audio(0, 1.1, Samples(6)).EndPacket(),
         1, "Unknown state processor type 999"},
        {"a block larger than one",
         RecordedStream()
             .Audio(0, 1.0, Samples(5, 1500))
             .EndPacket()
             .Audio(0, 1.1, Samples(6))
             .EndPacket(),
         1, "longer than 2708 bytes"},
        {"a block longer than its packet",
         RecordedStream().Audio(0, 1.0, Samples(5, 10), 2000).EndPacket(), 0, "does not fit"},
        {"a negative packet length",
         RecordedStream().Audio(0, 1.0, Samples(5)).EndPacket(int32_t(-5)), 0,
         "runs past the recording's end"},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        WaveWriter writer;
        const bool written = writer.ExtractRecordedAudio({c.stream.Handle()}, L"whisperInput/case",
                                                         Qe::Location::ProgramData);
        EXPECT_EQ(written, c.blocks > 0);
        EXPECT_EQ(writer.GetBlocks().size(), c.blocks);
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
    }
}
