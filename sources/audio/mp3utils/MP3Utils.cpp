#include "audio/mp3utils/MP3Utils.h"

#include "audio/detail/AvErrorText.h"
#include "audio/mp3utils/detail/AudioFileReplace.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdio>
#include <memory>

namespace Mp3UtilsLocal
{
// The lowest and highest sample rates and the most channels an input may state: what lies
// outside is damage, not sound.
constexpr int kMinInputRate = 1000;
constexpr int kMaxInputRate = 768000;
constexpr int kMaxInputChannels = 8;

using AudioDetail::AvErrorText;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Fixed2(double value)
{
    return Format("%.2f", value);
}

struct FrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct GraphFree
{
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

// One opened input, closed when it goes.
struct Input
{
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    int stream = -1;
    ~Input() { MP3Utils::CloseInputFile(&format, &decoder); }
    Ve::Status Open(const std::string& path)
    {
        Ve::Status status = MP3Utils::OpenInputFile(path.c_str(), &format, &decoder);
        stream = MP3Utils::GetAudioStreamIndex(format);
        return status;
    }
    // The stated length in seconds, 0 when unknown.
    double StatedSeconds() const
    {
        const AVStream* s = format->streams[stream];
        if (s->duration > 0 && s->time_base.den > 0)
            return double(s->duration) * av_q2d(s->time_base);
        if (format->duration > 0)
            return double(format->duration) / AV_TIME_BASE;
        return 0.0;
    }
};

// One opened output; closed (and so finished) only by Close, else freed when it goes.
struct Output
{
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    ~Output()
    {
        if (format || encoder)
            (void)MP3Utils::CloseOutputFile(&format, &encoder);
    }
    Ve::Status Close() { return MP3Utils::CloseOutputFile(&format, &encoder); }
};

// "sample_rates=R:sample_fmts=F:channel_layouts=0xL" of an encoder.
std::string EncoderTarget(const AVCodecContext* encoder)
{
    return Format("sample_rates=%d:sample_fmts=%s:channel_layouts=0x%llx", encoder->sample_rate,
                  av_get_sample_fmt_name(encoder->sample_fmt),
                  (unsigned long long)encoder->ch_layout.u.mask);
}

// Feeds every frame of an input's audio stream to `sink`, then the input's end (null).
// The decoder is drained at the end. A packet the decoder refuses, a read error and an
// input that ends well before its stated length are failures: their result would be
// cut short.
template <typename Sink> Ve::Status DecodeInput(Input& input, Sink&& sink)
{
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return Ve::Status::Error("Out of memory for the decoder's frames");
    int64_t decodedSamples = 0;
    auto drain = [&]() -> Ve::Status
    {
        for (;;)
        {
            const int ret = avcodec_receive_frame(input.decoder, frame.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return Ve::Status::Ok();
            if (ret < 0)
            {
                VE_LOG_ERROR("Error: Failed to receive frame from decoder");
                return Ve::Status::Ok();
            }
            decodedSamples += frame->nb_samples;
            frame->pts = frame->best_effort_timestamp;
            Ve::Status status = sink(frame.get());
            av_frame_unref(frame.get());
            if (!status)
                return status;
        }
    };
    int ret = 0;
    while ((ret = av_read_frame(input.format, packet.get())) >= 0)
    {
        if (packet->stream_index != input.stream)
        {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->flags & AV_PKT_FLAG_CORRUPT)
        {
            av_packet_unref(packet.get());
            return Ve::Status::Error("The audio file is damaged or cut short");
        }
        const int sent = avcodec_send_packet(input.decoder, packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR_INVALIDDATA)
            return Ve::Status::Error("Error: Failed to send packet to decoder: " +
                                     AvErrorText(sent));
        if (Ve::Status status = drain(); !status)
            return status;
    }
    if (ret != AVERROR_EOF)
        return Ve::Status::Error("Error reading the audio file: " + AvErrorText(ret));
    avcodec_send_packet(input.decoder, nullptr);
    if (Ve::Status status = drain(); !status)
        return status;
    // A length guessed from the bit rate (MP3 without its header of frames) is no
    // measure of what is missing.
    const double stated = input.format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE
                              ? 0.0
                              : input.StatedSeconds();
    const double decoded = double(decodedSamples) / input.decoder->sample_rate;
    if (stated > 0.5 && decoded < stated * 0.9 - 0.1)
        return Ve::Status::Error(
            Format("The audio file ends after %.2f s of its stated %.2f s", decoded, stated));
    if (decodedSamples == 0)
        return Ve::Status::Error("The audio file holds no sound");
    return sink(nullptr);
}

// Pulls every frame the sink has ready (all: the input has ended) into the encoder.
Ve::Status DrainSink(AVFilterContext* sink, AVFormatContext* format, AVCodecContext* encoder,
                     int streamIndex, int64_t* written)
{
    FramePtr filtered(av_frame_alloc());
    if (!filtered)
        return Ve::Status::Error("Out of memory for the filter's frames");
    const AVRational sinkBase = av_buffersink_get_time_base(sink);
    for (;;)
    {
        const int ret = av_buffersink_get_frame(sink, filtered.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return Ve::Status::Ok();
        if (ret < 0)
            return Ve::Status::Error("Error filtering the audio: " + AvErrorText(ret));
        if (filtered->pts != AV_NOPTS_VALUE)
            filtered->pts = av_rescale_q(filtered->pts, sinkBase, encoder->time_base);
        if (written)
            *written += filtered->nb_samples;
        Ve::Status status =
            MP3Utils::EncodeWriteFrame(format, encoder, filtered.get(), streamIndex);
        av_frame_unref(filtered.get());
        if (!status)
        {
            VE_LOG_ERROR("Error writing frame to output file");
            return status;
        }
    }
}

Ve::Status PushFrame(AVFilterContext* source, AVFrame* frame)
{
    const int ret = av_buffersrc_add_frame(source, frame);
    if (ret < 0)
    {
        if (frame)
            av_frame_unref(frame);
        return Ve::Status::Error("Error submitting the frame to the filtergraph: " +
                                 AvErrorText(ret));
    }
    return Ve::Status::Ok();
}

// The frame size the sink delivers to an encoder.
void SetSinkFrameSize(AVFilterContext* sink, const AVCodecContext* encoder)
{
    if (encoder->frame_size > 0)
        av_buffersink_set_frame_size(sink, unsigned(encoder->frame_size));
}

Ve::Status FilterFile(const std::string& inputPath, const char* description,
                      const std::string& outputPath, bool likeInput, int64_t* written)
{
    Input input;
    if (Ve::Status status = input.Open(inputPath); !status)
        return status;
    Output output;
    Ve::Status opened =
        likeInput
            ? MP3Utils::OpenOutputFileLikeInputFile(outputPath.c_str(), &output.format,
                                                    &output.encoder, input.format, input.decoder)
            : MP3Utils::OpenOutputFile(outputPath.c_str(), &output.format, &output.encoder);
    if (!opened)
        return opened;
    const std::string full = std::string(description) + ",aformat=" + EncoderTarget(output.encoder);
    AVFilterGraph* rawGraph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    Ve::Status built =
        MP3Utils::CreateFilterGraph(&rawGraph, 1, &source, &input.decoder, &sink, full.c_str());
    GraphPtr graph(rawGraph);
    if (!built)
        return built;
    SetSinkFrameSize(sink, output.encoder);
    Ve::Status decoded =
        DecodeInput(input,
                    [&](AVFrame* frame) -> Ve::Status
                    {
                        if (Ve::Status pushed = PushFrame(source, frame); !pushed)
                            return pushed;
                        return DrainSink(sink, output.format, output.encoder, 0, written);
                    });
    if (!decoded)
        return decoded;
    return output.Close();
}

// What an output's open says of each step that fails: the fixed profile's texts and those
// of an output made like an input differ. `open` takes the encoder's name, `file` the path.
struct OutputTexts
{
    const char* context;
    const char* stream;
    const char* codec;
    const char* encoderContext;
    const char* open;
    const char* parameters;
    const char* file;
    const char* header;
};

constexpr OutputTexts kProfileTexts{"Could not create output context",
                                    "Could not alloc audio stream",
                                    "Audio codec not found",
                                    "Could not allocate codec context",
                                    "Could not open audio codec (%s)",
                                    "Could not copy codec parameters",
                                    "Cannot open file %s",
                                    "Error occurred while writing file header"};
constexpr OutputTexts kLikeInputTexts{
    "Could not create output context", "Failed allocating output stream",
    "Necessary encoder not found",     "Failed to allocate the encoder context",
    "Cannot open %s encoder",          "Failed to copy encoder parameters to output stream",
    "Could not open output file '%s'", "Error occurred when opening output file"};

// The text of a failed step, its "%s" filled in, followed by FFmpeg's reason.
std::string WithReason(const char* text, const std::string& value, int error)
{
    std::string filled = text;
    if (const size_t at = filled.find("%s"); at != std::string::npos)
        filled.replace(at, 2, value);
    return filled + ": " + AvErrorText(error);
}

// Opens a muxer for `path` with one audio stream whose encoder `findCodec` picks and
// `configure` sets up, opens the file and writes the header; on failure everything made
// is freed.
template <typename FindCodec, typename Configure>
Ve::Status OpenOutput(const char* path, AVFormatContext** format, AVCodecContext** encoder,
                      const OutputTexts& texts, FindCodec&& findCodec, Configure&& configure)
{
    *format = nullptr;
    *encoder = nullptr;
    AVFormatContext* fmt = nullptr;
    int ret = avformat_alloc_output_context2(&fmt, nullptr, nullptr, path);
    if (ret < 0 || !fmt)
        return Ve::Status::Error(Format("%s for %s", texts.context, path));
    AVCodecContext* context = nullptr;
    auto fail = [&](const std::string& reason)
    {
        avcodec_free_context(&context);
        if (fmt->pb && !(fmt->oformat->flags & AVFMT_NOFILE))
            avio_closep(&fmt->pb);
        avformat_free_context(fmt);
        return Ve::Status::Error(reason);
    };
    AVStream* stream = avformat_new_stream(fmt, nullptr);
    if (!stream)
        return fail(texts.stream);
    stream->id = int(fmt->nb_streams) - 1;
    const AVCodec* codec = findCodec(fmt);
    if (!codec)
        return fail(texts.codec);
    context = avcodec_alloc_context3(codec);
    if (!context)
        return fail(texts.encoderContext);
    if (Ve::Status configured = configure(context, codec); !configured)
        return fail(configured.Reason());
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((ret = avcodec_open2(context, codec, nullptr)) < 0)
        return fail(WithReason(texts.open, codec->name, ret));
    if (avcodec_parameters_from_context(stream->codecpar, context) < 0)
        return fail(texts.parameters);
    if (context->frame_size == 0)
        context->frame_size = MP3Utils::kDefaultFrameSize;
    stream->time_base = context->time_base;
    if (!(fmt->oformat->flags & AVFMT_NOFILE))
    {
        if ((ret = avio_open(&fmt->pb, path, AVIO_FLAG_WRITE)) < 0)
            return fail(WithReason(texts.file, path, ret));
    }
    fmt->strict_std_compliance = -1;
    if ((ret = avformat_write_header(fmt, nullptr)) < 0)
        return fail(WithReason(texts.header, "", ret));
    *format = fmt;
    *encoder = context;
    return Ve::Status::Ok();
}

// The graph of CreateFilterGraph, with `body` (which reads the sources' outputs in0, in1,
// ...) between the sources and the sink.
Ve::Status BuildFilterGraph(AVFilterGraph** graph, int inputs, AVFilterContext** sources,
                            AVCodecContext** decoders, AVFilterContext** sink,
                            const std::string& body);

void LogFailure(const Ve::Status& status)
{
    VE_LOG_ERROR("%s", status.Reason().c_str());
}
} // namespace Mp3UtilsLocal

using namespace Mp3UtilsLocal;

int MP3Utils::GetAudioStreamIndex(const AVFormatContext* format)
{
    if (!format)
        return -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return int(i);
    return -1;
}

Ve::Status MP3Utils::OpenInputFile(const char* path, AVFormatContext** format,
                                   AVCodecContext** decoder)
{
    *format = nullptr;
    *decoder = nullptr;
    AVFormatContext* fmt = nullptr;
    int ret = avformat_open_input(&fmt, path, nullptr, nullptr);
    if (ret < 0)
        return Ve::Status::Error(
            Format("Could not open file %s: %s", path, AvErrorText(ret).c_str()));
    auto fail = [&](const std::string& reason, AVCodecContext* context = nullptr)
    {
        avcodec_free_context(&context);
        avformat_close_input(&fmt);
        return Ve::Status::Error(reason);
    };
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return fail("Could not find stream information");
    const int index = GetAudioStreamIndex(fmt);
    const AVCodec* codec =
        index >= 0 ? avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id) : nullptr;
    if (!codec)
        return fail("Could not find audio stream");
    AVStream* stream = fmt->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    if (par->sample_rate < kMinInputRate || par->sample_rate > kMaxInputRate)
        return fail(
            Format("The audio stream's sample rate of %d Hz is not supported", par->sample_rate));
    if (par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > kMaxInputChannels)
        return fail(
            Format("The audio stream's %d channels are not supported", par->ch_layout.nb_channels));
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return fail("Could not allocate codec context");
    if (avcodec_parameters_to_context(context, par) < 0)
        return fail("Can't copy codecpar values to input codec context", context);
    context->pkt_timebase = stream->time_base;
    if ((ret = avcodec_open2(context, codec, nullptr)) < 0)
        return fail("Error: Could not open codec: " + AvErrorText(ret), context);
    if (context->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    {
        const int channels = context->ch_layout.nb_channels;
        av_channel_layout_uninit(&context->ch_layout);
        av_channel_layout_default(&context->ch_layout, channels);
        av_channel_layout_uninit(&stream->codecpar->ch_layout);
        av_channel_layout_copy(&stream->codecpar->ch_layout, &context->ch_layout);
    }
    if (context->sample_rate < kMinInputRate || context->ch_layout.nb_channels < 1 ||
        context->ch_layout.nb_channels > kMaxInputChannels)
        return fail("The audio decoder reports a format that is not supported", context);
    Print(LogLevel::Info, "Opened %s: %s, %d Hz, %d channels\n", path, codec->name,
          context->sample_rate, context->ch_layout.nb_channels);
    *format = fmt;
    *decoder = context;
    return Ve::Status::Ok();
}

Ve::Status MP3Utils::OpenOutputFile(const char* path, AVFormatContext** format,
                                    AVCodecContext** encoder)
{
    return OpenOutput(
        path, format, encoder, kProfileTexts,
        [](const AVFormatContext* fmt) { return avcodec_find_encoder(fmt->oformat->audio_codec); },
        [](AVCodecContext* context, const AVCodec*)
        {
            context->sample_fmt = AV_SAMPLE_FMT_S16;
            context->bit_rate = kBitRate;
            context->sample_rate = kSampleRate;
            av_channel_layout_uninit(&context->ch_layout);
            context->ch_layout = AV_CHANNEL_LAYOUT_MONO;
            context->time_base = AVRational{1, kSampleRate};
            return Ve::Status::Ok();
        });
}

Ve::Status MP3Utils::OpenOutputFileLikeInputFile(const char* path, AVFormatContext** format,
                                                 AVCodecContext** encoder,
                                                 AVFormatContext* /*inputFormat*/,
                                                 AVCodecContext* inputDecoder)
{
    *format = nullptr;
    *encoder = nullptr;
    if (!inputDecoder)
        return Ve::Status::Error("No input to copy the output's format from");
    return OpenOutput(
        path, format, encoder, kLikeInputTexts,
        [&](const AVFormatContext*) { return avcodec_find_encoder(inputDecoder->codec_id); },
        [&](AVCodecContext* context, const AVCodec* codec)
        {
            context->sample_rate = inputDecoder->sample_rate;
            context->sample_fmt =
                codec->sample_fmts ? codec->sample_fmts[0] : inputDecoder->sample_fmt;
            for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == inputDecoder->sample_fmt)
                    context->sample_fmt = *f;
            if (av_channel_layout_copy(&context->ch_layout, &inputDecoder->ch_layout) < 0)
                return Ve::Status::Error("Failed to copy the channel layout");
            context->time_base = AVRational{1, inputDecoder->sample_rate};
            context->bit_rate = inputDecoder->bit_rate;
            return Ve::Status::Ok();
        });
}

Ve::Status MP3Utils::CreateFilterGraph(AVFilterGraph** graph, int inputs, AVFilterContext** sources,
                                       AVCodecContext** decoders, AVFilterContext** sink,
                                       const char* description)
{
    std::string labels;
    for (int i = 0; i < inputs; ++i)
        labels += Format("[in%d]", i);
    return BuildFilterGraph(graph, inputs, sources, decoders, sink, labels + description);
}

Ve::Status Mp3UtilsLocal::BuildFilterGraph(AVFilterGraph** graph, int inputs,
                                           AVFilterContext** sources, AVCodecContext** decoders,
                                           AVFilterContext** sink, const std::string& body)
{
    *graph = nullptr;
    *sink = nullptr;
    for (int i = 0; i < inputs; ++i)
        sources[i] = nullptr;
    GraphPtr owned(avfilter_graph_alloc());
    if (!owned)
        return Ve::Status::Error("Unable to create filter graph.");
    std::string text;
    for (int i = 0; i < inputs; ++i)
    {
        const AVCodecContext* d = decoders[i];
        AVRational base = d->pkt_timebase;
        if (base.num <= 0 || base.den <= 0)
            base = AVRational{1, d->sample_rate};
        text += Format("abuffer=sample_rate=%d:sample_fmt=%s:channel_layout=0x%llx:time_base=%d/"
                       "%d[in%d],",
                       d->sample_rate, av_get_sample_fmt_name(d->sample_fmt),
                       (unsigned long long)d->ch_layout.u.mask, base.num, base.den, i);
    }
    text += body;
    text += ",abuffersink";
    AVFilterInOut* open_inputs = nullptr;
    AVFilterInOut* open_outputs = nullptr;
    int ret = avfilter_graph_parse2(owned.get(), text.c_str(), &open_inputs, &open_outputs);
    const bool dangling = open_inputs || open_outputs;
    avfilter_inout_free(&open_inputs);
    avfilter_inout_free(&open_outputs);
    if (ret < 0)
        return Ve::Status::Error("Could not parse the filter description: " + AvErrorText(ret));
    if (dangling)
        return Ve::Status::Error("The filter description leaves inputs or outputs unconnected");
    if ((ret = avfilter_graph_config(owned.get(), nullptr)) < 0)
        return Ve::Status::Error("Error configuring the filter graph: " + AvErrorText(ret));
    AVFilterGraph* g = owned.get();
    int found = 0;
    for (unsigned i = 0; i < g->nb_filters; ++i)
    {
        const char* name = g->filters[i]->filter->name;
        if (std::string(name) == "abuffer" && found < inputs)
            sources[found++] = g->filters[i];
    }
    for (unsigned i = g->nb_filters; i-- > 0;)
        if (std::string(g->filters[i]->filter->name) == "abuffersink")
        {
            *sink = g->filters[i];
            break;
        }
    if (found != inputs || !*sink)
    {
        for (int i = 0; i < inputs; ++i)
            sources[i] = nullptr;
        *sink = nullptr;
        return Ve::Status::Error("The filter graph lacks its sources or its sink");
    }
    *graph = owned.release();
    return Ve::Status::Ok();
}

Ve::Status MP3Utils::EncodeWriteFrame(AVFormatContext* format, AVCodecContext* encoder,
                                      AVFrame* frame, int streamIndex)
{
    if (!format || !encoder || streamIndex < 0 || unsigned(streamIndex) >= format->nb_streams)
        return Ve::Status::Error("Error encoding audio frame: no open output");
    int ret = avcodec_send_frame(encoder, frame);
    if (ret < 0 && ret != AVERROR_EOF)
        return Ve::Status::Error("Error encoding audio frame: " + AvErrorText(ret));
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return Ve::Status::Error("Out of memory for a packet");
    for (;;)
    {
        ret = avcodec_receive_packet(encoder, packet.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return Ve::Status::Ok();
        if (ret < 0)
            return Ve::Status::Error("Error receiving audio packet: " + AvErrorText(ret));
        packet->stream_index = streamIndex;
        av_packet_rescale_ts(packet.get(), encoder->time_base,
                             format->streams[streamIndex]->time_base);
        ret = av_interleaved_write_frame(format, packet.get());
        if (ret < 0)
            return Ve::Status::Error("Error writing audio frame: " + AvErrorText(ret));
    }
}

Ve::Status MP3Utils::FilterEncodeWriteFrame(AVFilterContext* source, AVFilterContext* sink,
                                            AVFormatContext* format, AVCodecContext* encoder,
                                            AVFrame* frame, int streamIndex)
{
    if (Ve::Status pushed = PushFrame(source, frame); !pushed)
    {
        VE_LOG_ERROR("Error submitting the frame to the filtergraph:");
        return pushed;
    }
    return DrainSink(sink, format, encoder, streamIndex, nullptr);
}

void MP3Utils::CloseInputFile(AVFormatContext** format, AVCodecContext** decoder)
{
    if (decoder)
        avcodec_free_context(decoder);
    if (format && *format)
        avformat_close_input(format);
}

Ve::Status MP3Utils::CloseOutputFile(AVFormatContext** format, AVCodecContext** encoder)
{
    Ve::Status status;
    AVFormatContext* fmt = format ? *format : nullptr;
    AVCodecContext* enc = encoder ? *encoder : nullptr;
    if (fmt && enc && avcodec_is_open(enc))
    {
        const int stream = GetAudioStreamIndex(fmt);
        if (enc->codec->capabilities & AV_CODEC_CAP_DELAY)
            status = EncodeWriteFrame(fmt, enc, nullptr, stream);
        if (status)
        {
            const int ret = av_write_trailer(fmt);
            if (ret < 0)
                status = Ve::Status::Error("Error writing the file's trailer: " + AvErrorText(ret));
        }
    }
    else if (fmt || enc)
        status = Ve::Status::Error("The output was not open");
    if (fmt)
    {
        if (fmt->pb && !(fmt->oformat->flags & AVFMT_NOFILE))
        {
            if (avio_closep(&fmt->pb) < 0 && status)
                status = Ve::Status::Error("Error closing the output file");
        }
        avformat_free_context(fmt);
        *format = nullptr;
    }
    if (encoder)
        avcodec_free_context(encoder);
    return status;
}

bool MP3Utils::FilterAudio(const std::string& input, const char* description,
                           const std::string& output)
{
    if (!description)
    {
        VE_LOG_ERROR("No filter description for %s", input.c_str());
        return false;
    }
    const bool inPlace = output.empty();
    const std::string target = inPlace ? input : output;
    AudioFileDetail::Replacement replacement(target);
    if (!replacement)
    {
        LogFailure(replacement.GetStatus());
        return false;
    }
    int64_t written = 0;
    Ve::Status status =
        FilterFile(input, description, replacement.GetTempPath(), inPlace, &written);
    if (status && written == 0)
        status = Ve::Status::Error("The filter left no sound to write");
    if (status)
        status = replacement.Commit();
    if (!status)
    {
        LogFailure(status);
        return false;
    }
    return true;
}

std::string MP3Utils::TrimDescription(float start, float end)
{
    const double fade = double(end) - 0.5;
    return "atrim=start=" + Fixed2(start) + ":end=" + Fixed2(end) +
           ",afade=t=out:st=" + Fixed2(fade) + ":d=" + Fixed2(0.5);
}

std::string MP3Utils::TrimAndDelayDescription(float start, float end, float delay)
{
    return "aformat=channel_layouts=mono," + TrimDescription(start, end) +
           ",adelay=" + Fixed2(delay);
}

std::string MP3Utils::CombineDescription(float firstWeight, float secondWeight)
{
    // The weights are separated by '|': within a graph description a quoted, blank
    // separated list reaches the mixer as one weight, and the first input goes silent.
    // Without normalize=0 the mixer divides by the sum of the weights of the inputs still
    // playing, so a track would be quieter than its weight and grow louder once the other
    // ends.
    return "amix=inputs=2:duration=first:normalize=0:weights=" + Fixed2(firstWeight) + "|" +
           Fixed2(secondWeight);
}

bool MP3Utils::TrimAudioFile(const std::string& input, float start, float end,
                             const std::string& output)
{
    return FilterAudio(input, TrimDescription(start, end).c_str(), output);
}

bool MP3Utils::TrimAndDelayAudioFile(const std::string& input, float start, float end, float delay,
                                     const std::string& output)
{
    return FilterAudio(input, TrimAndDelayDescription(start, end, delay).c_str(), output);
}

bool MP3Utils::CombineAudioFiles(const std::string& first, const std::string& second,
                                 const std::string& output, float firstWeight, float secondWeight)
{
    Input inputs[2];
    if (Ve::Status status = inputs[0].Open(first); !status)
    {
        VE_LOG_ERROR("Failed to open audio file: %s", status.Reason().c_str());
        return false;
    }
    if (Ve::Status status = inputs[1].Open(second); !status)
    {
        VE_LOG_ERROR("Failed to open original audio file: %s", status.Reason().c_str());
        return false;
    }
    AudioFileDetail::Replacement replacement(output);
    if (!replacement)
    {
        LogFailure(replacement.GetStatus());
        return false;
    }
    Output out;
    if (Ve::Status status =
            OpenOutputFile(replacement.GetTempPath().c_str(), &out.format, &out.encoder);
        !status)
    {
        VE_LOG_ERROR("Failed to open output file: %s", status.Reason().c_str());
        return false;
    }
    const std::string target = EncoderTarget(out.encoder);
    // Each track is brought to the output's channels before the mix: left to itself the
    // mixer takes the channels of the first track, and a mono second track under a stereo
    // first would be spread over two channels at -3 dB each and never get them back.
    const std::string body = "[in0]aformat=" + target + "[mix0];[in1]aformat=" + target +
                             "[mix1];[mix0][mix1]" + CombineDescription(firstWeight, secondWeight) +
                             ",aformat=" + target;
    AVFilterGraph* rawGraph = nullptr;
    AVFilterContext* sources[2] = {};
    AVFilterContext* sink = nullptr;
    AVCodecContext* decoders[2] = {inputs[0].decoder, inputs[1].decoder};
    Ve::Status built = BuildFilterGraph(&rawGraph, 2, sources, decoders, &sink, body);
    GraphPtr graph(rawGraph);
    if (!built)
    {
        VE_LOG_ERROR("Failed to open create graph: %s", built.Reason().c_str());
        return false;
    }
    SetSinkFrameSize(sink, out.encoder);
    int64_t written = 0;
    // Each input's end is held back until both have been fed, then given in order of
    // length, so the mixer sees the whole of both.
    for (int i = 0; i < 2; ++i)
    {
        Ve::Status status =
            DecodeInput(inputs[i],
                        [&](AVFrame* frame) -> Ve::Status
                        {
                            if (!frame)
                                return Ve::Status::Ok();
                            if (Ve::Status pushed = PushFrame(sources[i], frame); !pushed)
                                return pushed;
                            return DrainSink(sink, out.format, out.encoder, 0, &written);
                        });
        if (!status)
        {
            LogFailure(status);
            return false;
        }
    }
    const bool firstEndsFirst = inputs[0].StatedSeconds() <= inputs[1].StatedSeconds();
    for (int k = 0; k < 2; ++k)
    {
        const int i = firstEndsFirst ? k : 1 - k;
        Ve::Status status = PushFrame(sources[i], nullptr);
        if (status)
            status = DrainSink(sink, out.format, out.encoder, 0, &written);
        if (!status)
        {
            LogFailure(status);
            return false;
        }
    }
    Ve::Status status = written > 0 ? out.Close() : Ve::Status::Error("The mix holds no sound");
    if (status)
        status = replacement.Commit();
    if (!status)
    {
        LogFailure(status);
        return false;
    }
    return true;
}

std::pair<float, std::vector<uint16_t>> MP3Utils::GetAudioMagnitudes(const std::string& path)
{
    std::pair<float, std::vector<uint16_t>> result{0.0f, {}};
    Input input;
    if (Ve::Status status = input.Open(path); !status)
    {
        LogFailure(status);
        return result;
    }
    AVFilterGraph* rawGraph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    Ve::Status built =
        CreateFilterGraph(&rawGraph, 1, &source, &input.decoder, &sink,
                          "aformat=sample_rates=12000:sample_fmts=s16:channel_layouts=0x4");
    GraphPtr graph(rawGraph);
    if (!built)
    {
        VE_LOG_ERROR("Failed to open create graph: %s", built.Reason().c_str());
        return result;
    }
    FramePtr filtered(av_frame_alloc());
    if (!filtered)
        return result;
    const AVRational sinkBase = av_buffersink_get_time_base(sink);
    int64_t sum = 0;
    int count = 0;
    auto collect = [&]() -> Ve::Status
    {
        while (av_buffersink_get_frame(sink, filtered.get()) >= 0)
        {
            const int16_t* samples = reinterpret_cast<const int16_t*>(filtered->data[0]);
            for (int i = 0; i < filtered->nb_samples; ++i)
            {
                sum += std::abs(int(samples[i]));
                if (++count == kMagnitudeGroup)
                {
                    result.second.push_back(uint16_t(sum / kMagnitudeGroup));
                    sum = 0;
                    count = 0;
                }
            }
            if (filtered->pts != AV_NOPTS_VALUE)
                result.first = float(double(filtered->pts) * av_q2d(sinkBase));
            av_frame_unref(filtered.get());
        }
        return Ve::Status::Ok();
    };
    Ve::Status status = DecodeInput(input,
                                    [&](AVFrame* frame) -> Ve::Status
                                    {
                                        if (Ve::Status pushed = PushFrame(source, frame); !pushed)
                                            return pushed;
                                        return collect();
                                    });
    // A file that cannot be read to its end is drawn as far as it was read: the time
    // says how far that is.
    if (!status)
        LogFailure(status);
    return result;
}

Qe::FileHandle MP3Utils::ConvertMemoryFileToMP3(Qe::FileHandle file)
{
    if (!file.Valid())
        return file;
    AudioFileDetail::TempFile input(".audio");
    AudioFileDetail::TempFile output(".mp3");
    if (!input || !output)
    {
        LogFailure(!input ? input.GetStatus() : output.GetStatus());
        return file;
    }
    const size_t size = file.GetSize();
    std::string bytes(size, '\0');
    file.Seek(0);
    size_t got = 0;
    if (size > 0 && !file.Read(bytes.data(), size, &got))
        return file;
    if (Ve::Status status = input.Write(bytes.data(), got); !status)
    {
        LogFailure(status);
        return file;
    }
    {
        Input probe;
        if (Ve::Status status = probe.Open(input.GetPath()); !status)
        {
            LogFailure(status);
            return file;
        }
        if (probe.format->streams[probe.stream]->codecpar->codec_id == AV_CODEC_ID_MP3)
            return file;
    }
    if (!FilterAudio(input.GetPath(), "anull", output.GetPath()))
        return file;
    Ve::Result<std::string> converted = output.ReadAll();
    if (!converted || converted->empty())
        return file;
    auto memory = std::make_unique<MemoryFileAppenable>(converted->size());
    std::memcpy(memory->GetPointer(), converted->data(), converted->size());
    return Qe::FileHandle(std::move(memory), std::filesystem::path());
}
