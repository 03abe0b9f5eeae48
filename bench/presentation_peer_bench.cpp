// The presentation and exercise libraries, in one run beside their peers:
//   - a 300 MB presentation (two narrations with 120 MB recordings and 30 MB audio tracks,
//     learning modules, a picture) read by the library into a PresentationFile and written
//     back durably, beside read(2) of the file's bytes into a fresh buffer (the floor);
//     prints the times and both ratios (the goal is at most 1.3), with the whole process on
//     one core ("one_core_" figures) and on all cores, and whether every read gave the
//     presentation written (same_answer);
//   - the scramble over the file's bytes, and the same presentation protected, read and
//     unscrambled by the library; prints MB/s;
//   - an exercise library of 10,000 exercises loaded, beside Python's json loading the
//     same file; prints the ratio.
//
// Settings (environment):
//   VE_DATALIBRARIES_DIR  where the files go (default /tmp/veltrin-datalibraries)
//   VE_PYTHON             the peer's interpreter (default /usr/bin/python3)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "CoreAffinity.h"
#include "DataLibraryBench.h"
#include "PeerResults.h"

#include "datalibraries/ExerciseLibrary.h"
#include "datalibraries/presentation/PresentationFile.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/Scramble.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

void UseHome(const fs::path& home)
{
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
}

PresentationFile BigPresentation()
{
    PresentationFile file;
    file.header.formatVersion = PresentationFile::k_currentVersion;
    file.header.title = "Big";
    file.tags = {"anatomy", "lecture"};
    file.projects = {{"Brain", "h1", "https://example.invalid/brain"}};
    PresentationFile::SupplementaryFile picture;
    picture.name = "slide.png";
    picture.format = PresentationFile::PNG;
    picture.file = FilledMemoryFile(2u << 20, 'p');
    file.files.push_back(picture);
    for (int i = 0; i < 2; ++i)
    {
        PresentationFile::Narration narration;
        narration.narrationName = "Part " + std::to_string(i);
        narration.narrationDurationSeconds = 900;
        narration.narrationRecording = FilledMemoryFile(120u << 20, 'r');
        narration.narrationAudioTrack = FilledMemoryFile(29u << 20, 'a');
        narration.narrationFormatVersion = 5;
        file.narrations.push_back(narration);
        file.presentationOrder.push_back(PresentationFile::NarrationItem);
    }
    LearningModule module("Quiz");
    for (int i = 0; i < 50; ++i)
        module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<MultipleChoiceExercise>(
            "Question " + std::to_string(i), std::vector<std::string>{"a", "b", "c"}, "b", 1)));
    file.learningModules.push_back(module);
    file.presentationOrder.push_back(PresentationFile::LearningModuleItem);
    return file;
}

// The floor: the file's bytes read(2) into a fresh buffer, as a program that only wants
// them would (no zero-filling first: the pages are first touched by the read).
struct Bytes
{
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

Bytes PlainRead(const fs::path& path)
{
    Bytes bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    const size_t size = size_t(fs::file_size(path));
    bytes.data.reset(new char[size]);
    while (bytes.size < size)
    {
        const ssize_t got = ::read(fd, bytes.data.get() + bytes.size, size - bytes.size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.size += size_t(got);
    }
    ::close(fd);
    return bytes;
}

// Whether a blob holds `size` bytes of `fill` (its first, middle and last).
bool Holds(const Qe::FileHandle& blob, size_t size, char fill)
{
    Qe::FileHandle file = blob;
    if (!file.Valid() || file.GetSize() != size)
        return false;
    for (size_t at : {size_t(0), size / 2, size - 1})
    {
        char c = 0;
        size_t got = 0;
        file.Seek(at);
        if (!file.Read(&c, 1, &got) || got != 1 || c != fill)
            return false;
    }
    return true;
}

// The presentation read holds what BigPresentation wrote.
bool SamePresentation(const PresentationFile& file)
{
    if (file.narrations.size() != 2 || file.files.size() != 1 ||
        !Holds(file.files[0].file, 2u << 20, 'p'))
        return false;
    for (const PresentationFile::Narration& narration : file.narrations)
        if (!Holds(narration.narrationRecording, 120u << 20, 'r') ||
            !Holds(narration.narrationAudioTrack, 29u << 20, 'a'))
            return false;
    return file.learningModules.size() == 1;
}

void PresentationBesidePlainRead(benchmark::State& state)
{
    const fs::path home = DataLibraryBenchFolder() / "presentationhome";
    UseHome(home);
    if (!PresentationWriters::WritePresentationFileByTitle(BigPresentation()))
    {
        state.SkipWithError("the presentation was not written");
        return;
    }
    const fs::path path =
        Qe::FileSystem::GetAbsolutePath("presentation/Big.vep", Qe::Location::ProgramData);
    // At equal threads: the whole process on one core, then on all cores (the plain read is
    // one thread's either way).
    bool same = true;
    for (auto _ : state)
    {
        for (const CoreSetting& setting : EqualThreadSettings())
        {
            const OnCores on(setting.cores);
            if (!on.pinned)
                state.SkipWithError("the process could not be set on its cores");
            const std::string p = setting.name == "all_cores" ? "" : setting.name + "_";
            auto P = [&](const char* name, double value, const char* unit)
            { Print((p + name).c_str(), value, unit); };
            double plain = 0.0, read = 0.0, write = 0.0, protectedRead = 0.0, scramble = 0.0;
            PlainRead(path); // the page cache holds the file for every reader alike
            auto start = Clock::now();
            Bytes bytes = PlainRead(path);
            plain = Seconds(start);
            same = same && bytes.size == fs::file_size(path);
            start = Clock::now();
            Qe::Scramble(bytes.data.get(), bytes.size, "bench key");
            scramble = Seconds(start);
            benchmark::DoNotOptimize(bytes.data.get());
            // Read as the library reads (the file mapped, each blob copied once), written as
            // it writes (encoded, then replaced durably).
            PresentationLibrary library;
            library.ReloadLibrary();
            start = Clock::now();
            PresentationFile file = library.GetPresentationFile("Big");
            read = Seconds(start);
            same = same && SamePresentation(file);
            if (file.narrations.size() != 2)
                state.SkipWithError("the presentation was not read");
            start = Clock::now();
            if (!PresentationWriters::WritePresentationFileByTitle(file))
                state.SkipWithError("the presentation was not written back");
            write = Seconds(start);

            library.SetEncryptionKey("bench key");
            library.EncryptPresentationFile("Big");
            start = Clock::now();
            const PresentationFile unscrambled = library.GetPresentationFile("Big");
            protectedRead = Seconds(start);
            same = same && SamePresentation(unscrambled);
            // The next setting starts from the plain file again.
            if (!PresentationWriters::WritePresentationFileByTitle(BigPresentation()))
                state.SkipWithError("the presentation was not written again");

            const double megabytes = double(fs::file_size(path)) / 1e6;
            P("presentation_bytes", double(fs::file_size(path)), "B");
            P("plain_read", plain, "s");
            P("ours_read", read, "s");
            P("ours_write", write, "s");
            P("ratio_read_ours_over_plain", read / plain, "");
            P("ratio_write_ours_over_plain", write / plain, "");
            P("scramble_throughput", megabytes / scramble, "MB/s");
            P("protected_read_throughput", megabytes / protectedRead, "MB/s");
            state.counters[p + "read_s"] = read;
            state.counters[p + "read/plain"] = read / plain;
            state.counters[p + "write/plain"] = write / plain;
        }
    }
    Print("same_answer", same ? 1 : 0, "");
    state.counters["same_answer"] = same ? 1.0 : 0.0;
    if (!same)
        state.SkipWithError("a read did not give the presentation written");
    fs::remove_all(home);
}
BENCHMARK(PresentationBesidePlainRead)->Iterations(1)->Unit(benchmark::kSecond);

void ExercisesBesidePythonJson(benchmark::State& state)
{
    const fs::path home = DataLibraryBenchFolder() / "exercisehome";
    UseHome(home);
    {
        ExerciseLibrary library;
        for (int i = 0; i < 10000; ++i)
        {
            const std::string title = "Exercise " + std::to_string(i);
            if (i % 2)
                library.GetEntries().push_back(
                    {title, std::make_shared<MultipleChoiceExercise>(
                                "Which one is " + std::to_string(i) + "?",
                                std::vector<std::string>{"a", "b", "c", "d"}, "c", 2)});
            else
                library.GetEntries().push_back(
                    {title, std::make_shared<PromptExercise>("Read page " + std::to_string(i))});
        }
        library.SaveLibrary();
    }
    const fs::path path =
        Qe::FileSystem::GetAbsolutePath("exerciseLibrary.json", Qe::Location::ProgramData);
    double ours = 0.0;
    size_t loaded = 0;
    for (auto _ : state)
    {
        ExerciseLibrary library;
        const auto start = Clock::now();
        library.ReloadLibrary();
        ours = Seconds(start);
        loaded = library.GetEntries().size();
    }
    bool ok = false;
    const std::string script = "import json,sys,time\n"
                               "t=time.perf_counter()\n"
                               "d=json.load(open(sys.argv[1]))\n"
                               "n=sum(len(v) for k,v in d.items() if isinstance(v,dict))\n"
                               "print('python_load: %f s' % (time.perf_counter()-t))\n"
                               "print('python_count: %d' % n)\n";
    const fs::path peerScript = DataLibraryBenchFolder() / "peer_exercise_json.py";
    std::ofstream(peerScript) << script;
    const auto peer = RunPeer(EnvOr("VE_PYTHON", "/usr/bin/python3") + " " + peerScript.string() +
                                  " " + path.string(),
                              ok);
    Print("exercises_loaded", double(loaded), "");
    Print("ours_load_10000", ours, "s");
    if (ok && peer.count("python_load"))
    {
        Print("python_json_load_10000", peer.at("python_load"), "s");
        Print("ratio_load_ours_over_python", ours / peer.at("python_load"), "");
    }
    fs::remove(peerScript);
    fs::remove_all(home);
}
BENCHMARK(ExercisesBesidePythonJson)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
