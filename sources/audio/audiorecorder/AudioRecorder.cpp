#include "audio/audiorecorder/AudioRecorder.h"

#include "audio/mp3utils/MP3Utils.h"
#include "audio/mp3utils/detail/AudioFileReplace.h"
#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

uint32_t LittleEndian32(const char* bytes)
{
    return uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8 |
           uint32_t(uint8_t(bytes[2])) << 16 | uint32_t(uint8_t(bytes[3])) << 24;
}

void PutLittleEndian32(std::fstream& file, std::streamoff at, uint32_t value)
{
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                           char((value >> 16) & 0xFF), char((value >> 24) & 0xFF)};
    file.seekp(at);
    file.write(bytes, 4);
}

// A WAV file whose writer died holds the sizes of an empty file in its header: they are set
// to what it holds, so that players read all of it.
void FixWaveSizes(const fs::path& path)
{
    std::error_code error;
    const uint64_t size = fs::file_size(path, error);
    if (error || size < 12 || size > 0xFFFFFFFFull)
        return;
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    char head[12];
    if (!file.read(head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return;
    PutLittleEndian32(file, 4, uint32_t(size - 8));
    for (uint64_t at = 12; at + 8 <= size;)
    {
        char chunk[8];
        file.seekg(std::streamoff(at));
        if (!file.read(chunk, 8))
            return;
        if (std::memcmp(chunk, "data", 4) == 0)
        {
            PutLittleEndian32(file, std::streamoff(at + 4), uint32_t(size - at - 8));
            return;
        }
        at += 8 + LittleEndian32(chunk + 4) + (LittleEndian32(chunk + 4) & 1);
    }
}

// The recording temporaries of ended writers in one folder, given their own names.
void RecoverIn(const fs::path& folder, std::vector<std::string>& recovered)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    {
        const fs::path path = entry.path();
        const std::string extension = path.extension().string();
        if (extension != ".mp3" && extension != ".wav")
            continue;
        const std::string temporary = path.stem().string();
        const std::string target = Platform::TemporaryTarget(temporary);
        if (target.empty() || fs::path(target).extension() != extension ||
            !Platform::IsEndedWriter(Platform::TemporaryWriter(temporary)) ||
            !entry.is_regular_file(error))
            continue;
        fs::path name = folder / target;
        for (int n = 1; fs::exists(name, error); ++n)
            name = folder / (fs::path(target).stem().string() + "_recovered" +
                             (n > 1 ? std::to_string(n) : std::string()) + extension);
        if (extension == ".wav")
            FixWaveSizes(path);
        fs::rename(path, name, error);
        if (error)
        {
            VE_LOG_WARNING("The interrupted recording %s could not be recovered: %s", path.c_str(),
                           error.message().c_str());
            continue;
        }
        Print(LogLevel::Info, "The recording %s was interrupted; what it holds is kept as %s",
              target.c_str(), name.c_str());
        recovered.push_back(name.string());
    }
}
} // namespace

AudioRecorder::AudioRecorder()
{
    RecoverInterruptedRecordings();
}

std::vector<std::string> AudioRecorder::RecoverInterruptedRecordings()
{
    std::vector<std::string> recovered;
    const fs::path music = Qe::FileSystem::GetAbsolutePath("", Qe::Location::UserMusic);
    std::error_code error;
    if (music.empty() || !fs::is_directory(music, error))
        return recovered;
    RecoverIn(music, recovered);
    // Voice notes lie in the folders of the runs that made them.
    for (const fs::directory_entry& entry : fs::directory_iterator(music, error))
        if (entry.is_directory(error))
            RecoverIn(entry.path(), recovered);
    return recovered;
}

AudioRecorder::~AudioRecorder()
{
    if (m_state == 1)
        (void)StopRecording();
}

bool AudioRecorder::StartRecording(std::string path, int format)
{
    if (m_state == 1)
    {
        VE_LOG_ERROR("Cannot record; AudioRecorder is already recording.");
        return false;
    }
    const std::string fileName = path + (format == kFormatWav ? ".wav" : ".mp3");
    if (Ve::Status status = Open(fileName); !status)
    {
        VE_LOG_ERROR("Cannot record to %s: %s", fileName.c_str(), status.Reason().c_str());
        return false;
    }
    m_state = 1;
    return true;
}

Ve::Status AudioRecorder::Open(const std::string& fileName)
{
    auto file = std::make_unique<AudioFileDetail::Replacement>(fileName);
    if (!*file)
        return file->GetStatus();
    if (Ve::Status status =
            MP3Utils::OpenOutputFile(file->GetTempPath().c_str(), &m_avFormatContext, &m_encoder);
        !status)
        return status;
    m_audioFrame = av_frame_alloc();
    if (!m_audioFrame)
    {
        (void)MP3Utils::CloseOutputFile(&m_avFormatContext, &m_encoder);
        return Ve::Status::Error("Could not allocate audio frame");
    }
    m_file = std::move(file);
    m_fileName = fileName;
    m_pending.clear();
    m_samplesWritten = 0;
    m_samplesFlushed = 0;
    return Ve::Status::Ok();
}

Ve::Status AudioRecorder::EncodePending(bool all)
{
    const size_t frameSize = size_t(m_encoder->frame_size);
    const bool variable = m_encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    size_t offset = 0;
    while (m_pending.size() - offset >= frameSize || (all && offset < m_pending.size()))
    {
        size_t count = std::min(frameSize, m_pending.size() - offset);
        // An encoder of fixed frames takes a short frame only as its last, padded here
        // with silence to its size.
        const size_t frameSamples = variable ? count : frameSize;
        av_frame_unref(m_audioFrame);
        m_audioFrame->nb_samples = int(frameSamples);
        m_audioFrame->format = m_encoder->sample_fmt;
        m_audioFrame->sample_rate = m_encoder->sample_rate;
        if (av_channel_layout_copy(&m_audioFrame->ch_layout, &m_encoder->ch_layout) < 0 ||
            av_frame_get_buffer(m_audioFrame, 0) < 0)
            return Ve::Status::Error("Error filling audio frame");
        std::memset(m_audioFrame->data[0], 0, frameSamples * 2);
        std::memcpy(m_audioFrame->data[0], m_pending.data() + offset, count * 2);
        m_audioFrame->pts = m_samplesWritten;
        m_samplesWritten += int64_t(count);
        offset += count;
        if (Ve::Status status =
                MP3Utils::EncodeWriteFrame(m_avFormatContext, m_encoder, m_audioFrame, 0);
            !status)
            return status;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
    // The muxer's buffer holds half a megabyte, minutes of a voice note: handed to the file
    // once a second, a crash costs at most that second.
    if (m_samplesWritten - m_samplesFlushed >= kFlushSamples && m_avFormatContext &&
        m_avFormatContext->pb)
    {
        avio_flush(m_avFormatContext->pb);
        m_samplesFlushed = m_samplesWritten;
    }
    return Ve::Status::Ok();
}

void AudioRecorder::WriteSamples(const int16_t* samples, int byteCount)
{
    if (m_state != 1 || !samples || byteCount < 2)
        return;
    m_pending.insert(m_pending.end(), samples, samples + byteCount / 2);
    if (Ve::Status status = EncodePending(false); !status)
        Abandon(status);
}

void AudioRecorder::Abandon(const Ve::Status& reason)
{
    VE_LOG_ERROR("The recording %s ends: %s", m_fileName.c_str(), reason.Reason().c_str());
    (void)MP3Utils::CloseOutputFile(&m_avFormatContext, &m_encoder);
    av_frame_free(&m_audioFrame);
    m_file.reset();
    m_pending.clear();
    m_state = 0;
}

bool AudioRecorder::StopRecording()
{
    if (m_state != 1)
        return false;
    Ve::Status status = EncodePending(true);
    if (status && m_samplesWritten == 0)
        status = Ve::Status::Error("nothing was recorded");
    Ve::Status closed = MP3Utils::CloseOutputFile(&m_avFormatContext, &m_encoder);
    if (status)
        status = closed;
    av_frame_free(&m_audioFrame);
    if (status)
        status = m_file->Commit();
    m_file.reset();
    m_pending.clear();
    m_state = 0;
    if (!status)
    {
        VE_LOG_ERROR("The recording %s was not saved: %s", m_fileName.c_str(),
                     status.Reason().c_str());
        return false;
    }
    return true;
}

bool AudioRecorder::StartVoiceRecording()
{
    if (m_state == 1)
    {
        VE_LOG_ERROR("Cannot record; AudioRecorder is already recording.");
        return false;
    }
    namespace fs = std::filesystem;
    if (m_recordingsFolder.empty())
        m_recordingsFolder = Qe::FileSystem::GetAbsolutePath(Qe::FileSystem::GenDateTimeSecStr(),
                                                             Qe::Location::UserMusic)
                                 .string();
    std::error_code error;
    fs::create_directories(m_recordingsFolder, error);
    if (!fs::is_directory(m_recordingsFolder))
    {
        VE_LOG_ERROR("Cannot make the recordings folder %s", m_recordingsFolder.c_str());
        return false;
    }
    const std::string stamp = Qe::FileSystem::GenDateTimeSecStr();
    std::string name = (fs::path(m_recordingsFolder) / stamp).string();
    for (int n = 2; fs::exists(name + ".mp3"); ++n)
        name = (fs::path(m_recordingsFolder) / (stamp + "_" + std::to_string(n))).string();
    return StartRecording(name, 0);
}

std::vector<std::string> AudioRecorder::GetRecordings() const
{
    std::vector<std::string> list;
    if (m_recordingsFolder.empty())
        return list;
    Qe::FileSystem::GetFileList(m_recordingsFolder + "/*", list);
    // The file of a recording under way is hidden until it is complete.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::string& name)
                              {
                                  const std::string file =
                                      std::filesystem::path(name).filename().string();
                                  return !file.empty() && file[0] == '.';
                              }),
               list.end());
    return list;
}
