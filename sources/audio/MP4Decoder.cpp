#include "audio/MP4Decoder.h"

#include "audio/AudioSource.h"
#include "logging/Print.h"

#include <AL/alc.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace
{
constexpr float kAspect = 1.3333334f;
// Only the movie containers the room plays, and only local files: a name from elsewhere
// cannot make the demuxer fetch or parse anything else.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,gif";
constexpr const char* kProtocols = "file";

std::string ErrorText(int code)
{
    char text[1000] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

int OpenInput(AVFormatContext** format, const char* path)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    const int result = avformat_open_input(format, path, nullptr, &options);
    av_dict_free(&options);
    return result;
}

bool IsConvertible(int format)
{
    return format >= 0 && av_pix_fmt_desc_get(AVPixelFormat(format)) &&
           sws_isSupportedInput(AVPixelFormat(format));
}

// An RGBA picture as the scaler writes it: its rows padded to the scaler's widest vector
// store, which may run past the last pixel of a row (widths that are a multiple of 8 but
// not of 16 end in the middle of one).
struct RgbaPicture
{
    RgbaPicture() = default;
    RgbaPicture(const RgbaPicture&) = delete;
    RgbaPicture& operator=(const RgbaPicture&) = delete;
    ~RgbaPicture() { av_freep(&planes[0]); }
    uint8_t* planes[4] = {};
    int strides[4] = {};
};

// The picture converted to RGBA at width x height, top row first. The scaler follows the
// frame's own size and format, which may change in the middle of a stream; false, with
// the scaler left null, when the frame cannot be converted.
bool ScaleToRgba(SwsContext*& scaler, const AVFrame* frame, int width, int height,
                 RgbaPicture& rgba)
{
    if (frame->width <= 0 || frame->height <= 0 || width <= 0 || height <= 0 ||
        !IsConvertible(frame->format))
        return false;
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                  width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr);
    if (!scaler ||
        av_image_alloc(rgba.planes, rgba.strides, width, height, AV_PIX_FMT_RGBA, 64) < 0)
        return false;
    return sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rgba.planes,
                     rgba.strides) == height;
}

// The picture, scaled to width x height, placed into an output of outWidth x outHeight
// whose rows run bottom-up, centred both ways and clipped. False when the frame cannot be
// converted; out is then left as it was.
bool FrameToRaster(SwsContext*& scaler, const AVFrame* frame, int width, int height, Raster& out,
                   int outWidth, int outHeight)
{
    RgbaPicture rgba;
    if (!ScaleToRgba(scaler, frame, width, height, rgba))
        return false;
    out = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(outWidth, outHeight, 1));
    const int top = (outHeight - height) / 2;
    const int left = (outWidth - width) / 2;
    const int firstColumn = std::max(0, -left);
    const int columns = std::min(width, outWidth - left) - firstColumn;
    if (columns <= 0)
        return true;
    uint8_t* data = out.GetData();
    const size_t rowBytes = size_t(outWidth) * 4;
    for (int r = 0; r < height; ++r)
    {
        const int outRow = r + top;
        if (outRow < 0 || outRow >= outHeight)
            continue;
        uint8_t* destination =
            data + size_t(outHeight - 1 - outRow) * rowBytes + size_t(left + firstColumn) * 4;
        std::memcpy(destination,
                    rgba.planes[0] + size_t(r) * size_t(rgba.strides[0]) + size_t(firstColumn) * 4,
                    size_t(columns) * 4);
    }
    return true;
}

AVCodecContext* OpenDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0)
    {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}
} // namespace

MP4Decoder::MP4Decoder(MP4DecoderServices* services) : m_services(services)
{
    m_thread = std::thread([this] { DecodeThreadMain(); });
}

MP4Decoder::~MP4Decoder()
{
    Close();
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    m_source.reset();
}

bool MP4Decoder::Fail(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    if (m_services)
        m_services->ShowPrompt(text, 5.0f);
    ReleaseLocked();
    return false;
}

void MP4Decoder::ReleaseLocked()
{
    avcodec_free_context(&m_videoContext);
    avcodec_free_context(&m_audioContext);
    if (m_format)
        avformat_close_input(&m_format);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    swr_free(&m_resampler);
    av_frame_free(&m_frame);
    m_audioStream = m_videoStream = -1;
    m_open = false;
    m_playing = false;
}

bool MP4Decoder::Open(const char* path)
{
    if (m_open)
        Close();
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_playing = false;
    m_totalDuration = 0;
    m_lastFrameShown = false;
    m_endOfFile = false;
    const int opened = OpenInput(&m_format, path);
    if (opened < 0)
    {
        std::printf("Could not open file %s: %s\n", path, ErrorText(opened).c_str());
        m_format = nullptr;
        return Fail("Could not open file: " + ErrorText(opened));
    }
    if (avformat_find_stream_info(m_format, nullptr) < 0)
        return Fail("Could not find stream information");
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
    {
        const AVMediaType type = m_format->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO && m_audioStream < 0)
            m_audioStream = int(i);
        if (type == AVMEDIA_TYPE_VIDEO && m_videoStream < 0)
            m_videoStream = int(i);
    }
    if (m_audioStream < 0)
        std::printf("Could not find audio stream\n");
    if (m_videoStream < 0)
        return Fail("Could not find video stream");
    const AVStream* video = m_format->streams[m_videoStream];
    if (!avcodec_find_decoder(video->codecpar->codec_id))
        return Fail("Could not find video codec");
    m_videoContext = OpenDecoder(video);
    if (!m_videoContext)
        return Fail("Could not open video codec");
    av_log_set_level(AV_LOG_QUIET);
    const int width = m_videoContext->width, height = m_videoContext->height;
    // A damaged sample description leaves the stream without a picture format, which the
    // scaler cannot take.
    if (!IsConvertible(m_videoContext->pix_fmt))
        return Fail("Could not open video codec: the movie's pictures have no known format");
    if (width <= 0 || height <= 0)
        return Fail("Could not open video codec: the movie's pictures have no size");
    m_outputWidth = width;
    m_outputHeight = height;
    if (float(width) / float(height) >= kAspect)
        m_outputHeight = int(float(width) * 0.75f) & ~1;
    else
        m_outputWidth = int(float(height) * kAspect) & ~1;
    m_verticalOffset = (height - m_outputHeight) / 2;
    m_horizontalOffset = (width - m_outputWidth) / 2;
    m_frame = av_frame_alloc();
    const AVRational rate = video->avg_frame_rate;
    const int fps = rate.den > 0 ? rate.num / rate.den : 0;
    m_maxQueuedPictures = fps < 1 ? 90 : fps + fps / 2;
    // The queue's bytes stay bounded whatever the picture size.
    const size_t pictureBytes = size_t(m_outputWidth) * size_t(m_outputHeight) * 4;
    m_maxQueuedPictures =
        std::max(2, std::min(m_maxQueuedPictures, int(k_maxQueuedBytes / pictureBytes)));
    m_videoTimeBase = av_q2d(video->time_base);
    m_isGif = std::strcmp(m_format->iformat->name, "gif") == 0;

    if (m_audioStream >= 0)
    {
        const AVStream* audio = m_format->streams[m_audioStream];
        if (avcodec_find_decoder(audio->codecpar->codec_id))
        {
            m_audioContext = OpenDecoder(audio);
            if (!m_audioContext)
            {
                std::fprintf(stderr, "Error: Could not open codec\n");
                return Fail("Could not open codec");
            }
            m_audioChannels = std::min(2, m_audioContext->ch_layout.nb_channels);
            m_audioRate = m_audioContext->sample_rate;
            AVChannelLayout out{};
            av_channel_layout_default(&out, m_audioChannels);
            if (swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_S16, m_audioRate,
                                    &m_audioContext->ch_layout, m_audioContext->sample_fmt,
                                    m_audioRate, 0, nullptr) < 0 ||
                swr_init(m_resampler) < 0)
            {
                std::fprintf(stderr, "Error: Could not open codec\n");
                return Fail("Could not open codec");
            }
            m_audioTimeBase = av_q2d(audio->time_base);
            // The sound plays where a context is current; without one the movie is silent.
            if (alcGetCurrentContext())
            {
                m_source = std::make_shared<AudioSource>();
                m_source->SetGain(1.0f);
            }
        }
        else
            m_audioStream = -1;
    }
    m_clock = 0.0;
    m_open = true;
    return true;
}

void MP4Decoder::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        if (m_open)
            ReleaseLocked();
    }
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_videoQueue.clear();
    m_audioQueue.clear();
}

bool MP4Decoder::Play()
{
    if (!m_open)
        return false;
    m_playing = true;
    return true;
}

bool MP4Decoder::Stop()
{
    m_playing = false;
    return false;
}

void MP4Decoder::DecodeThreadMain()
{
    while (m_running)
    {
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        if (m_fileLock.try_lock())
        {
            DecodeStep();
            m_fileLock.unlock();
        }
        std::this_thread::sleep_until(next);
    }
}

void MP4Decoder::ReceiveVideo()
{
    for (;;)
    {
        const int received = avcodec_receive_frame(m_videoContext, m_frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
        {
            std::fprintf(stderr, "Error: Failed to receive frame from decoder\n");
            break;
        }
        VideoFrame picture;
        if (!FrameToRaster(m_scaler, m_frame, m_frame->width, m_frame->height, picture.picture,
                           m_outputWidth, m_outputHeight))
        {
            std::fprintf(stderr, "Error: Failed to convert a picture of %dx%d\n", m_frame->width,
                         m_frame->height);
            continue;
        }
        picture.time = m_frame->best_effort_timestamp;
        picture.duration = m_frame->pkt_duration;
        m_totalDuration += m_frame->pkt_duration;
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_videoQueue.push_back(std::move(picture));
    }
}

void MP4Decoder::ReceiveAudio()
{
    for (;;)
    {
        const int received = avcodec_receive_frame(m_audioContext, m_frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
        {
            std::fprintf(stderr, "Error: Failed to receive frame from decoder\n");
            break;
        }
        const double end =
            double(m_frame->pkt_duration + m_frame->best_effort_timestamp) * m_audioTimeBase;
        if (end >= m_clock)
            QueueAudioFrame(m_frame);
    }
}

void MP4Decoder::DrainDecoders()
{
    if (avcodec_send_packet(m_videoContext, nullptr) >= 0)
        ReceiveVideo();
    if (m_audioContext && avcodec_send_packet(m_audioContext, nullptr) >= 0)
        ReceiveAudio();
}

void MP4Decoder::DecodeStep()
{
    if (!m_open)
        return;
    AVPacket* packet = av_packet_alloc();
    for (;;)
    {
        size_t queued = 0;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            queued = m_videoQueue.size();
        }
        // The preview: before play only the first picture is decoded.
        if (queued >= size_t(m_maxQueuedPictures) || (!m_playing && m_clock <= 0.0 && queued > 0))
            break;
        if (av_read_frame(m_format, packet) < 0)
        {
            if (queued == 0 && m_lastFrameShown && m_endOfFile)
            {
                m_lastFrameShown = false;
                av_seek_frame(m_format, m_videoStream, 0, 0);
                avcodec_flush_buffers(m_videoContext);
                if (m_audioContext)
                    avcodec_flush_buffers(m_audioContext);
                m_endOfFile = false;
                m_totalDuration = 0;
                m_clock = 0.0;
                std::lock_guard<std::mutex> lock(m_queueLock);
                m_audioQueue.clear();
                if (!m_isGif)
                    m_playing = false;
            }
            else if (!m_endOfFile)
            {
                // The decoders hold back their last pictures and samples until they are
                // told the stream ended; only once those are queued may the end be seen,
                // or the player would wait for a last picture that never comes.
                DrainDecoders();
                std::lock_guard<std::mutex> lock(m_queueLock);
                m_endOfFile = true;
            }
            break;
        }
        if (packet->stream_index == m_videoStream)
        {
            if (avcodec_send_packet(m_videoContext, packet) < 0)
            {
                std::fprintf(stderr, "Error: Failed to send packet to decoder\n");
                av_packet_unref(packet);
                break;
            }
            ReceiveVideo();
        }
        else if (packet->stream_index == m_audioStream && m_audioContext)
        {
            if (avcodec_send_packet(m_audioContext, packet) < 0)
            {
                std::fprintf(stderr, "Error: Failed to send packet to decoder\n");
                av_packet_unref(packet);
                break;
            }
            ReceiveAudio();
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void MP4Decoder::QueueAudioFrame(AVFrame* frame)
{
    const int64_t delay = swr_get_delay(m_resampler, m_audioRate);
    const int capacity = int(delay + frame->nb_samples) + 1;
    std::vector<uint8_t> buffer(size_t(capacity) * size_t(m_audioChannels) * 2);
    uint8_t* out[1] = {buffer.data()};
    const int converted =
        swr_convert(m_resampler, out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    if (converted <= 0)
        return;
    const int bytes = 2 * m_audioChannels * converted;
    buffer.resize(size_t(bytes));
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_audioQueue.emplace_back(std::move(buffer), bytes, frame->pts, frame->best_effort_timestamp);
}

bool MP4Decoder::PickFrame(double clock, Raster& picture)
{
    double best = -1.0;
    for (auto it = m_videoQueue.begin(); it != m_videoQueue.end();)
    {
        const double t = double(it->time) * m_videoTimeBase;
        if (t > clock)
        {
            ++it;
            continue;
        }
        if (t > best)
        {
            picture = it->picture;
            best = t;
        }
        if (m_endOfFile && it->time + it->duration >= m_totalDuration)
            m_lastFrameShown = true;
        it = m_videoQueue.erase(it);
    }
    // Every picture is queued before the end is marked (both under the queue's lock), so an
    // empty queue at the end means the last one was shown, whatever its time stamp says.
    if (m_endOfFile && m_videoQueue.empty())
        m_lastFrameShown = true;
    return best >= 0.0;
}

void MP4Decoder::Update(double dt)
{
    if (!m_open)
        return;
    const int narration = m_services ? m_services->GetNarrationState() : 0;
    const bool advancing = (m_playing && narration == 0) || narration == 1 || narration == 2;
    std::unique_lock<std::mutex> lock(m_queueLock, std::try_to_lock);
    if (advancing && (!lock.owns_lock() || !m_videoQueue.empty()))
        m_clock = m_clock + dt;
    if (!lock.owns_lock())
        return;
    if (!advancing)
    {
        if (!m_videoQueue.empty() && m_clock == 0.0 && m_services)
            m_services->DisplayRaster(m_videoQueue.front().picture);
        return;
    }
    Raster picture;
    if (PickFrame(m_clock, picture) && m_services)
        m_services->DisplayRaster(picture);
    while (!m_audioQueue.empty())
    {
        const AudioFrame& front = m_audioQueue.front();
        if (double(front.time) * m_audioTimeBase > m_clock)
            break;
        if (m_source)
        {
            m_source->Queue(front.buffer.data(), front.size, m_audioRate,
                            m_audioChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
            m_source->Update();
        }
        m_audioQueue.pop_front();
    }
}

Raster MP4Decoder::GetThumbnail(const char* path)
{
    AVFormatContext* format = nullptr;
    const int opened = OpenInput(&format, path);
    if (opened < 0)
    {
        std::printf("Could not open file: %s\n", ErrorText(opened).c_str());
        return Raster();
    }
    Raster result;
    if (avformat_find_stream_info(format, nullptr) < 0)
    {
        std::printf("Could not find stream information\n");
        avformat_close_input(&format);
        return result;
    }
    int stream = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            stream = int(i);
    AVCodecContext* context = stream >= 0 ? OpenDecoder(format->streams[stream]) : nullptr;
    if (!context)
    {
        std::printf(stream < 0 ? "Could not find video stream\n" : "Could not open video codec\n");
        avformat_close_input(&format);
        return result;
    }
    av_log_set_level(AV_LOG_QUIET);
    SwsContext* scaler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool decoded = false, converted = false;
    int width = 0, height = 0;
    // Every ready picture, keeping the last; only the first when draining, where all the
    // held-back pictures of the movie come at once.
    auto convertReady = [&](bool firstOnly)
    {
        while (!(firstOnly && decoded) && avcodec_receive_frame(context, frame) >= 0)
        {
            decoded = true;
            width = frame->width;
            height = frame->height;
            const glm::ivec2 size = ThumbnailSize(width, height);
            converted = FrameToRaster(scaler, frame, size.x, size.y, result, size.x, size.y);
        }
    };
    if (IsConvertible(context->pix_fmt))
    {
        while (!decoded && av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0)
                convertReady(false);
            av_packet_unref(packet);
        }
        // A decoder that holds pictures back for reordering gives a short movie's pictures
        // only when told that no more packets come.
        if (!decoded && avcodec_send_packet(context, nullptr) >= 0)
            convertReady(true);
    }
    if (!IsConvertible(context->pix_fmt))
        std::printf("Could not open video codec: the movie's pictures have no known format\n");
    else if (!decoded)
        std::printf("Could not decode a picture of the movie\n");
    else if (!converted)
        std::printf("Could not convert the movie's picture of %dx%d\n", width, height);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return converted ? result : Raster();
}

glm::ivec2 MP4Decoder::ThumbnailSize(int width, int height)
{
    const int longest = std::max(width, height);
    if (longest <= k_maxThumbnailSide)
        return {width, height};
    const double scale = double(k_maxThumbnailSide) / double(longest);
    return {std::max(1, int(std::lround(width * scale))),
            std::max(1, int(std::lround(height * scale)))};
}
