#include "audio/audioplayer/AudioPlayer.h"

#include "audio/AudioSource.h"
#include "audio/detail/AvErrorText.h"
#include "audio/mp3utils/MP3Utils.h"
#include "logging/Print.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>

namespace AudioPlayerLocal
{
constexpr double kMinTempo = 0.5;
constexpr double kMaxTempo = 100.0;
} // namespace AudioPlayerLocal

using namespace AudioPlayerLocal;
using AudioDetail::AvErrorText;

AudioPlayer::AudioPlayer(AudioPlayerServices* services) : m_services(services)
{
    m_decodeThread = std::thread([this] { DecodeThreadMain(); });
    ResetSource();
}

AudioPlayer::~AudioPlayer()
{
    Close();
    m_running = false;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_wakeRequested = true;
    }
    m_wake.notify_all();
    if (m_decodeThread.joinable())
        m_decodeThread.join();
    m_source.reset();
}

bool AudioPlayer::Open(const char* path)
{
    Close();
    std::lock_guard<std::mutex> fileLock(m_fileMutex);
    m_playing = false;
    if (Ve::Status status = MP3Utils::OpenInputFile(path ? path : "", &m_format, &m_decoder);
        !status)
    {
        VE_LOG_ERROR("%s", status.Reason().c_str());
        return false;
    }
    m_audioStream = MP3Utils::GetAudioStreamIndex(m_format);
    {
        std::lock_guard<std::mutex> frameLock(m_frameMutex);
        m_position = 0.0;
        m_stretchStart = 0.0;
        m_stretchFirstPts = INT64_MIN;
    }
    m_endOfInput = false;
    if (Ve::Status status = BuildFilter(0.0); !status)
    {
        VE_LOG_ERROR("The audio file %s cannot be played: %s", path, status.Reason().c_str());
        MP3Utils::CloseInputFile(&m_format, &m_decoder);
        return false;
    }
    ResetSource();
    m_open = true;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_wakeRequested = true;
    }
    m_wake.notify_all();
    return true;
}

void AudioPlayer::Close()
{
    {
        std::lock_guard<std::mutex> fileLock(m_fileMutex);
        if (m_open)
        {
            MP3Utils::CloseInputFile(&m_format, &m_decoder);
            FreeFilter();
            m_audioStream = -1;
            m_open = false;
            m_playing = false;
        }
    }
    ClearQueue();
}

void AudioPlayer::Play()
{
    m_playing = true;
    if (m_source)
        alSourcePlay(m_source->GetSourceName());
}

void AudioPlayer::Pause()
{
    m_playing = false;
    if (m_source)
        alSourcePause(m_source->GetSourceName());
}

float AudioPlayer::GetTempo() const
{
    std::lock_guard<std::mutex> frameLock(m_frameMutex);
    return float(m_tempo);
}

double AudioPlayer::GetPosition() const
{
    std::lock_guard<std::mutex> frameLock(m_frameMutex);
    return m_position;
}

size_t AudioPlayer::GetQueuedFrameCount() const
{
    std::lock_guard<std::mutex> frameLock(m_frameMutex);
    return m_frames.size();
}

double AudioPlayer::GetQueuedSeconds() const
{
    std::lock_guard<std::mutex> frameLock(m_frameMutex);
    return m_queuedSeconds;
}

void AudioPlayer::SetGain(float gain)
{
    m_gain = gain;
    if (m_source)
        m_source->SetGain(gain);
}

void AudioPlayer::ResetSource()
{
    m_source.reset();
    m_source = std::make_unique<AudioSource>();
    m_source->SetGain(m_gain);
}

void AudioPlayer::FreeFilter()
{
    avfilter_graph_free(&m_graph);
    m_bufferSource = nullptr;
    m_bufferSink = nullptr;
}

Ve::Status AudioPlayer::BuildFilter(double start)
{
    FreeFilter();
    double tempo = 1.0;
    {
        std::lock_guard<std::mutex> frameLock(m_frameMutex);
        tempo = m_tempo;
    }
    char description[256];
    // The cut at the start drops what a seek decodes before its target.
    std::snprintf(description, sizeof description,
                  "atrim=start=%f,atempo=%f,aformat=sample_fmts=s16:channel_layouts=mono|stereo",
                  start, tempo);
    Ve::Status status = MP3Utils::CreateFilterGraph(&m_graph, 1, &m_bufferSource, &m_decoder,
                                                    &m_bufferSink, description);
    if (!status)
        return status;
    AVChannelLayout layout{};
    av_buffersink_get_ch_layout(m_bufferSink, &layout);
    m_outputChannels = layout.nb_channels;
    av_channel_layout_uninit(&layout);
    m_outputRate = av_buffersink_get_sample_rate(m_bufferSink);
    m_sinkTimeBase = av_q2d(av_buffersink_get_time_base(m_bufferSink));
    return Ve::Status::Ok();
}

bool AudioPlayer::Restart(double seconds)
{
    const AVStream* stream = m_format->streams[m_audioStream];
    const int64_t target = int64_t(std::floor(std::max(0.0, seconds) / av_q2d(stream->time_base)));
    int ret = av_seek_frame(m_format, m_audioStream, target, AVSEEK_FLAG_BACKWARD);
    if (ret < 0)
        // Formats without an index go back to the start; the filter's cut skips ahead.
        ret = av_seek_frame(m_format, m_audioStream, 0, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD);
    if (ret < 0)
        return false;
    avcodec_flush_buffers(m_decoder);
    if (Ve::Status status = BuildFilter(std::max(0.0, seconds)); !status)
    {
        VE_LOG_ERROR("The audio filter cannot be built: %s", status.Reason().c_str());
        return false;
    }
    m_endOfInput = false;
    ClearQueue();
    {
        std::lock_guard<std::mutex> frameLock(m_frameMutex);
        m_position = seconds;
        m_stretchStart = seconds;
        m_stretchFirstPts = INT64_MIN;
    }
    ResetSource();
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_wakeRequested = true;
    }
    m_wake.notify_all();
    return true;
}

bool AudioPlayer::Seek(double seconds)
{
    if (!m_open)
    {
        VE_LOG_ERROR("Audio file must be open to seek");
        return false;
    }
    if (!std::isfinite(seconds))
        return false;
    std::lock_guard<std::mutex> fileLock(m_fileMutex);
    return m_open && Restart(seconds);
}

void AudioPlayer::SetTempo(float factor)
{
    if (!std::isfinite(factor) || factor < kMinTempo || factor > kMaxTempo)
    {
        VE_LOG_ERROR("A tempo of %f is outside 0.5 to 100", double(factor));
        return;
    }
    double position = 0.0;
    {
        std::lock_guard<std::mutex> frameLock(m_frameMutex);
        if (double(factor) == m_tempo)
            return;
        m_tempo = factor;
        position = m_position;
    }
    if (!m_open)
    {
        VE_LOG_ERROR("Audio file must be open to seek");
        return;
    }
    std::lock_guard<std::mutex> fileLock(m_fileMutex);
    if (m_open)
        Restart(position);
}

void AudioPlayer::ClearQueue()
{
    std::lock_guard<std::mutex> frameLock(m_frameMutex);
    m_frames.clear();
    m_queuedSeconds = 0.0;
}

void AudioPlayer::Update(double elapsedSeconds)
{
    if (!m_open || !m_source)
        return;
    m_source->Update();
    if (!m_playing)
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> frameLock(m_frameMutex);
        m_position += elapsedSeconds * m_tempo;
        const double due = (m_position - m_stretchStart) / m_tempo + kReleaseLeadSeconds;
        const ALenum format = m_outputChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        while (!m_frames.empty() && m_source->GetFreeBufferCount() > 0)
        {
            AudioFrame& frame = m_frames.front();
            if (double(frame.pts - m_stretchFirstPts) * m_sinkTimeBase > due)
                break;
            m_source->Queue(frame.buffer.data(), frame.size, m_outputRate, format);
            if (m_services)
                m_services->PushCaptureAudioBuffer(
                    reinterpret_cast<const int16_t*>(frame.buffer.data()), frame.size);
            m_queuedSeconds -= double(frame.size) / (2.0 * m_outputChannels * m_outputRate);
            m_frames.pop_front();
            wake = true;
        }
    }
    if (wake)
    {
        {
            std::lock_guard<std::mutex> lock(m_wakeMutex);
            m_wakeRequested = true;
        }
        m_wake.notify_all();
    }
}

void AudioPlayer::DecodeThreadMain()
{
    while (m_running)
    {
        {
            std::unique_lock<std::mutex> fileLock(m_fileMutex, std::try_to_lock);
            if (fileLock.owns_lock())
                DecodeAvailable();
        }
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(10),
                        [this] { return m_wakeRequested || !m_running; });
        m_wakeRequested = false;
    }
}

Ve::Status AudioPlayer::PullFiltered()
{
    AVFrame* filtered = av_frame_alloc();
    if (!filtered)
        return Ve::Status::Error("Out of memory for the player's frames");
    int ret = 0;
    while ((ret = av_buffersink_get_frame(m_bufferSink, filtered)) >= 0)
    {
        const int bytes = av_get_bytes_per_sample(AVSampleFormat(filtered->format)) *
                          filtered->ch_layout.nb_channels * filtered->nb_samples;
        if (bytes > 0)
        {
            std::vector<uint8_t> buffer(filtered->data[0], filtered->data[0] + bytes);
            std::lock_guard<std::mutex> frameLock(m_frameMutex);
            if (m_stretchFirstPts == INT64_MIN)
                m_stretchFirstPts = filtered->pts;
            m_queuedSeconds += double(filtered->nb_samples) / m_outputRate;
            m_frames.emplace_back(std::move(buffer), bytes, filtered->pts,
                                  filtered->best_effort_timestamp);
        }
        av_frame_unref(filtered);
    }
    av_frame_free(&filtered);
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
        return Ve::Status::Error("Error filtering the audio: " + AvErrorText(ret));
    return Ve::Status::Ok();
}

bool AudioPlayer::DecodeAvailable()
{
    if (!m_open)
        return false;
    if (m_endOfInput || !m_graph)
        return true;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drainDecoder = [&]
    {
        int ret = 0;
        while ((ret = avcodec_receive_frame(m_decoder, frame)) >= 0)
        {
            frame->pts = frame->best_effort_timestamp;
            if (av_buffersrc_add_frame(m_bufferSource, frame) < 0)
            {
                av_frame_unref(frame);
                VE_LOG_ERROR("Error submitting the frame to the filtergraph:");
                continue;
            }
            if (Ve::Status status = PullFiltered(); !status)
                VE_LOG_ERROR("%s", status.Reason().c_str());
        }
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
            VE_LOG_ERROR("Error: Failed to receive frame from decoder");
    };
    while (packet && frame && GetQueuedSeconds() < kLookAheadSeconds)
    {
        const int read = av_read_frame(m_format, packet);
        if (read < 0)
        {
            // The end: what the decoder and the filter still hold is played too.
            avcodec_send_packet(m_decoder, nullptr);
            drainDecoder();
            if (av_buffersrc_add_frame(m_bufferSource, nullptr) < 0)
                VE_LOG_ERROR("Error submitting the frame to the filtergraph:");
            if (Ve::Status status = PullFiltered(); !status)
                VE_LOG_ERROR("%s", status.Reason().c_str());
            m_endOfInput = true;
            break;
        }
        if (packet->stream_index != m_audioStream)
        {
            av_packet_unref(packet);
            continue;
        }
        const int sent = avcodec_send_packet(m_decoder, packet);
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR_INVALIDDATA)
        {
            VE_LOG_ERROR("Error: Failed to send packet to decoder");
            break;
        }
        drainDecoder();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    return true;
}
