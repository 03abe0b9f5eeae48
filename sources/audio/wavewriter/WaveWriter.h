#pragma once
#include "audio/AudioScene.h"
#include "common/VeApi.h"
#include "qeframework/qefilesystem/Location.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <string>
#include <vector>

struct PresentationFile;

// Collects microphone blocks in memory and writes them as a RIFF/WAVE file of 16-bit
// mono PCM at 12000 Hz: the input of the speech-to-text step. While its state is 1 the
// audio scene appends every capture block; the voice tools start and stop it and set the
// file ("whisperInput/voiceCommand" under ProgramData, the ".wav" added here).
class VE_API WaveWriter
{
public:
    static constexpr int kHeaderBytes = 44;
    static constexpr int kBlockBytes = AudioScene::AudioBuffer::kBytes;

    WaveWriter();
    virtual ~WaveWriter() = default;

    // Drops every collected block.
    void Clear();
    // Appends one block: the bytes (at most one block's samples; more are cut) are copied
    // to the front of a new zeroed block.
    void Append(const void* bytes, int byteCount);
    void Start() { m_state = 1; }
    void Stop() { m_state = 0; }
    // 0 idle, 1 collecting (the scene appends only then).
    int GetState() const { return m_state; }
    // The path with its extension replaced by ".wav" (added when it has none), and its
    // root.
    void SetPath(const std::wstring& path, Qe::Location::Type root);
    const std::wstring& GetPath() const { return m_path; }
    Qe::Location::Type GetRoot() const { return m_root; }
    // Writes the header and every collected block's samples; the collection stays.
    // False, with a warning, when nothing is collected or the file cannot be opened.
    bool Write();

    // The narrator's own voice (slot 0) of a recording, for speech to text: the
    // collection is cleared, filled with the voice frames the session's state processors
    // find in each recorded stream (StateSync::CollectRecordedAudio) and written to `path`
    // under `root`. What of the recording cannot be read is left out with a warning.
    bool ExtractRecordedAudio(const std::vector<Qe::FileHandle>& recording,
                              const std::wstring& path, Qe::Location::Type root);

    // The narrator's voice of every narration of the presentation, in order, as
    // "whisperInput/<name>.wav" under ProgramData (name: the title when empty, made a plain
    // file name): the input of a presentation's subtitles. False when nothing could be written.
    bool WritePresentationAudio(PresentationFile presentation, const std::string& name = {});

    const std::vector<AudioScene::AudioBuffer>& GetBlocks() const { return m_blocks; }

private:
    std::vector<AudioScene::AudioBuffer> m_blocks;
    std::wstring m_path;
    Qe::Location::Type m_root = Qe::Location::Type(0);
    int m_state = 0;
};

// Points the writer at path under root, replays every narration recording of the
// presentation in order (the narrator's voice frames appended, every other message applied
// to a scratch world state) and writes the file.
VE_API bool ExportPresentationAudio(WaveWriter& writer, const PresentationFile& presentation,
                                    const std::wstring& path, Qe::Location::Type root);
