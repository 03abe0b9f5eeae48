#pragma once
#include "audio/AudioFrame.h"
#include "common/Result.h"
#include "common/VeApi.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class AudioSource;
struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFormatContext;

// What the player hands the application: CaptureManager::PushAudioBuffer, the sound of
// a video being captured.
class AudioPlayerServices
{
public:
    virtual void PushCaptureAudioBuffer(const int16_t* samples, int bytes) = 0;

protected:
    ~AudioPlayerServices() = default;
};

// Plays one audio file through an AudioSource at a chosen tempo (the pitch kept), with
// pausing, seeking and a gain. A thread of its own decodes about two seconds ahead of
// what has been released into a queue of frames; the frame update releases each frame to
// OpenAL (and to the capture of a video) when its time has come, keeping it while the
// source has no free buffer. Media time (`GetPosition`) advances by the frame time times
// the tempo. The owner calls every member on one thread (the frame thread).
class VE_API AudioPlayer
{
public:
    // Output seconds decoded ahead of the last frame released.
    static constexpr double kLookAheadSeconds = 2.0;
    // Frames go to OpenAL this far ahead of their time, so that the source does not run
    // dry between two frame updates.
    static constexpr double kReleaseLeadSeconds = 0.15;

    // `services` may be null: then no sound goes to a capture.
    explicit AudioPlayer(AudioPlayerServices* services = nullptr);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Closes what is open and opens `path`, paused at 0. False (logged) when the file
    // cannot be played; the player is then closed.
    bool Open(const char* path);
    void Close();
    void Play();
    void Pause();
    bool IsOpen() const { return m_open; }
    bool IsPlaying() const { return m_playing; }
    // Continues from `seconds` of media time (past the end: silence). False when closed.
    bool Seek(double seconds);
    // The speed factor (0.5 to 100); the same value again changes nothing.
    void SetTempo(float factor);
    float GetTempo() const;
    void SetGain(float gain);
    // A new source in the current OpenAL context (after the context changed).
    void ResetSource();
    // Releases the frames that have come due; once per frame on the frame thread.
    void Update(double elapsedSeconds);

    double GetPosition() const;
    // The decoded frames waiting, and their output seconds.
    size_t GetQueuedFrameCount() const;
    double GetQueuedSeconds() const;

private:
    void DecodeThreadMain();
    // Decodes until the look-ahead is full or the file ends; false when nothing is open.
    bool DecodeAvailable();
    Ve::Status BuildFilter(double start);
    void FreeFilter();
    // Moves the input to `seconds` and starts a new stretch of output there.
    bool Restart(double seconds);
    Ve::Status PullFiltered();
    void ClearQueue();

    AudioPlayerServices* m_services;
    std::deque<AudioFrame> m_frames;
    double m_queuedSeconds = 0.0;
    double m_position = 0.0;
    double m_tempo = 1.0;
    // The media time where the current stretch of output began, the output seconds
    // released since then, and the sink's first time stamp of that stretch.
    double m_stretchStart = 0.0;
    int64_t m_stretchFirstPts = INT64_MIN;
    double m_sinkTimeBase = 0.0;
    int m_outputRate = 0;
    int m_outputChannels = 0;
    float m_gain = 1.0f;

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    int m_audioStream = -1;
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_bufferSource = nullptr;
    AVFilterContext* m_bufferSink = nullptr;
    bool m_endOfInput = false;

    std::atomic<bool> m_open{false};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_running{true};
    std::unique_ptr<AudioSource> m_source;
    // Guards the FFmpeg objects, the filter and the open state; the decode thread only
    // tries it. The frame lock (always taken inside the file lock when both are held)
    // guards the queue, the position and the tempo.
    mutable std::mutex m_fileMutex;
    mutable std::mutex m_frameMutex;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_wakeRequested = false;
    std::thread m_decodeThread;
};
