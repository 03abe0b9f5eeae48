#pragma once
#include "common/VeApi.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// Turns recorded speech into text through the embedded Python interpreter. A thread
// of the runner's own loads the model of the Python package `whisper` once ("base.en")
// and then transcribes one wave file at a time on request. Where that package is
// missing, pocketsphinx stands in: the request "voiceCommand" is held to the phrases of
// the voice-command grammar, every other request (the voice prompt, voice answers) and
// the whole-file route are heard by its general US-English model.
//
//   // the wave writer was pointed at "whisperInput/voiceCommand.wav" under the data
//   // folder and has collected the samples
//   std::string text = runner.Transcribe(L"voiceCommand", true); // blocks meanwhile
//
// Requests are answered one after the other, each with its own text. The empty text
// means nothing was understood: the runner is still loading (or not in torch mode),
// busy and the caller would not wait, the audio could not be written, the speech was
// quiet or steady noise (or, for a command, outside the commands), or the Python side
// failed (the reason is logged).
class VE_API WhisperRunner
{
public:
    struct Services
    {
        // Without torch mode nothing is loaded and every request answers the empty text.
        bool torchMode = false;
        // Writes the collected audio to the file of the request (the wave writer's
        // Write); false when there is nothing to write or it cannot be written.
        std::function<bool()> writeRecording;
        // A caller gives up waiting for its text after this long (the Python call may
        // hang); the runner stays busy until that call returns.
        std::chrono::milliseconds transcriptionLimit{60000};
    };

    explicit WhisperRunner(Services services);
    // Stops the runner's thread once the transcription under way, if any, has returned.
    ~WhisperRunner();
    WhisperRunner(const WhisperRunner&) = delete;
    WhisperRunner& operator=(const WhisperRunner&) = delete;

    // The text of "whisperInput/<name>.wav" under the data folder, after the wave
    // writer has written it there. `name` is a plain file name (letters, digits, "_"
    // and "-"). With wait, a request behind another waits up to about five seconds
    // for its turn; without, it gets the empty text at once.
    std::string Transcribe(const std::wstring& name, bool wait);

    // Hands a whole audio file to the outside script "whisperRunner.py" (model
    // "medium.en" or the one named), which writes its transcription to outputPath;
    // true when the script reported that it did. Where whisper is missing (and the
    // interpreter runs), pocketsphinx writes the subtitles itself, on the caller's
    // thread: a JSON object of members "0", "1", ..., one per stretch of speech, each
    // with "text", "start", "end" and "words" (each "word" with "start" and "end",
    // seconds from the file's start); silence gives the empty object.
    bool TranscribeFile(const std::string& inputPath, const std::string& outputPath);
    bool TranscribeFileWithModel(const std::string& inputPath, const std::string& outputPath,
                                 const std::string& model);

    // Still loading (always, without torch mode); a request is being transcribed.
    bool IsLoading() const;
    bool IsBusy() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
