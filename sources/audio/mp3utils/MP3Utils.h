#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;

// Audio-file operations over FFmpeg's decoders, filter graphs, encoders and muxers: cut
// with a fade-out, cut and delay, mix two files, re-encode through a filter description,
// the loudness curve of a waveform, and audio held in memory turned into MP3. Every
// output given by path has one profile: the container's default audio codec (chosen by
// FFmpeg from the file name), 16-bit mono at 12000 Hz, 192 kbit/s. An output is written
// beside its final name and put in place only when the whole input went through, so a
// failure never leaves a half-written file under that name.
//
// The building blocks (opening, the filter graph, encoding, closing) are shared with the
// audio player and the recorder; each returns the reason of a failure and leaves every
// handle it was given cleared when it fails. The caller owns what an open returns and
// gives it back to the matching close.
class VE_API MP3Utils
{
public:
    static constexpr int kSampleRate = 12000;
    static constexpr int kBitRate = 192000;
    // The frame size used when the encoder has none of its own (PCM).
    static constexpr int kDefaultFrameSize = 1354;
    // Samples of one loudness value (25 ms at 12 kHz).
    static constexpr int kMagnitudeGroup = 300;

    // Opens a file, its first audio stream and a decoder for it.
    static Ve::Status OpenInputFile(const char* path, AVFormatContext** format,
                                    AVCodecContext** decoder);
    // Opens a file for writing with the fixed profile and writes its header.
    static Ve::Status OpenOutputFile(const char* path, AVFormatContext** format,
                                     AVCodecContext** encoder);
    // Opens a file for writing with the input decoder's codec and parameters.
    static Ve::Status OpenOutputFileLikeInputFile(const char* path, AVFormatContext** format,
                                                  AVCodecContext** encoder,
                                                  AVFormatContext* inputFormat,
                                                  AVCodecContext* inputDecoder);
    // A graph of `inputs` buffer sources (one per decoder, labelled in0, in1, ...), the
    // description and a buffer sink.
    static Ve::Status CreateFilterGraph(AVFilterGraph** graph, int inputs,
                                        AVFilterContext** sources, AVCodecContext** decoders,
                                        AVFilterContext** sink, const char* description);
    // Encodes one frame (null drains the encoder) and writes every packet that results.
    static Ve::Status EncodeWriteFrame(AVFormatContext* format, AVCodecContext* encoder,
                                       AVFrame* frame, int streamIndex);
    // Pushes one frame into the source (null: the input has ended) and encodes and
    // writes every frame the sink has ready; the frame's time is that of the source.
    static Ve::Status FilterEncodeWriteFrame(AVFilterContext* source, AVFilterContext* sink,
                                             AVFormatContext* format, AVCodecContext* encoder,
                                             AVFrame* frame, int streamIndex);
    // The first audio stream; -1 without one or without a context.
    static int GetAudioStreamIndex(const AVFormatContext* format);
    static void CloseInputFile(AVFormatContext** format, AVCodecContext** decoder);
    // Drains the encoder, writes the trailer and closes the file; the handles are freed
    // and cleared even when that fails.
    static Ve::Status CloseOutputFile(AVFormatContext** format, AVCodecContext** encoder);

    // Re-encodes `input` through the description into `output` (fixed profile), or, with
    // no output, into a file of the input's own codec that then replaces the input.
    static bool FilterAudio(const std::string& input, const char* description,
                            const std::string& output = "");
    // Keeps start to end (seconds) with the last half second faded out.
    static bool TrimAudioFile(const std::string& input, float start, float end,
                              const std::string& output = "");
    // As TrimAudioFile, in mono, after `delay` milliseconds of silence.
    static bool TrimAndDelayAudioFile(const std::string& input, float start, float end, float delay,
                                      const std::string& output = "");
    // Mixes two files, each reduced to the output's mono first, as the weighted sum of the
    // two (no normalisation); the result lasts as long as the first.
    static bool CombineAudioFiles(const std::string& first, const std::string& second,
                                  const std::string& output, float firstWeight = 1.0f,
                                  float secondWeight = 1.0f);
    // The mean absolute sample of every 25 ms (12 kHz mono), and the time reached in
    // seconds; (0, empty) when the file cannot be opened, what was read when it breaks off.
    static std::pair<float, std::vector<uint16_t>> GetAudioMagnitudes(const std::string& path);
    // The audio of an in-memory file as MP3 in memory: the same handle when it already is
    // MP3 or cannot be read as audio.
    static Qe::FileHandle ConvertMemoryFileToMP3(Qe::FileHandle file);

    // The filter descriptions of the operations above (before the output's format).
    static std::string TrimDescription(float start, float end);
    static std::string TrimAndDelayDescription(float start, float end, float delay);
    static std::string CombineDescription(float firstWeight, float secondWeight);
};
