#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
namespace AudioFileDetail
{
class Replacement;
}

// Encodes microphone audio (16-bit mono at 12000 Hz, as the audio scene captures it) into
// an MP3 or WAV file. It captures nothing itself: while its state is 1 the scene (or the
// narration player re-encoding old audio) hands it every block through WriteSamples.
// Voice notes go to a folder named by the date and time of the first one, in the user's
// music folder, each named by the date and time it began. A recording is written under a
// hidden name and takes its own when it stops; one that a crash cut takes its name when
// the next recorder is made, as far as it had reached the disk.
class VE_API AudioRecorder
{
public:
    static constexpr int kFormatWav = 1;

    // Recovers the recordings that a crash cut (RecoverInterruptedRecordings).
    AudioRecorder();
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Opens `path` with ".wav" (format 1) or ".mp3" (any other) added and enters state 1.
    // Refused while recording; a failure (logged) leaves the recorder idle with nothing
    // open and no file under that name.
    bool StartRecording(std::string path, int format);
    // Encodes and writes 16-bit mono samples; ignored unless recording. A write that
    // fails ends the recording and removes its file.
    void WriteSamples(const int16_t* samples, int byteCount);
    // Writes what is left and the trailer and closes the file; back to state 0. False
    // when the file could not be completed (it is then removed).
    bool StopRecording();
    // An MP3 voice note in the recordings folder, named by date and time (with "_2",
    // "_3", ... when a note of that second exists).
    bool StartVoiceRecording();
    // Gives the recordings whose writer ended before it stopped them, in the user's music
    // folder and its folders, the names they were to have (with "_recovered" when that is
    // taken), a WAV file the sizes of what it holds. The paths they now have.
    static std::vector<std::string> RecoverInterruptedRecordings();
    // The entries of the recordings folder (empty before the first voice note).
    std::vector<std::string> GetRecordings() const;
    // The two hands' menus' flags: the list of recordings changed since they last built it.
    std::pair<bool, bool> GetRecordingsChanged() const { return m_recordingsChanged; }
    void SetRecordingsChanged(std::pair<bool, bool> changed) { m_recordingsChanged = changed; }
    // 0 idle, 1 recording.
    int GetState() const { return m_state; }
    // The file being (or last) recorded, with its extension.
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetRecordingsFolder() const { return m_recordingsFolder; }
    // Samples encoded since StartRecording.
    int64_t GetSamplesWritten() const { return m_samplesWritten; }

private:
    Ve::Status Open(const std::string& fileName);
    Ve::Status EncodePending(bool all);
    void Abandon(const Ve::Status& reason);

    AVFormatContext* m_avFormatContext = nullptr;
    AVCodecContext* m_encoder = nullptr;
    AVFrame* m_audioFrame = nullptr;
    // The file being written, which takes its final name when the recording completes.
    std::unique_ptr<AudioFileDetail::Replacement> m_file;
    // Samples waiting for a whole encoder frame.
    std::vector<int16_t> m_pending;
    int64_t m_samplesWritten = 0;
    // Samples written when the file last received the muxer's buffer; once a second.
    int64_t m_samplesFlushed = 0;
    static constexpr int64_t kFlushSamples = 12000;
    int m_state = 0;
    std::string m_fileName;
    std::string m_recordingsFolder;
    std::pair<bool, bool> m_recordingsChanged{false, false};
};
