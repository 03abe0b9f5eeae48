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

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <sstream>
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
    ASSERT_TRUE(log.Contains("pocketsphinx transcribes instead")) << log.Text();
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

namespace
{
// Word error rate's parts: the edit distance between the spoken and the heard words,
// and the number of spoken words.
struct WordErrors
{
    size_t errors = 0;
    size_t words = 0;
    double Rate() const { return words ? double(errors) / double(words) : 0.0; }
    void Add(const std::string& spoken, const std::string& heard)
    {
        const auto split = [](const std::string& text)
        {
            std::istringstream in(text);
            return std::vector<std::string>(std::istream_iterator<std::string>(in),
                                            std::istream_iterator<std::string>());
        };
        const std::vector<std::string> a = split(spoken);
        const std::vector<std::string> b = split(heard);
        std::vector<size_t> row(b.size() + 1);
        for (size_t j = 0; j <= b.size(); ++j)
            row[j] = j;
        for (size_t i = 1; i <= a.size(); ++i)
        {
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= b.size(); ++j)
            {
                const size_t above = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
                diagonal = above;
            }
        }
        errors += row[b.size()];
        words += a.size();
    }
};

// Ordinary sentences, none of them a command; their words outside every command phrase
// show that the general model heard them.
const char* const kSentences[] = {
    "the weather is nice today",    "i would like a cup of coffee", "we are going to the market",
    "where is the nearest station", "she has three children",       "he likes to read books",
};
const char* const kVoices[] = {"en-us+klatt", "en-us+klatt4", "en-us+f2"};
const int kSpeeds[] = {140, 160};

void RunTool(const std::string& command)
{
    ASSERT_EQ(std::system(("timeout 60 " + command).c_str()), 0) << command;
}

// Seconds of a 16-bit mono 16 kHz WAVE file as sox writes it (a 44-byte header).
double Seconds(const std::filesystem::path& wav)
{
    return double(std::filesystem::file_size(wav) - 44) / 32000.0;
}

// espeak-ng's speech of `text` at 16 kHz, 16-bit mono.
void Speak(const std::string& text, const char* voice, int speed, const std::filesystem::path& out)
{
    const std::string raw = out.string() + ".raw.wav";
    RunTool(std::string("espeak-ng -v ") + voice + " -s " + std::to_string(speed) + " -w '" + raw +
            "' '" + text + "'");
    RunTool("sox '" + raw + "' -r 16000 -b 16 -c 1 '" + out.string() + "'");
}

// The file with quiet white noise mixed in throughout.
void AddQuietNoise(const std::filesystem::path& in, const std::filesystem::path& out)
{
    const std::string noise = out.string() + ".noise.wav";
    RunTool("sox -R '" + in.string() + "' '" + noise + "' synth whitenoise vol 0.01");
    RunTool("sox -m -v 1 '" + in.string() + "' -v 1 '" + noise + "' '" + out.string() + "'");
}

constexpr double kPad = 1.0;
} // namespace

// Where the speech package is missing, the voice prompt's requests (and every other
// request but spoken commands) are heard by the general English model: ordinary
// sentences said by espeak-ng in several voices and speeds, after a second of silence
// and before one and a half, with quiet noise throughout, come out as their words.
TEST(WhisperRunner, SpokenSentencesReachTheVoicePromptAsText)
{
    VeTest::EngineSandbox sandbox("");
    SpeechModules modules(false);
    VeTest::TempDir audio;
    FakeWaveWriter writer(L"voicePrompt");
    WhisperRunner runner(Torch(writer));
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsLoading(); }));
    WordErrors all;
    std::set<std::string> heardWords;
    int n = 0;
    for (const char* voice : kVoices)
        for (int speed : kSpeeds)
        {
            WordErrors these;
            for (const char* sentence : kSentences)
            {
                // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code,
                // on a path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
                const std::filesystem::path spoken = audio / ("s" + std::to_string(n) + ".wav");
#pragma GCC diagnostic pop
                const std::filesystem::path padded = audio / ("p" + std::to_string(n) + ".wav");
                // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code,
                // on a path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
                const std::filesystem::path mixed = audio / ("m" + std::to_string(n++) + ".wav");
#pragma GCC diagnostic pop
                Speak(sentence, voice, speed, spoken);
                RunTool("sox '" + spoken.string() + "' '" + padded.string() + "' pad 1 1.5");
                AddQuietNoise(padded, mixed);
                writer.Queue("copy:" + mixed.string());
                const std::string text = runner.Transcribe(L"voicePrompt", true);
                these.Add(sentence, text);
                std::istringstream words(text);
                for (std::string word; words >> word;)
                    heardWords.insert(word);
                std::printf("  %-12s %d  %-30s -> %s\n", voice, speed, sentence, text.c_str());
            }
            std::printf("voice prompt: %s at %d words a minute: word error rate %.2f\n", voice,
                        speed, these.Rate());
            all.errors += these.errors;
            all.words += these.words;
        }
    std::printf("voice prompt: word error rate %.2f over %zu words\n", all.Rate(), all.words);
    // Measured 0.12 to 0.18 overall (0.06 to 0.22 per voice and speed; the decoder's
    // answers shift a little with what it heard before). Slower speech (100 to 130 words a
    // minute) and espeak-ng's other English voices tried came out at 0.5 and worse.
    EXPECT_LE(all.Rate(), 0.25);
    for (const char* word : {"weather", "coffee", "market", "station", "children", "books"})
        EXPECT_EQ(heardWords.count(word), 1u) << word << " was not heard in any voice";

    // Nothing spoken, or steady noise: the empty text, which leaves the prompt as it was.
    const std::filesystem::path quiet = audio / "silence.wav";
    const std::filesystem::path hiss = audio / "hiss.wav";
    RunTool("sox -n -r 16000 -b 16 -c 1 '" + quiet.string() + "' trim 0 2");
    RunTool("sox -n -r 16000 -b 16 -c 1 '" + hiss.string() + "' synth 2 whitenoise vol 0.05");
    for (const std::filesystem::path& nothing : {quiet, hiss})
    {
        writer.Queue("copy:" + nothing.string());
        EXPECT_EQ(runner.Transcribe(L"voicePrompt", true), "") << nothing;
    }
}

// Subtitles of a narration where the speech package is missing: the whole file is
// transcribed by the engine's recogniser into the members "0", "1", ... the subtitle task
// merges, one per stretch of speech, each word timed within the sentence it belongs to.
// The narrations' tracks are MP3, older presentations' audio WAVE; both are read.
TEST(WhisperRunner, NarrationsBecomeTimedSubtitlesWithoutTheSpeechPackage)
{
    VeTest::EngineSandbox sandbox("");
    SpeechModules modules(false);
    VeTest::TempDir audio;
    FakeWaveWriter writer;
    WhisperRunner runner(Torch(writer)); // the interpreter runs, as in the application
    WordErrors all;
    int n = 0;
    for (const char* voice : kVoices)
    {
        // The sentences one after the other, with a second of quiet between them.
        std::vector<std::pair<double, double>> spans;
        std::string parts;
        double at = kPad;
        for (const char* sentence : kSentences)
        {
            const std::filesystem::path spoken = audio / ("n" + std::to_string(n++) + ".wav");
            Speak(sentence, voice, 160, spoken);
            spans.emplace_back(at, at + Seconds(spoken));
            at += Seconds(spoken) + kPad;
            parts += " '" + spoken.string() + "' '" + (audio / "gap.wav").string() + "'";
        }
        RunTool("sox -n -r 16000 -b 16 -c 1 '" + (audio / "gap.wav").string() + "' trim 0 1");
        const std::filesystem::path joined = audio / "joined.wav";
        const std::filesystem::path narration = audio / (std::string(voice) + ".wav");
        RunTool("sox '" + (audio / "gap.wav").string() + "'" + parts + " '" + joined.string() +
                "'");
        AddQuietNoise(joined, narration);
        std::filesystem::path input = narration;
        if (voice == kVoices[0])
        {
            input = audio / "narration.mp3";
            RunTool("sox '" + narration.string() + "' '" + input.string() + "'");
        }
        const std::filesystem::path subtitles = audio / "Transcription.json";
        ASSERT_TRUE(runner.TranscribeFile(input.string(), subtitles.string())) << input;

        Json::Value members;
        std::ifstream in(subtitles);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &members, nullptr));
        std::string heard;
        double previousEnd = 0.0;
        int member = 0;
        for (; members.isMember(std::to_string(member)); ++member)
        {
            const Json::Value& line = members[std::to_string(member)];
            heard += " " + line["text"].asString();
            EXPECT_GE(line["start"].asDouble(), previousEnd);
            EXPECT_GT(line["end"].asDouble(), line["start"].asDouble());
            previousEnd = line["end"].asDouble();
            for (const Json::Value& word : line["words"])
            {
                // Within the sentence's span (its first or last 50 ms may be heard
                // as quiet), and within the line.
                const double start = word["start"].asDouble();
                const double end = word["end"].asDouble();
                const bool inside =
                    std::any_of(spans.begin(), spans.end(),
                                [&](const std::pair<double, double>& span) {
                                    return start >= span.first - 0.05 && end <= span.second + 0.05;
                                });
                EXPECT_TRUE(inside) << word["word"].asString() << " " << start << "-" << end;
                EXPECT_LE(start, end);
                EXPECT_GE(start, line["start"].asDouble());
                EXPECT_LE(end, line["end"].asDouble());
            }
        }
        EXPECT_EQ(size_t(member), members.size()) << "members are numbered from 0 on";
        EXPECT_GE(member, 3) << "the pauses part the narration";
        std::string spoken;
        for (const char* sentence : kSentences)
            spoken += std::string(" ") + sentence;
        WordErrors these;
        these.Add(spoken, heard);
        std::printf("subtitles: %s:%s\n  word error rate %.2f\n", voice, heard.c_str(),
                    these.Rate());
        all.errors += these.errors;
        all.words += these.words;
    }
    std::printf("subtitles: word error rate %.2f over %zu words\n", all.Rate(), all.words);
    // Measured 0.17 to 0.25 overall (0.06 to 0.41 per narration, the worst the MP3 one).
    EXPECT_LE(all.Rate(), 0.35);

    // Silence makes an empty set of subtitles, which is not a failure.
    const std::filesystem::path quiet = audio / "quiet.wav";
    const std::filesystem::path none = audio / "none.json";
    RunTool("sox -n -r 16000 -b 16 -c 1 '" + quiet.string() + "' trim 0 3");
    ASSERT_TRUE(runner.TranscribeFile(quiet.string(), none.string()));
    Json::Value empty;
    std::ifstream in(none);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &empty, nullptr));
    EXPECT_TRUE(empty.isObject() && empty.empty());
    // A file that is not audio fails and leaves no subtitles.
    std::ofstream(audio / "broken.mp3") << "not audio";
    VeTest::LogCapture log;
    EXPECT_FALSE(
        runner.TranscribeFile((audio / "broken.mp3").string(), (audio / "broken.json").string()));
    EXPECT_FALSE(std::filesystem::exists(audio / "broken.json"));
    EXPECT_TRUE(log.Contains("ffmpeg cannot read")) << log.Text();
}
