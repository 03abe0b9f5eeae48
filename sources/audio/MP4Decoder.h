#pragma once
#include "audio/AudioFrame.h"
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"

#include <glm/vec2.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class AudioSource;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct SwrContext;
struct SwsContext;

// What the video decoder reads of the application and hands to it (Core implements it
// over its narration player, room and menus).
class MP4DecoderServices
{
public:
    // NarrationPlayer::GetState: 0 idle, 1 recording, 2 playing, 3 paused, 4 saving.
    virtual int GetNarrationState() const = 0;
    // RoomManager::DisplayRaster: the picture on the room's TV.
    virtual void DisplayRaster(const Raster& picture) = 0;
    // A message to the user for some seconds (a failed open).
    virtual void ShowPrompt(const std::string& text, float seconds) = 0;

protected:
    ~MP4DecoderServices() = default;
};

// Plays a movie (an MP4 or an animated GIF; no other container is opened, and only local
// files) on the room's TV: a thread of its own decodes pictures and sound, and the frame
// update shows the picture that is due and queues the due sound on an OpenAL source (when
// an OpenAL context is current at the open). Pictures are RGBA, rows bottom-up, always 4:3:
// a wider picture is centred vertically and a narrower one horizontally on black. Sound of
// more than two channels is mixed to stereo. The picture queue holds at most 1.5 s of
// pictures and never more than 64 MB.
//
// At the end an MP4 returns to its first picture and stops; a GIF starts again. While a
// narration records or plays, an open video advances whatever Play said; a paused narration
// freezes it.
//
// All members belong to the frame thread; the decode thread shares the FFmpeg objects under
// the file lock and the queues under the queue lock, and the frame update never waits for
// either.
//
//   MP4Decoder decoder(&services);
//   if (decoder.Open("supplemental/_supplementalVideo.mp4"))
//       decoder.Play();
//   decoder.Update(dt); // every frame
class VE_API MP4Decoder
{
public:
    // A decoded picture with its time and duration in the video stream's units.
    struct VideoFrame
    {
        Raster picture;
        int64_t time = 0;
        int64_t duration = 0;
    };
    static constexpr size_t k_maxQueuedBytes = size_t(64) << 20;
    // A thumbnail's longer side at most: a still picture for a list never needs more, and
    // a huge movie's picture at its own size would cost gigabytes.
    static constexpr int k_maxThumbnailSide = 2048;

    explicit MP4Decoder(MP4DecoderServices* services);
    ~MP4Decoder();
    MP4Decoder(const MP4Decoder&) = delete;
    MP4Decoder& operator=(const MP4Decoder&) = delete;

    // False, with the reason printed and prompted, when the file is not a movie that can
    // be played; the decoder is then closed.
    bool Open(const char* path);
    void Close();
    // False when no file is open.
    bool Play();
    // Freezes the clock; always false.
    bool Stop();
    bool IsOpen() const { return m_open; }
    bool GetIsPlaying() const { return m_playing; }
    // Advances the clock by dt seconds when playing and shows what is due.
    void Update(double dt);
    // The first picture of a movie at its own size, scaled down to fit k_maxThumbnailSide
    // when larger; empty when it cannot be read, with the reason printed.
    static Raster GetThumbnail(const char* path);
    // The size of the thumbnail of a picture of width x height.
    static glm::ivec2 ThumbnailSize(int width, int height);

    // The output picture's size and the picture's place in it; the queue bound; the clock.
    int GetOutputWidth() const { return m_outputWidth; }
    int GetOutputHeight() const { return m_outputHeight; }
    int GetMaxQueuedPictures() const { return m_maxQueuedPictures; }
    double GetClock() const { return m_clock; }

private:
    void DecodeThreadMain();
    void ReceiveVideo();
    void ReceiveAudio();
    void DrainDecoders();
    void DecodeStep();
    void QueueAudioFrame(AVFrame* frame);
    bool PickFrame(double clock, Raster& picture);
    void ReleaseLocked();
    bool Fail(const std::string& text);

    MP4DecoderServices* m_services;
    std::deque<VideoFrame> m_videoQueue;
    std::deque<AudioFrame> m_audioQueue;
    int m_outputWidth = 0;
    int m_outputHeight = 0;
    int m_verticalOffset = 0;
    int m_horizontalOffset = 0;
    int m_maxQueuedPictures = 0;
    std::atomic<double> m_clock{0.0};

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_audioContext = nullptr;
    AVCodecContext* m_videoContext = nullptr;
    SwsContext* m_scaler = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_resampler = nullptr;
    int m_audioStream = -1;
    int m_videoStream = -1;
    int m_audioChannels = 0;
    int m_audioRate = 0;
    double m_audioTimeBase = 0.0;
    double m_videoTimeBase = 0.0;
    bool m_isGif = false;

    std::atomic<bool> m_open{false};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_lastFrameShown{false};
    std::atomic<bool> m_endOfFile{false};
    std::atomic<int64_t> m_totalDuration{0};
    std::shared_ptr<AudioSource> m_source;
    std::mutex m_fileLock;
    std::mutex m_queueLock;
    std::thread m_thread;
};
