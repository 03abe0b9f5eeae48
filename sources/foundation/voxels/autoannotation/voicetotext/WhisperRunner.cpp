#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"

#include "foundation/voxels/autoannotation/voicetotext/RunnerConsole.h"
#include "foundation/voxels/autoannotation/voicetotext/detail/CommandRecognizerSource.h"
#include "foundation/voxels/autoannotation/voicetotext/detail/Utf8.h"
#include "logging/Print.h"
#include "platform/ProcessWindows.h"
#include "python/EmbeddedPython.h"
#include "python/PythonRunner.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// A request behind a running one waits this long for its turn (102 pauses of 50 ms).
constexpr std::chrono::milliseconds kTurnLimit{5100};

// The speech models whisper knows; another name is refused, not passed on.
const char* const kModels[] = {"tiny",   "tiny.en",   "base",  "base.en",  "small",    "small.en",
                               "medium", "medium.en", "large", "large-v1", "large-v2", "large-v3"};

bool IsPlainName(const std::wstring& name)
{
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(),
                       [](wchar_t c)
                       {
                           return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                                  (c >= L'0' && c <= L'9') || c == L'_' || c == L'-';
                       });
}

// The pending Python error as "Type: message", cleared. The lock is held.
std::string TakePythonError()
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type)
    {
        return "no error was set";
    }
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string text = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    if (PyObject* message = value ? PyObject_Str(value) : nullptr)
    {
        if (const char* utf8 = PyUnicode_AsUTF8(message))
        {
            text += std::string(": ") + utf8;
        }
        Py_DECREF(message);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
    return text;
}

constexpr const char* kRecognizerModule = "veltrin_command_recognizer";

// The engine's own recogniser as the module "veltrin_command_recognizer", made once per
// interpreter: the runner's thread and the file route share its model. The lock is held.
PyObject* ImportCommandRecognizer()
{
    PyObject* name = PyUnicode_FromString(kRecognizerModule);
    PyObject* loaded = name ? PyImport_GetModule(name) : nullptr;
    Py_XDECREF(name);
    if (loaded)
    {
        return loaded;
    }
    PyObject* code = Py_CompileString(VoiceToTextDetail::kCommandRecognizerSource,
                                      "CommandRecognizer.py", Py_file_input);
    if (!code)
    {
        return nullptr;
    }
    PyObject* module = PyImport_ExecCodeModule(kRecognizerModule, code);
    Py_DECREF(code);
    return module;
}

bool HasSpeechCalls(PyObject* module)
{
    return PyObject_HasAttrString(module, "load_model") &&
           PyObject_HasAttrString(module, "load_audio");
}

// The speech package "whisper", or null with the reason in `why` when it cannot be
// imported or is another package of that name. The lock is held.
PyObject* ImportWhisper(std::string& why)
{
    PyObject* imported = PyImport_ImportModule("whisper");
    if (imported && HasSpeechCalls(imported))
    {
        return imported;
    }
    why = imported ? "it is not the speech package" : TakePythonError();
    Py_XDECREF(imported);
    return nullptr;
}

// Subtitles of a whole audio file by the engine's recogniser, written to outputPath as
// the subtitle task reads them. The lock is held.
bool RecogniseFile(const std::string& inputPath, const std::string& outputPath,
                   const std::string& model)
{
    PyObject* recogniser = ImportCommandRecognizer();
    PyObject* transcribeFile =
        recogniser ? PyObject_GetAttrString(recogniser, "transcribe_file") : nullptr;
    PyObject* done = transcribeFile
                         ? PyObject_CallFunction(transcribeFile, "sss", inputPath.c_str(),
                                                 outputPath.c_str(), model.c_str())
                         : nullptr;
    const bool written = done && PyObject_IsTrue(done) == 1;
    if (!done)
    {
        VE_LOG_ERROR("The transcription of %s failed: %s", inputPath.c_str(),
                     TakePythonError().c_str());
    }
    Py_XDECREF(done);
    Py_XDECREF(transcribeFile);
    Py_XDECREF(recogniser);
    return written;
}
} // namespace

struct WhisperRunner::Impl
{
    struct Request
    {
        std::filesystem::path audio;
        // A spoken command: the recogniser holds it to the command phrases.
        bool command = false;
        std::string text;
        bool done = false;
    };

    explicit Impl(Services s) : services(std::move(s)) {}

    void Run();
    void Load();
    std::string TranscribeNow(const Request& request);
    void Release();

    Services services;
    // Touched on the runner's thread only, under the interpreter's lock.
    PyObject* module = nullptr;
    PyObject* model = nullptr;
    // The model is the engine's recogniser, not whisper's.
    bool recogniser = false;

    std::atomic<bool> isBusy{false};
    std::atomic<bool> isLoading{true};
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Request> pending;
    std::string text; // the last transcription
    bool stop = false;
    // Held by the caller whose request is under way.
    std::timed_mutex turn;
    std::thread thread;
};

void WhisperRunner::Impl::Load()
{
    const Clock::time_point start = Clock::now();
    const PyGILState_STATE gil = PyGILState_Ensure();
    std::string why;
    PyObject* imported = ImportWhisper(why);
    if (!imported)
    {
        Print(LogLevel::Info,
              "The Python package whisper is not available (%s); pocketsphinx transcribes "
              "instead, commands against their phrases and other speech with its general "
              "English model.",
              why.c_str());
        imported = ImportCommandRecognizer();
        recogniser = true;
    }
    PyObject* loaded = nullptr;
    if (imported)
    {
        // One python folder for the runner: its models beside its script.
        const std::string downloadRoot = (Dorvask::GetPythonHome() / "whisperRunner").string();
        PyObject* loadModel = PyObject_GetAttrString(imported, "load_model");
        PyObject* arguments = Py_BuildValue("(s)", "base.en");
        PyObject* keywords = Py_BuildValue("{s:s}", "download_root", downloadRoot.c_str());
        if (loadModel && arguments && keywords)
        {
            loaded = PyObject_Call(loadModel, arguments, keywords);
        }
        Py_XDECREF(loadModel);
        Py_XDECREF(arguments);
        Py_XDECREF(keywords);
    }
    if (!imported || !loaded)
    {
        VE_LOG_ERROR("The speech model could not be loaded: %s", TakePythonError().c_str());
        Py_XDECREF(imported);
        Py_XDECREF(loaded);
        imported = loaded = nullptr;
    }
    module = imported;
    model = loaded;
    PyGILState_Release(gil);
    Print(LogLevel::Info, "Whisper Loading Time: %d",
          int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
    isLoading = false;
}

std::string WhisperRunner::Impl::TranscribeNow(const Request& request)
{
    const std::filesystem::path& audio = request.audio;
    const PyGILState_STATE gil = PyGILState_Ensure();
    std::string result;
    PyObject* loadAudio = PyObject_GetAttrString(module, "load_audio");
    PyObject* samples = loadAudio ? PyObject_CallFunction(loadAudio, "s", audio.c_str()) : nullptr;
    PyObject* transcribe = samples ? PyObject_GetAttrString(model, "transcribe") : nullptr;
    PyObject* arguments = transcribe ? PyTuple_Pack(1, samples) : nullptr;
    PyObject* keywords = arguments ? PyDict_New() : nullptr;
    // whisper is given no options; the recogniser is told which search serves.
    if (keywords && recogniser && request.command &&
        PyDict_SetItemString(keywords, "commands", Py_True) != 0)
    {
        Py_CLEAR(keywords);
    }
    PyObject* answer = keywords ? PyObject_Call(transcribe, arguments, keywords) : nullptr;
    PyObject* item = answer ? PyMapping_GetItemString(answer, "text") : nullptr;
    const char* utf8 = item ? PyUnicode_AsUTF8(item) : nullptr;
    if (utf8)
    {
        result = utf8;
    }
    else
    {
        // A failed transcription answers nothing rather than the previous text, which
        // would run the previous command again.
        VE_LOG_ERROR("The transcription of %s failed: %s", audio.c_str(),
                     TakePythonError().c_str());
    }
    for (PyObject* o : {loadAudio, samples, transcribe, arguments, keywords, answer, item})
    {
        Py_XDECREF(o);
    }
    PyGILState_Release(gil);
    return result;
}

void WhisperRunner::Impl::Release()
{
    if (!module && !model)
    {
        return;
    }
    const PyGILState_STATE gil = PyGILState_Ensure();
    Py_XDECREF(model);
    Py_XDECREF(module);
    model = module = nullptr;
    PyGILState_Release(gil);
}

void WhisperRunner::Impl::Run()
{
    if (!Py_IsInitialized())
    {
        VE_LOG_ERROR("The speech runner needs the embedded Python interpreter, which is not "
                     "running; every request answers the empty text.");
        return;
    }
    Load();
    while (true)
    {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stop || pending; });
        if (stop)
        {
            break;
        }
        std::shared_ptr<Request> request = std::move(pending);
        lock.unlock();

        // The interpreter's output gets a console, which the user does not see.
        const std::shared_ptr<Platform::ProcessWindows> windows =
            Platform::GetProcessWindowsSystem();
        windows->AllocateConsole();
        windows->HideConsoleWindow();

        const Clock::time_point start = Clock::now();
        std::string heard = module && model ? TranscribeNow(*request) : std::string();
        Print(LogLevel::Info, "Transcribed '%s' in %f seconds", heard.c_str(),
              std::chrono::duration<double>(Clock::now() - start).count());

        lock.lock();
        request->text = heard;
        request->done = true;
        text = std::move(heard);
        isBusy = pending != nullptr;
        lock.unlock();
        wake.notify_all();
    }
    Release();
}

WhisperRunner::WhisperRunner(Services services)
    : m_impl(std::make_unique<Impl>(std::move(services)))
{
    if (m_impl->services.torchMode)
    {
        // A thread of its own: the model stays loaded for the process's life, and a
        // pool worker held that long would starve every other task on small machines.
        m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
    }
}

WhisperRunner::~WhisperRunner()
{
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->stop = true;
    }
    m_impl->wake.notify_all();
    if (m_impl->thread.joinable())
    {
        m_impl->thread.join();
    }
}

std::string WhisperRunner::Transcribe(const std::wstring& name, bool wait)
{
    Impl& impl = *m_impl;
    if (!IsPlainName(name))
    {
        VE_LOG_ERROR("A speech input is named by letters, digits, '_' and '-' only.");
        return {};
    }
    if (impl.isBusy && !wait)
    {
        return {};
    }
    if (impl.isLoading)
    {
        return {};
    }
    // A request's turn comes when no other caller holds one and the runner is free
    // (a caller that gave up leaves its transcription running).
    const Clock::time_point turnEnd = Clock::now() + (wait ? kTurnLimit : Clock::duration(0));
    std::unique_lock<std::timed_mutex> turn(impl.turn, std::defer_lock);
    if (wait ? !turn.try_lock_until(turnEnd) : !turn.try_lock())
    {
        return {};
    }
    {
        std::unique_lock<std::mutex> lock(impl.mutex);
        if (!impl.wake.wait_until(lock, turnEnd, [&] { return !impl.isBusy || impl.stop; }) ||
            impl.stop)
        {
            return {};
        }
    }
    if (!impl.services.writeRecording || !impl.services.writeRecording())
    {
        VE_LOG_ERROR("Failed to write wave file for whisper inference");
        return {};
    }
    auto request = std::make_shared<Impl::Request>();
    request->audio = Qe::FileSystem::GetAbsolutePath(
        std::filesystem::path("whisperInput") / (std::string(name.begin(), name.end()) + ".wav"),
        Qe::Location::ProgramData);
    request->command = name == L"voiceCommand";
    std::unique_lock<std::mutex> lock(impl.mutex);
    impl.pending = request;
    impl.isBusy = true;
    impl.wake.notify_all();
    if (!impl.wake.wait_for(lock, impl.services.transcriptionLimit,
                            [&] { return request->done || impl.stop; }))
    {
        Print(LogLevel::Warning,
              "The transcription of %s did not end within %d seconds; the request answers "
              "nothing.",
              request->audio.c_str(), int(impl.services.transcriptionLimit.count() / 1000));
        return {};
    }
    return request->text;
}

bool WhisperRunner::TranscribeFile(const std::string& inputPath, const std::string& outputPath)
{
    return TranscribeFileWithModel(inputPath, outputPath, "medium.en");
}

bool WhisperRunner::TranscribeFileWithModel(const std::string& inputPath,
                                            const std::string& outputPath, const std::string& model)
{
    if (std::none_of(std::begin(kModels), std::end(kModels),
                     [&](const char* known) { return model == known; }))
    {
        VE_LOG_ERROR("Unknown speech model: %s", model.c_str());
        return false;
    }
    const std::string absoluteInput =
        inputPath.empty() ? inputPath : std::filesystem::absolute(inputPath).string();
    const std::string absoluteOutput =
        outputPath.empty() ? outputPath : std::filesystem::absolute(outputPath).string();
    const std::optional<std::wstring> input = VoiceToTextDetail::Utf8ToWideChecked(absoluteInput);
    const std::optional<std::wstring> output = VoiceToTextDetail::Utf8ToWideChecked(absoluteOutput);
    if (!input || !output || input->empty() || output->empty())
    {
        VE_LOG_ERROR("The audio and text paths of a transcription must be UTF-8 and not empty.");
        return false;
    }
    if (Py_IsInitialized())
    {
        // Where whisper is missing the script could not run either: the engine's
        // recogniser writes the subtitles itself.
        const PyGILState_STATE gil = PyGILState_Ensure();
        std::string why;
        PyObject* whisper = ImportWhisper(why);
        const bool hasWhisper = whisper != nullptr;
        Py_XDECREF(whisper);
        const bool recognised = !hasWhisper && RecogniseFile(absoluteInput, absoluteOutput, model);
        PyGILState_Release(gil);
        if (!hasWhisper)
        {
            return recognised;
        }
    }
    // Absolute paths cannot be mistaken for options by the script.
    const std::vector<std::wstring> arguments = {
        GetRunnerScriptPath("whisperRunner", "whisperRunner.py"),
        L"--inputPath",
        *input,
        L"--outputPath",
        *output,
        L"--model",
        VoiceToTextDetail::Utf8ToWide(model)};
    return PythonRunner::RunScript("whisperRunner", "whisperRunner.py", arguments);
}

bool WhisperRunner::IsLoading() const
{
    return m_impl->isLoading;
}

bool WhisperRunner::IsBusy() const
{
    return m_impl->isBusy;
}
