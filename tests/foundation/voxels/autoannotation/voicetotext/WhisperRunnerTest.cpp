#include <Python.h>

#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"

#include "python/EmbeddedPython.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

// The interpreter is never shut down, so what it and the modules it loaded still hold
// at exit is never freed; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpython3\nleak:_multiarray_umath\nleak:libcrypto\nleak:pocketsphinx\n"
           "leak:sphinxbase\nleak:_sparsetools\nleak:_ufuncs\n";
}

using namespace std::chrono_literals;

namespace
{
void StartPython()
{
    static bool started = []
    {
        // Read once, as the interpreter starts.
        VeTest::ScopedEnv pythonMalloc("PYTHONMALLOC", "malloc");
        return Dorvask::InitThreads() != nullptr;
    }();
    ASSERT_TRUE(started);
}

void RunPython(const std::string& code)
{
    const PyGILState_STATE gil = PyGILState_Ensure();
    const int failed = PyRun_SimpleString(code.c_str());
    PyGILState_Release(gil);
    ASSERT_EQ(failed, 0) << code;
}

// A module named whisper in place of the speech package: the audio "file" holds what
// the model does with it (a text to answer, "raise", or "sleep <s> <text>"); loading
// waits for the gate file when one is named, and records what it was given.
constexpr const char* kWhisperFixture = R"(
import os, time
calls = []
gate = None
def load_model(name, download_root=None):
    calls.append(("load_model", name, download_root))
    while gate and not os.path.exists(gate):
        time.sleep(0.005)
    return Model()
def load_audio(path):
    with open(path) as f:
        return f.read()
class Model:
    def transcribe(self, audio, **options):
        if audio == "raise":
            raise RuntimeError("the model broke")
        if audio.startswith("sleep "):
            _, seconds, text = audio.split(" ", 2)
            time.sleep(float(seconds))
            return {"text": text}
        return {"text": audio}
)";

// The Python side of one test: the fixture module, or none, first on sys.path, and no
// speech module left from an earlier test of the same process.
class SpeechModules
{
public:
    explicit SpeechModules(bool fixture, const std::string& gate = "")
    {
        StartPython();
        if (fixture)
        {
            std::ofstream(m_folder / "whisper.py") << kWhisperFixture;
        }
        RunPython("import sys\n"
                  "sys.modules.pop('whisper', None)\n"
                  "sys.modules.pop('veltrin_command_recognizer', None)\n"
                  "sys.path.insert(0, '" +
                  m_folder.Path().string() + "')\n" +
                  (fixture && !gate.empty() ? "import whisper\nwhisper.gate = '" + gate + "'\n"
                                            : std::string()));
    }
    ~SpeechModules()
    {
        RunPython("import sys\nsys.path.remove('" + m_folder.Path().string() + "')\n");
    }

private:
    VeTest::TempDir m_folder;
};

// What the wave writer would write for a request: the next text of a queue into the
// request's file, or a copy of a real recording.
class FakeWaveWriter
{
public:
    explicit FakeWaveWriter(std::wstring name = L"voiceCommand")
        : m_path(
              Qe::FileSystem::GetAbsolutePath(std::filesystem::path("whisperInput") /
                                                  (std::string(name.begin(), name.end()) + ".wav"),
                                              Qe::Location::ProgramData))
    {
        std::filesystem::create_directories(m_path.parent_path());
    }

    std::function<bool()> Writer()
    {
        return [this]
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_writes;
            if (m_next.empty())
            {
                return false;
            }
            if (m_next.front().rfind("copy:", 0) == 0)
            {
                std::filesystem::copy_file(m_next.front().substr(5), m_path,
                                           std::filesystem::copy_options::overwrite_existing);
            }
            else
            {
                std::ofstream(m_path) << m_next.front();
            }
            m_next.erase(m_next.begin());
            return true;
        };
    }
    void Queue(const std::string& content)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_next.push_back(content);
    }
    int Writes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }

private:
    std::filesystem::path m_path;
    std::mutex m_mutex;
    std::vector<std::string> m_next;
    int m_writes = 0;
};

WhisperRunner::Services Torch(FakeWaveWriter& writer,
                              std::chrono::milliseconds limit = std::chrono::milliseconds(60000))
{
    WhisperRunner::Services services;
    services.torchMode = true;
    services.writeRecording = writer.Writer();
    services.transcriptionLimit = limit;
    return services;
}

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!condition() && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}
} // namespace

TEST(WhisperRunner, AnswersEachRequestWithItsTranscription)
{
    VeTest::EngineSandbox sandbox("");
    VeTest::TempDir gate;
    SpeechModules modules(true, (gate / "loaded").string());
    FakeWaveWriter writer;
    VeTest::LogCapture log;
    WhisperRunner runner(Torch(writer));
    // While the model loads a request answers at once and writes nothing.
    EXPECT_TRUE(runner.IsLoading());
    EXPECT_EQ(runner.Transcribe(L"voiceCommand", true), "");
    EXPECT_EQ(writer.Writes(), 0);
    std::ofstream(gate / "loaded");
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsLoading(); }));

    writer.Queue(" Open, Mask?");
    EXPECT_EQ(runner.Transcribe(L"voiceCommand", true), " Open, Mask?");
    EXPECT_FALSE(runner.IsBusy());
    EXPECT_TRUE(log.Contains("I: Whisper Loading Time: "));
    EXPECT_TRUE(log.Contains("I: Transcribed ' Open, Mask?' in "));
    EXPECT_TRUE(log.Contains("whisper is not available") == false);

    // One python folder for the runner: its model folder beside its script.
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* whisper = PyImport_AddModule("whisper");
    PyObject* calls = PyObject_Str(PyObject_GetAttrString(whisper, "calls"));
    const std::string text = PyUnicode_AsUTF8(calls);
    Py_DECREF(calls);
    PyGILState_Release(gil);
    EXPECT_EQ(text, "[('load_model', 'base.en', '" +
                        (Dorvask::GetPythonHome() / "whisperRunner").string() + "')]");
}

TEST(WhisperRunner, CallersNeverReceiveEachOthersText)
{
    VeTest::EngineSandbox sandbox("");
    SpeechModules modules(true);
    FakeWaveWriter writer;
    WhisperRunner runner(Torch(writer));
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsLoading(); }));

    writer.Queue("sleep 0.3 first");
    writer.Queue("second");
    auto first =
        std::async(std::launch::async, [&] { return runner.Transcribe(L"voiceCommand", true); });
    ASSERT_TRUE(WaitUntil([&] { return runner.IsBusy(); }));
    // Without waiting: the empty text, and nothing written over the running request.
    EXPECT_EQ(runner.Transcribe(L"voicePrompt", false), "");
    EXPECT_EQ(writer.Writes(), 1);
    // Waiting: after the running request, with its own text.
    auto second =
        std::async(std::launch::async, [&] { return runner.Transcribe(L"voiceCommand", true); });
    EXPECT_EQ(first.get(), "first");
    EXPECT_EQ(second.get(), "second");
}

TEST(WhisperRunner, FailingAndHangingPythonCallsEndTheRequest)
{
    VeTest::EngineSandbox sandbox("");
    SpeechModules modules(true);
    FakeWaveWriter writer;
    VeTest::LogCapture log;
    WhisperRunner runner(Torch(writer, 400ms));
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsLoading(); }));

    writer.Queue("heard before");
    EXPECT_EQ(runner.Transcribe(L"voiceCommand", true), "heard before");
    // A raising call answers nothing, not the previous text.
    writer.Queue("raise");
    EXPECT_EQ(runner.Transcribe(L"voiceCommand", true), "");
    EXPECT_TRUE(log.Contains("RuntimeError: the model broke"));
    // A call that outlasts the limit: the caller gives up, the runner serves on.
    writer.Queue("sleep 1.5 late");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runner.Transcribe(L"voiceCommand", true), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);
    EXPECT_TRUE(log.Contains("did not end within"));
    // The next request waits for its turn, then writes and gets its own text.
    writer.Queue("after");
    EXPECT_EQ(runner.Transcribe(L"voiceCommand", true), "after");
    EXPECT_EQ(writer.Writes(), 4);
}

TEST(WhisperRunner, RequestsThatCannotBeServed)
{
    VeTest::EngineSandbox sandbox("");
    SpeechModules modules(true);
    FakeWaveWriter writer;
    VeTest::LogCapture log;
    {
        // Without torch mode nothing loads and nothing is written.
        WhisperRunner::Services services;
        services.writeRecording = writer.Writer();
        WhisperRunner idle(services);
        EXPECT_TRUE(idle.IsLoading());
        EXPECT_EQ(idle.Transcribe(L"voiceCommand", true), "");
        EXPECT_EQ(writer.Writes(), 0);
    }
    WhisperRunner runner(Torch(writer));
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsLoading(); }));
    // Names that would lead out of the exchange folder are refused before writing.
    for (const std::wstring name : {L"", L"../voiceCommand", L"a/b", L"voice command", L"st\u00e9"})
    {
        log.Clear();
        EXPECT_EQ(runner.Transcribe(name, true), "");
        EXPECT_TRUE(log.Contains("E: A speech input is named by letters, digits")) << log.Text();
    }
    EXPECT_EQ(writer.Writes(), 0);
    // The wave writer has nothing to write.
    log.Clear();
    EXPECT_EQ(runner.Transcribe(L"voiceCommand", true), "");
    EXPECT_TRUE(log.Contains("E: Failed to write wave file for whisper inference\n"));
    EXPECT_TRUE(log.Contains("File:"));
}

TEST(WhisperRunner, TheWorkerPoolIsLeftFree)
{
    VeTest::EngineSandbox sandbox("");
    SpeechModules modules(true);
    FakeWaveWriter writer;
    WhisperRunner runner(Torch(writer));
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsLoading(); }));
    // With the model loaded, a pool of one worker still runs tasks and falls idle.
    TaskManager pool;
    pool.Start(1);
    std::atomic<bool> ran{false};
    pool.AddTask(TaskManager::Task([&] { ran = true; }));
    pool.WaitForAll();
    EXPECT_TRUE(ran);
    pool.Stop();
}

// The recogniser that stands in for the speech package where it is missing, on real
// speech: commands spoken by espeak-ng come out as the command's words, which reach
// the grammar; quiet audio and talk outside the commands give nothing.
TEST(WhisperRunner, SpokenCommandsBecomeTheirTextWithoutTheSpeechPackage)
{
    VeTest::EngineSandbox sandbox("");
    SpeechModules modules(false);
    VeTest::TempDir audio;
    struct Case
    {
        const char* spoken;    // said by espeak-ng, or
        const char* soxEffect; // made by sox
        const char* text;
    };
    const Case cases[] = {
        {"show the masks", nullptr, "show the masks"},
        {"set the lower threshold to forty five", nullptr, "set the lower threshold to 45"},
        {"show counting points", nullptr, "show counting points"},
        {"close the project", nullptr, "close the project"},
        {"please order a pizza", nullptr, ""},
        {"what is the weather today", nullptr, ""},
        {nullptr, "trim 0 1.5", ""},
        {nullptr, "synth 1.5 whitenoise vol 0.05", ""},
    };
    FakeWaveWriter writer;
    VeTest::LogCapture log;
    WhisperRunner runner(Torch(writer));
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsLoading(); }));
    ASSERT_TRUE(log.Contains("the command recogniser transcribes instead")) << log.Text();
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string file = (audio / ("case" + std::to_string(n++) + ".wav")).string();
        const std::string command =
            c.spoken ? "timeout 60 espeak-ng -w '" + file + "' '" + c.spoken + "'"
                     : "timeout 60 sox -n -r 16000 -b 16 -c 1 '" + file + "' " + c.soxEffect;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        writer.Queue("copy:" + file);
        const std::string text = runner.Transcribe(L"voiceCommand", true);
        EXPECT_EQ(text, c.text) << (c.spoken ? c.spoken : c.soxEffect);
    }
}
