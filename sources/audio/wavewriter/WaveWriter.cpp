#include "audio/wavewriter/WaveWriter.h"

#include "datalibraries/presentation/PresentationFile.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "statesync/RecordedStreams.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <stdexcept>

static_assert(std::endian::native == std::endian::little,
              "wave files hold little-endian samples, written as they lie in memory");

namespace
{
void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

std::array<uint8_t, WaveWriter::kHeaderBytes> WaveHeader(uint32_t dataBytes)
{
    std::array<uint8_t, WaveWriter::kHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    PutU32(&h[4], dataBytes + 36);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    PutU32(&h[16], 16);
    PutU16(&h[20], 1);
    PutU16(&h[22], 1);
    PutU32(&h[24], 12000);
    PutU32(&h[28], 24000);
    PutU16(&h[32], 2);
    PutU16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    PutU32(&h[40], dataBytes);
    return h;
}
} // namespace

WaveWriter::WaveWriter() = default;

void WaveWriter::Clear()
{
    m_blocks.clear();
}

void WaveWriter::Append(const void* bytes, int byteCount)
{
    AudioScene::AudioBuffer& block = m_blocks.emplace_back();
    if (bytes && byteCount > 0)
        std::memcpy(block.buffer, bytes, size_t(std::min(byteCount, kBlockBytes)));
}

void WaveWriter::SetPath(const std::wstring& path, Qe::Location::Type root)
{
    m_path = std::filesystem::path(path).replace_extension(L".wav").wstring();
    m_root = root;
}

bool WaveWriter::Write()
{
    if (m_blocks.empty())
    {
        VE_LOG_WARNING("WaveWriter has no data to write");
        return false;
    }
    const uint32_t dataBytes = uint32_t(m_blocks.size() * size_t(kBlockBytes));
    Qe::FileHandle file;
    try
    {
        file =
            Qe::FileSystem::OpenFile(std::filesystem::path(m_path), Qe::IFile::FILE_WRITE, m_root);
    }
    catch (const std::exception&)
    {
        file = Qe::FileHandle();
    }
    if (!file.Valid())
    {
        VE_LOG_WARNING("Wave file could not be opened for writing");
        return false;
    }
    const auto header = WaveHeader(dataBytes);
    bool written = file.Write(reinterpret_cast<const char*>(header.data()), header.size());
    for (const AudioScene::AudioBuffer& block : m_blocks)
        written = written && file.Write(reinterpret_cast<const char*>(block.buffer), kBlockBytes);
    file.Close();
    if (!written)
        VE_LOG_WARNING("Wave file could not be written whole");
    return written;
}

bool WaveWriter::ExtractRecordedAudio(const std::vector<Qe::FileHandle>& recording,
                                      const std::wstring& path, Qe::Location::Type root)
{
    Clear();
    SetPath(path, root);
    const StateSync::RecordedAudio audio = StateSync::CollectRecordedAudio(recording);
    if (!audio.fault)
        VE_LOG_WARNING("Part of the recording could not be read and is left out: %s",
                       audio.fault.Reason().c_str());
    for (const StateSync::RecordedAudioFrame& frame : audio.frames)
    {
        Append(frame.samples.data(), kBlockBytes);
        m_blocks.back().timestamp = frame.timestamp;
    }
    return Write();
}

bool WaveWriter::WritePresentationAudio(PresentationFile presentation, const std::string& name)
{
    const std::string file =
        PresentationWriters::SafeFileName(name.empty() ? presentation.header.title : name);
    const std::filesystem::path path = std::filesystem::path("whisperInput") / (file + ".wav");
    std::error_code error;
    std::filesystem::create_directories(
        Qe::FileSystem::GetAbsolutePath(path.parent_path(), Qe::Location::ProgramData), error);
    return ExportPresentationAudio(*this, presentation, path.wstring(), Qe::Location::ProgramData);
}

bool ExportPresentationAudio(WaveWriter& writer, const PresentationFile& presentation,
                             const std::wstring& path, Qe::Location::Type root)
{
    std::vector<Qe::FileHandle> recordings;
    for (const PresentationFile::Narration& narration : presentation.narrations)
        recordings.push_back(narration.narrationRecording);
    return writer.ExtractRecordedAudio(recordings, path, root);
}
