// The presentation manager and the podium's previews in one run:
//   - the manager's frame step with the shown narration preview while a narration of a
//     20-narration presentation plays (goal: at most 0.1 ms a frame);
//   - seeks across the 20 narrations of 30 s each, into other narrations than the playing
//     one (goal: at most 200 ms each);
//   - a refresh of the slide preview over 30 PNG slides of 320 x 180 on llvmpipe (goal: at
//     most 150 ms);
//   - the quiz results of 1,000 exercises written as CSV beside Python's csv module writing
//     the same rows; prints the ratio.
//
// Settings (environment):
//   VE_PRESENTATIONS_BENCH_DIR  the sandboxed home (default /tmp/veltrin-presentations-bench)
//   VE_PYTHON                   the peer's interpreter (default /usr/bin/python3)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchGLContext.h"
#include "PeerResults.h"

#include "capture/saveimage/SaveImage.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "narration/NarrationPlayer.h"
#include "narration/NeutralNarrationServices.h"
#include "presentations/NeutralPresentationServices.h"
#include "presentations/PresentationManager.h"
#include "presentations/previews/CapturePreview.h"
#include "presentations/previews/PresentationPreview.h"
#include "presentations/previews/PreviewServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/IStateProcessor.h"
#include "statesync/WorldState.h"
#include "studio/ImageRender.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

class WorldServices final : public NeutralNarrationServices
{
public:
    WorldServices() { world.Reset(); }
    StateSync::WorldState* GetWorldState() const override { return &world; }
    void ResetWorldState() override { world.Reset(); }
    int GetPresentationState() const override { return presentationState; }
    mutable StateSync::WorldState world;
    int presentationState = 0;
};

class SlideServices final : public PreviewServices
{
public:
    std::vector<fs::path> GetActiveSlides() const override { return slides; }
    int GetSlideIndex() const override { return 0; }
    void SetSlideIndex(int, bool) override {}
    ImageRender* GetImageRender() const override { return &render; }
    std::string GetCardPicture(const fs::path&) const override { return std::string(); }
    NarrationPlayer* GetNarrationPlayer() const override { return nullptr; }
    PresentationManager* GetPresentationManager() const override { return manager; }
    void AddToScene(const std::shared_ptr<InteractiveObject>&) override {}
    void RemoveFromScene(const std::shared_ptr<InteractiveObject>&) override {}
    std::vector<fs::path> slides;
    mutable ImageRender render{nullptr};
    PresentationManager* manager = nullptr;
};

Qe::FileHandle Memory(const std::string& bytes)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

std::string Record(double time, int32_t skybox)
{
    std::string bytes(12 + 8, '\0');
    const int32_t size = 8;
    const int32_t code = IStateProcessor::SkyboxID;
    std::memcpy(bytes.data(), &time, 8);
    std::memcpy(bytes.data() + 8, &size, 4);
    std::memcpy(bytes.data() + 12, &code, 4);
    std::memcpy(bytes.data() + 16, &skybox, 4);
    return bytes;
}

// A version-5 narration of `seconds`, 30 records a second and a seek snapshot every 3 s.
PresentationFile::Narration Narration(const std::string& name, int seconds)
{
    PresentationFile::Narration narration;
    narration.narrationName = name;
    narration.narrationFormatVersion = 5;
    narration.narrationDurationSeconds = seconds;
    std::string stream;
    StateSync::WorldState state;
    state.Reset();
    for (int i = 0; i <= seconds * 30; ++i)
    {
        if (i % 90 == 0)
        {
            NarrationFile::NarrationIndexEntry entry;
            state.Clone(entry.state);
            entry.fileOffset = stream.size();
            narration.narrationIndex[i == 0 ? -1.0 : i / 30.0] = std::move(entry);
        }
        stream += Record(i / 30.0, i);
    }
    narration.narrationRecording = Memory(stream);
    return narration;
}

struct Home
{
    Home()
    {
        root = EnvOr("VE_PRESENTATIONS_BENCH_DIR", "/tmp/veltrin-presentations-bench");
        fs::remove_all(root);
        fs::create_directories(root / "data");
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    fs::path ProgramData() const { return root / "data" / "Veltrin"; }
    fs::path root;
};

// The library, the player and the manager over a presentation stored under title.
struct Rig
{
    explicit Rig(const PresentationFile& file)
    {
        written = PresentationWriters::WritePresentationFileTo(
                      file, home.ProgramData() / "presentation" / (file.header.title + ".vep"))
                      .IsOk();
        library.ReloadLibrary();
        services.player = &player;
        services.library = &library;
        manager = std::make_unique<PresentationManager>(&services);
    }
    void Frame(float dt)
    {
        narrationServices.presentationState = manager->GetState();
        player.Update(dt);
        manager->Update(dt);
    }
    Home home;
    bool written = false;
    WorldServices narrationServices;
    NarrationPlayer player{&narrationServices};
    PresentationLibrary library;
    NeutralPresentationServices services;
    std::unique_ptr<PresentationManager> manager;
};

PresentationFile TwentyNarrations()
{
    PresentationFile file;
    file.header.formatVersion = 5;
    file.header.title = "Twenty";
    for (int i = 0; i < 20; ++i)
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        file.narrations.push_back(Narration("n" + std::to_string(i), 30));
#pragma GCC diagnostic pop
        file.presentationOrder.push_back(PresentationFile::NarrationItem);
    }
    return file;
}

void UpdateWithPreview(benchmark::State& state)
{
    Rig rig(TwentyNarrations());
    if (!rig.manager->PlayPresentation("Twenty"))
    {
        state.SkipWithError("the presentation does not play");
        return;
    }
    SlideServices previewServices;
    previewServices.manager = rig.manager.get();
    PresentationPreview preview;
    preview.SetServices(&previewServices);
    preview.SetIsShown(true);
    double total = 0.0;
    int frames = 0;
    for (auto _ : state)
    {
        rig.narrationServices.presentationState = rig.manager->GetState();
        rig.player.Update(1.0f / 60.0f);
        const auto start = Clock::now();
        rig.manager->Update(1.0 / 60.0);
        preview.Update();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        ++frames;
    }
    Print("update_with_preview_ms_per_frame", total / frames * 1e3, "ms");
    state.counters["ms_per_frame"] = total / frames * 1e3;
}

void SeekAcrossTwentyNarrations(benchmark::State& state)
{
    Rig rig(TwentyNarrations());
    if (!rig.manager->PlayPresentation("Twenty"))
    {
        state.SkipWithError("the presentation does not play");
        return;
    }
    const double targets[] = {45.0, 315.0, 599.0, 12.0, 461.5, 200.0, 30.1, 571.0};
    double worst = 0.0;
    double total = 0.0;
    int seeks = 0;
    for (auto _ : state)
    {
        for (double target : targets)
        {
            const auto start = Clock::now();
            const bool sought = rig.manager->Seek(target);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!sought)
            {
                state.SkipWithError("a seek failed");
                return;
            }
            worst = std::max(worst, seconds);
            total += seconds;
            ++seeks;
            rig.Frame(1.0f / 60.0f);
        }
        state.SetIterationTime(total / seeks);
    }
    Print("seek_ms_mean", total / seeks * 1e3, "ms");
    Print("seek_ms_worst", worst * 1e3, "ms");
    state.counters["worst_ms"] = worst * 1e3;
}

void RefreshThirtySlides(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    Home home;
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(320, 180, 1));
    for (size_t i = 0; i < size_t(320 * 3) * 180; ++i)
        picture.GetData()[i] = uint8_t(i * 7);
    const std::vector<uint8_t> png = Raster2PNG(picture);
    SlideServices services;
    for (int i = 0; i < 30; ++i)
    {
        const fs::path path = fs::path("slides") / ("slide" + std::to_string(i) + ".png");
        fs::create_directories(home.ProgramData() / "slides");
        std::ofstream(home.ProgramData() / path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        services.slides.push_back(path);
    }
    CapturePreview preview;
    preview.SetServices(&services);
    double worst = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        preview.Refresh();
        OpenGL::Get().Finish();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
    }
    if (services.render.GetRenders().size() != 30)
        state.SkipWithError("the slides did not all become panels");
    Print("refresh_30_slides_ms_worst", worst * 1e3, "ms");
    state.counters["worst_ms"] = worst * 1e3;
}

const char* const kPeer = R"PY(
import csv, io, sys, time
with open(sys.argv[1], newline='') as f:
    rows = list(csv.reader(f))
best = None
for _ in range(5):
    start = time.perf_counter()
    with open(sys.argv[2], 'w', newline='') as out:
        csv.writer(out, lineterminator='\n').writerows(rows)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print("python_csv_s: %f s" % best)
print("python_rows: %d count" % (len(rows) - 1))
)PY";

void QuizCsvBesidePython(benchmark::State& state)
{
    PresentationFile file;
    file.header.formatVersion = 5;
    file.header.title = "Quiz";
    LearningModule module("quiz");
    for (int i = 0; i < 1000; ++i)
        module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<MenuExercise>(
            nullptr, "Question " + std::to_string(i),
            "Find the " + std::to_string(i) + "th label, then, name it", 2,
            std::vector<MenuExercise::MenuEvent>{})));
    file.learningModules.push_back(module);
    file.presentationOrder.push_back(PresentationFile::LearningModuleItem);
    Rig rig(file);
    if (!rig.manager->PlayPresentation("Quiz"))
    {
        state.SkipWithError("the presentation does not load");
        return;
    }
    int n = 0;
    for (const auto& info : rig.manager->GetCurrentPresentation().learningModules[0].GetExercises())
    {
        info.exercise->Init(nullptr);
        info.exercise->ElapseTime(float(n++) * 3.7f);
        if (n % 3 != 0)
            info.exercise->Complete();
    }
    const fs::path documents = Qe::FileSystem::GetAbsolutePath("", Qe::Location::Documents);
    double best = 1e9;
    for (auto _ : state)
    {
        fs::remove_all(documents);
        fs::create_directories(documents);
        const auto start = Clock::now();
        const auto [earned, possible] = rig.manager->WriteQuizResults();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        if (possible != 2000)
        {
            state.SkipWithError("the quiz results were not written");
            return;
        }
        (void)earned;
    }
    fs::path written;
    for (const auto& entry : fs::directory_iterator(documents))
        written = entry.path();
    const fs::path script = rig.home.root / "peer_quiz_csv.py";
    std::ofstream(script) << kPeer;
    bool ok = false;
    const auto peer =
        RunPeer(EnvOr("VE_PYTHON", "/usr/bin/python3") + " '" + script.string() + "' '" +
                    written.string() + "' '" + (rig.home.root / "peer.csv").string() + "'",
                ok);
    if (!ok || peer.count("python_csv_s") == 0)
    {
        state.SkipWithError("the Python peer failed");
        return;
    }
    Print("quiz_rows", peer.at("python_rows"), "count");
    Print("our_csv_ms", best * 1e3, "ms");
    Print("python_csv_ms", peer.at("python_csv_s") * 1e3, "ms");
    Print("ratio_python_time_to_ours", peer.at("python_csv_s") / best, "x");
    state.counters["ratio"] = peer.at("python_csv_s") / best;
}
} // namespace

BENCHMARK(UpdateWithPreview)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SeekAcrossTwentyNarrations)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshThirtySlides)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QuizCsvBesidePython)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
