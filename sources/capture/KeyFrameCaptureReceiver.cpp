#include "capture/KeyFrameCaptureReceiver.h"

#include "capture/CaptureManager.h"
#include "capture/CaptureServices.h"
#include "configsettings/ConfigManager.h"
#include "logging/Print.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace
{
constexpr int kAudioSampleRate = 12000;
// The AAC encoder's limit for one channel at 12 kHz lies near 72 kb/s.
constexpr int kAudioBitRate = 64000;
constexpr int kMinSide = 16;
constexpr int kMaxSide = 8192;
constexpr float kNoEnd = 2147483648.0f;

bool IsKnownMode(const std::string& mode)
{
    return mode == "Normal" || mode == "Anaglyph" || mode == "Stereo 360" || mode == "Stereo 180" ||
           mode == "Mono 360";
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}
} // namespace

namespace CaptureDetail
{
// The FFmpeg objects of one movie, freed in reverse order of their making.
struct MovieEncoder
{
    AVFormatContext* format = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* videoFrame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    bool headerWritten = false;
    int64_t convertedSamples = 0;
    std::vector<uint8_t> carry;

    ~MovieEncoder()
    {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&videoFrame);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format)
        {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Writes what the encoder has ready; false on a write error.
    bool Drain(AVCodecContext* codec, AVStream* stream, std::string& error)
    {
        for (;;)
        {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
            {
                error = "Encoding failed: " + AvError(got);
                return false;
            }
            // A video packet lasts one frame period; without it the container would give
            // the last frame no length and players would drop it.
            if (codec == video && packet->duration <= 0)
                packet->duration = 1;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (written < 0)
            {
                error = (codec == video ? "Error writing video frame: "
                                        : "Error writing audio frame: ") +
                        AvError(written);
                return false;
            }
        }
    }

    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error)
    {
        const int sent = avcodec_send_frame(codec, frame);
        if (sent < 0 && sent != AVERROR_EOF)
        {
            error = "Encoding failed: " + AvError(sent);
            return false;
        }
        return Drain(codec, stream, error);
    }
};
} // namespace CaptureDetail

using CaptureDetail::MovieEncoder;

glm::ivec2 KeyFrameCaptureReceiver::EncodableSize(glm::ivec2 size, bool stereo)
{
    const int step = stereo ? 4 : 2;
    return glm::ivec2(size.x - size.x % step, size.y - size.y % step);
}

void KeyFrameCaptureReceiver::Refuse(const std::string& reason)
{
    m_error = reason;
    VE_LOG_ERROR("Video export refused: %s", reason.c_str());
    const bool opened = m_encoder && m_encoder->format && m_encoder->format->pb;
    m_encoder.reset();
    if (opened)
    {
        std::error_code ignored;
        std::filesystem::remove(m_outputPath, ignored);
    }
}

static AVCodecContext* OpenVideo(const AVCodec* codec, glm::ivec2 size, int fps, int64_t bitRate,
                                 bool hevc, bool globalHeader, std::string& error)
{
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
    {
        error = "Memory error";
        return nullptr;
    }
    c->bit_rate = bitRate;
    c->width = size.x;
    c->height = size.y;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->gop_size = 10;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // The HEVC encoder refuses B-frames with the low-latency tune.
    c->max_b_frames = hevc ? 0 : 1;
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "fast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    if (hevc)
        av_dict_set(&options, "x265-params", "log-level=error", 0);
    const int opened = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    if (opened < 0)
    {
        error = "Could not open video codec: " + AvError(opened);
        avcodec_free_context(&c);
    }
    return c;
}

static AVCodecContext* OpenAudio(const AVCodec* codec, bool globalHeader, std::string& error)
{
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
    {
        error = "Memory error";
        return nullptr;
    }
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = kAudioBitRate;
    c->sample_rate = kAudioSampleRate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, kAudioSampleRate};
    c->profile = FF_PROFILE_AAC_LOW;
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0)
    {
        error = "Could not open audio codec: " + AvError(opened);
        avcodec_free_context(&c);
    }
    return c;
}

KeyFrameCaptureReceiver::KeyFrameCaptureReceiver(const std::string& path, glm::ivec2 size,
                                                 int durationMs, CaptureServices* core)
    : m_core(core), m_endTime(static_cast<float>(durationMs) * 0.001f), m_outputPath(path + ".mp4")
{
    const std::string error = Open(size, durationMs);
    if (!error.empty())
        Refuse(error);
}

std::string KeyFrameCaptureReceiver::Open(glm::ivec2 size, int durationMs)
{
    // The encoders' statistics stay out of the log; their errors still reach stderr.
    static const bool quiet = []
    {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    const int fps = ConfigManager::GetIntVariable("captureFrameRate");
    const float mbps = ConfigManager::GetFloatVariable("captureBitRateMbps");
    const bool stereo = mode.rfind("Stereo", 0) == 0;
    const bool hevc = stereo || mode == "Mono 360";
    m_size = EncodableSize(size, stereo);
    if (fps > 0)
        m_frameRate = fps;

    if (!IsKnownMode(mode))
        return "unknown video capture mode \"" + mode + "\"";
    if (fps <= 0 || fps > 240)
        return "frame rate " + std::to_string(fps) + " is outside 1 to 240";
    if (!std::isfinite(mbps) || std::trunc(mbps) < 1.0f || mbps > 1000.0f)
        return "bit rate " + std::to_string(mbps) + " Mb/s is outside 1 to 1000";
    if (m_size.x < kMinSide || m_size.y < kMinSide || m_size.x > kMaxSide || m_size.y > kMaxSide)
        return "a movie of " + std::to_string(size.x) + " x " + std::to_string(size.y) +
               " pixels is outside " + std::to_string(kMinSide) + " to " +
               std::to_string(kMaxSide) + " a side";
    if (durationMs < 0)
        return "negative length";

    std::error_code folderError;
    const std::filesystem::path folder = std::filesystem::path(m_outputPath).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, folderError);
    if (folderError)
        return "cannot create the folder " + folder.string() + ": " + folderError.message();

    const AVOutputFormat* output = av_guess_format(nullptr, m_outputPath.c_str(), nullptr);
    if (!output)
        return "Could not find suitable output format";
    const AVCodec* videoCodec = avcodec_find_encoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!videoCodec)
        return "Video codec not found";
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!audioCodec)
        return "Audio codec not found";

    m_encoder = std::make_unique<MovieEncoder>();
    MovieEncoder& e = *m_encoder;
    if (avformat_alloc_output_context2(&e.format, output, nullptr, m_outputPath.c_str()) < 0 ||
        !e.format)
        return "Memory error";
    e.videoStream = avformat_new_stream(e.format, nullptr);
    if (!e.videoStream)
        return "Could not alloc video stream";
    e.audioStream = avformat_new_stream(e.format, nullptr);
    if (!e.audioStream)
        return "Could not alloc audio stream";
    e.videoStream->id = 0;
    e.audioStream->id = 1;
    const bool globalHeader = (output->flags & AVFMT_GLOBALHEADER) != 0;
    std::string error;
    const int64_t bitRate = static_cast<int64_t>(std::trunc(mbps)) * 1000000;
    e.video = OpenVideo(videoCodec, m_size, m_frameRate, bitRate, hevc, globalHeader, error);
    if (!e.video)
        return error;
    e.audio = OpenAudio(audioCodec, globalHeader, error);
    if (!e.audio)
        return error;
    if (avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0 ||
        avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) < 0)
        return "Could not copy the codec parameters";
    e.videoStream->time_base = e.video->time_base;
    e.audioStream->time_base = e.audio->time_base;

    const int opened = avio_open(&e.format->pb, m_outputPath.c_str(), AVIO_FLAG_WRITE);
    if (opened < 0)
    {
        e.format->pb = nullptr;
        return "Cannot open file " + m_outputPath + ": " + AvError(opened);
    }
    const int header = avformat_write_header(e.format, nullptr);
    if (header < 0)
        return "Could not write the file header: " + AvError(header);
    e.headerWritten = true;

    e.packet = av_packet_alloc();
    e.videoFrame = av_frame_alloc();
    e.audioFrame = av_frame_alloc();
    if (!e.packet || !e.videoFrame || !e.audioFrame)
        return "Memory error";
    e.videoFrame->format = e.video->pix_fmt;
    e.videoFrame->width = m_size.x;
    e.videoFrame->height = m_size.y;
    if (av_frame_get_buffer(e.videoFrame, 0) < 0)
        return "Memory error";
    e.audioFrame->format = e.audio->sample_fmt;
    e.audioFrame->sample_rate = e.audio->sample_rate;
    e.audioFrame->nb_samples = e.audio->frame_size;
    if (av_channel_layout_copy(&e.audioFrame->ch_layout, &e.audio->ch_layout) < 0 ||
        av_frame_get_buffer(e.audioFrame, 0) < 0)
        return "Could not allocate audio frame";

    e.scaler = sws_getContext(m_size.x, m_size.y, AV_PIX_FMT_RGB24, m_size.x, m_size.y,
                              e.video->pix_fmt, SWS_BICUBLIN, nullptr, nullptr, nullptr);
    if (!e.scaler)
        return "Could not make the colour converter";
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&e.resampler, &e.audio->ch_layout, e.audio->sample_fmt,
                            e.audio->sample_rate, &mono, AV_SAMPLE_FMT_S16, kAudioSampleRate, 0,
                            nullptr) < 0 ||
        swr_init(e.resampler) < 0)
        return "Could not make the audio converter";
    return {};
}

KeyFrameCaptureReceiver::~KeyFrameCaptureReceiver()
{
    if (!m_encoder || !m_encoder->headerWritten)
        return;
    MovieEncoder& e = *m_encoder;
    std::string error;
    // What the encoders still hold belongs to the movie: drain both before the trailer.
    if (!e.Encode(e.video, e.videoStream, nullptr, error) ||
        !e.Encode(e.audio, e.audioStream, nullptr, error))
        VE_LOG_ERROR("%s", error.c_str());
    const int trailer = av_write_trailer(e.format);
    if (trailer < 0)
        VE_LOG_ERROR("Could not finish %s: %s", m_outputPath.c_str(), AvError(trailer).c_str());
}

int KeyFrameCaptureReceiver::GetCarriedAudioBytes() const
{
    return m_encoder ? static_cast<int>(m_encoder->carry.size()) : 0;
}

bool KeyFrameCaptureReceiver::IsFrameNeeded()
{
    return m_encoder && !(m_core && m_core->IsCaptureContentLoading());
}

bool KeyFrameCaptureReceiver::IsDone()
{
    if (!m_encoder)
        return true;
    if (m_endTime == kNoEnd)
        return false;
    return static_cast<float>(m_encodedFrames + m_skippedFrames) >
           static_cast<float>(m_frameRate) * m_endTime;
}

float KeyFrameCaptureReceiver::GetNextFrameTime()
{
    return static_cast<float>(m_encodedFrames + m_skippedFrames) / static_cast<float>(m_frameRate);
}

void KeyFrameCaptureReceiver::PushFrame(Raster frame)
{
    if (!m_encoder)
        return;
    const glm::ivec3 size = frame.GetSize();
    const uint64_t rowBytes = static_cast<uint64_t>(m_size.x) * 3;
    const uint64_t stride = size.y > 0 ? frame.GetDataSize() / static_cast<uint64_t>(size.y) : 0;
    // An empty picture (a frame skipped on purpose) or one of another kind moves the
    // clock but adds no video frame.
    if (!frame.GetData() || frame.GetDataType() != Raster::RGB8 || size.x != m_size.x ||
        size.y != m_size.y || stride < rowBytes)
    {
        ++m_skippedFrames;
        return;
    }
    MovieEncoder& e = *m_encoder;
    if (av_frame_make_writable(e.videoFrame) < 0)
    {
        ++m_skippedFrames;
        return;
    }
    // Rows are stored bottom first. The scaler reads whole vector words, past the end of a
    // row and of the picture: it reads a copy turned top row first, with room behind it.
    constexpr uint64_t kReadSlack = 64;
    m_padded.resize(rowBytes * static_cast<uint64_t>(size.y) + kReadSlack);
    for (int y = 0; y < size.y; ++y)
        std::memcpy(m_padded.data() + rowBytes * static_cast<uint64_t>(y),
                    frame.GetData() + stride * static_cast<uint64_t>(size.y - 1 - y), rowBytes);
    const uint8_t* source[1] = {m_padded.data()};
    const int sourceStride[1] = {static_cast<int>(rowBytes)};
    sws_scale(e.scaler, source, sourceStride, 0, m_size.y, e.videoFrame->data,
              e.videoFrame->linesize);
    e.videoFrame->pts = m_encodedFrames;
    std::string error;
    if (!e.Encode(e.video, e.videoStream, e.videoFrame, error))
        VE_LOG_ERROR("%s", error.c_str());
    ++m_encodedFrames;
}

void KeyFrameCaptureReceiver::PushAudioBuffer(const char* data, int bytes)
{
    if (!m_encoder || !data || bytes <= 0)
        return;
    MovieEncoder& e = *m_encoder;
    const size_t chunk = static_cast<size_t>(e.audio->frame_size) * 2;
    e.carry.insert(e.carry.end(), data, data + bytes);
    size_t used = 0;
    while (e.carry.size() - used >= chunk)
    {
        if (av_frame_make_writable(e.audioFrame) < 0)
            break;
        const uint8_t* in[1] = {e.carry.data() + used};
        const int converted = swr_convert(e.resampler, e.audioFrame->data, e.audio->frame_size, in,
                                          e.audio->frame_size);
        used += chunk;
        if (converted <= 0)
        {
            VE_LOG_ERROR("Audio format conversion failed");
            continue;
        }
        e.audioFrame->nb_samples = converted;
        e.audioFrame->pts = e.convertedSamples;
        e.convertedSamples += converted;
        std::string error;
        if (!e.Encode(e.audio, e.audioStream, e.audioFrame, error))
            VE_LOG_ERROR("Failed to encode audio: %s", error.c_str());
    }
    e.carry.erase(e.carry.begin(), e.carry.begin() + static_cast<std::ptrdiff_t>(used));
}
