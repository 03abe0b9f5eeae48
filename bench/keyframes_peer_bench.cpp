// Key-frame movies, in one run beside a peer:
//   - a 1,000-key-frame camera track evaluated at 200,000 times, beside the same centripetal
//     Catmull-Rom (positions, quaternions aligned and normalised, scales) vectorised in
//     NumPy over the same times; prints both times and the ratio ours / NumPy;
//   - KeyFrameManager::Update playing a 100-key-frame world-state movie (every frame a
//     blend of two whole world states copied into the live state), CPU time per frame;
//   - saving and loading a 500-key-frame world-state track through the project's store.
//
// Settings (environment):
//   VE_KEYFRAMES_DIR  where the track and the times go (default /tmp/veltrin-keyframes)
// The machine may be shared: compare only figures of the same run.
#include "BenchFolders.h"
#include "PeerResults.h"
#include "QuerySums.h"
#include "WorldStateKeyFrames.h"

#include "keyframes/CameraTrack.h"
#include "keyframes/KeyFrameManager.h"
#include "keyframes/KeyFrameServices.h"
#include "keyframes/TrackStorage.h"
#include "keyframes/WorldStateTrack.h"
#include "projectfileio/DBAccessor.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <random>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;
using B = StateSync::WorldStateBlock;
constexpr int kCameraKeyFrames = 1000;
constexpr size_t kQueries = 200000;

fs::path Folder()
{
    return SettingFolder("VE_KEYFRAMES_DIR", "/tmp/veltrin-keyframes");
}

glm::mat4 RandomPose(std::mt19937& random)
{
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f), angle(-3.0f, 3.0f);
    const glm::vec3 axis = glm::normalize(
        glm::vec3(coordinate(random), coordinate(random), coordinate(random)) + glm::vec3(0.01f));
    return glm::translate(glm::mat4(1.0f),
                          glm::vec3(coordinate(random), coordinate(random), coordinate(random))) *
           glm::rotate(glm::mat4(1.0f), angle(random), axis);
}

// A movie of `count` key frames 500 ms apart, each with its own head, placements, cut
// plane, region, transfer function and uniforms.
void RecordMovie(WorldStateKeyFrames& core, int count)
{
    std::mt19937 random(79);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ITrack& movie = *core.manager->GetKeyFrameTrack(1);
    for (int k = 0; k < count; ++k)
    {
        StateSync::WorldState& w = core.world;
        w.Set(B::HeadTransform, RandomPose(random));
        w.Set(B::ProjectTransformation, RandomPose(random));
        w.Set(B::AttachedProjectTransformation, RandomPose(random));
        w.Set(B::MeshTransformation, RandomPose(random));
        w.Set(B::Cutplanes,
              glm::vec4(glm::normalize(glm::vec3(unit(random), unit(random), 1.0f)), unit(random)));
        w.Set(B::ROI, glm::vec3(unit(random)));
        w.Set(B::ROI + 12, glm::vec3(1.0f + unit(random)));
        w.Set(B::RotationCount, int32_t(k % 3));
        w.Set(B::RotationDirection, glm::vec3(0, 0, 1));
        StateSync::TransferFunctionColors colours;
        for (int i = 0; i < 8; ++i)
            colours.emplace_back(float(i) / 7.0f,
                                 glm::vec3(unit(random), unit(random), unit(random)));
        StateSync::WorldStateFields::SetVec4ListField(
            w.m_sections, StateSync::TransferFunctionColorsSection, colours);
        std::string uniforms = "{";
        for (int i = 0; i < 10; ++i)
            uniforms += (i ? ", \"u_" : "\"u_") + std::to_string(i) + "\": \"" +
                        std::to_string(unit(random)) + " " + std::to_string(unit(random)) + " 1\"";
        uniforms += "}";
        StateSync::WorldStateFields::SetStringField(w.m_sections, StateSync::ShaderUniformsSection,
                                                    uniforms);
        movie.AddKeyFrame(k * 500, 0, true);
    }
}

const char* const kCatmullRomPeer = R"PY(
import sys, time
import numpy as np
folder = sys.argv[1]
times = np.fromfile(folder + "/times.i32", dtype=np.int32).astype(np.float64)
poses = np.fromfile(folder + "/poses.f32", dtype=np.float32).reshape(-1, 8).astype(np.float64)
queries = np.fromfile(folder + "/queries.i32", dtype=np.int32).astype(np.float64)

def catmull_rom(p0, p1, p2, p3, u, alpha=0.5):
    # Centripetal Catmull-Rom of rows (Barry-Goldman), outer points equal to their
    # neighbour moved 0.01 outwards, P1 = P2 giving P1.
    p0 = np.where(np.all(p0 == p1, axis=1, keepdims=True), p0 - 0.01, p0)
    p3 = np.where(np.all(p3 == p2, axis=1, keepdims=True), p3 + 0.01, p3)
    d = lambda a, b: (((b - a) ** 2).sum(axis=1)) ** (alpha / 2)
    t1 = d(p0, p1)
    t2 = t1 + d(p1, p2)
    t3 = t2 + d(p2, p3)
    with np.errstate(divide="ignore", invalid="ignore"):
        tau = (t1 + u * (t2 - t1))[:, None]
        t1, t2, t3 = t1[:, None], t2[:, None], t3[:, None]
        a1 = ((t1 - tau) * p0 + tau * p1) / t1
        a2 = ((t2 - tau) * p1 + (tau - t1) * p2) / (t2 - t1)
        a3 = ((t3 - tau) * p2 + (tau - t2) * p3) / (t3 - t2)
        b1 = ((t2 - tau) * a1 + tau * a2) / t2
        b2 = ((t3 - tau) * a2 + (tau - t1) * a3) / (t3 - t1)
        c = ((t2 - tau) * b1 + (tau - t1) * b2) / (t2 - t1)
    return np.where(np.all(p1 == p2, axis=1, keepdims=True), p1, c)

def evaluate(q):
    n = np.searchsorted(times, q, side="right")
    p = n - 1
    p0 = np.maximum(p - 1, 0)
    n3 = np.minimum(n + 1, len(times) - 1)
    u = (q - times[p]) / (times[n] - times[p])
    position = catmull_rom(poses[p0, 0:3], poses[p, 0:3], poses[n, 0:3], poses[n3, 0:3], u)
    q0, q1, q2, q3 = poses[p0, 3:7], poses[p, 3:7], poses[n, 3:7], poses[n3, 3:7]
    flip = lambda a, b: np.where(((a * b).sum(axis=1) < 0)[:, None], -a, a)
    q2 = flip(q2, q1)
    q0 = flip(q0, q1)
    q3 = flip(q3, q2)
    rotation = np.stack([catmull_rom(q0[:, i:i + 1], q1[:, i:i + 1], q2[:, i:i + 1],
                                     q3[:, i:i + 1], u)[:, 0] for i in range(4)], axis=1)
    rotation /= np.linalg.norm(rotation, axis=1, keepdims=True)
    scale = catmull_rom(poses[p0, 7:8], poses[p, 7:8], poses[n, 7:8], poses[n3, 7:8], u)
    return position, rotation, scale

best = 1e9
for _ in range(5):
    start = time.perf_counter()
    position, rotation, scale = evaluate(queries)
    best = min(best, time.perf_counter() - start)
print("numpy_catmull_rom_s: %f s" % best)
print("checksum: %f" % float(position.sum()))
)PY";

void CameraTrackVsNumpyCatmullRom(benchmark::State& state)
{
    std::mt19937 random(1000);
    std::uniform_int_distribution<int32_t> gap(150, 1000);
    CameraTrack track(nullptr);
    std::vector<int32_t> times;
    std::vector<float> poses;
    int32_t time = 0;
    for (int k = 0; k < kCameraKeyFrames; ++k)
    {
        track.AddKeyFrame(time, 0, RandomPose(random));
        const KeyFramePose pose = track.Evaluate(time).primary;
        times.push_back(time);
        poses.insert(poses.end(),
                     {pose.position.x, pose.position.y, pose.position.z, pose.rotation.x,
                      pose.rotation.y, pose.rotation.z, pose.rotation.w, pose.scale});
        time += gap(random);
    }
    std::uniform_int_distribution<int32_t> at(0, times.back() - 1);
    std::vector<int32_t> queries(kQueries);
    for (int32_t& q : queries)
        q = at(random);

    double checksum = 0.0;
    const double best = BestQuerySum(
        state, queries, [&](int32_t q) { return track.Evaluate(q).primary.position; }, checksum);
    std::printf("ours_200k_evaluations_s: %.4g s\n", best);

    const fs::path dir = Folder();
    SaveValues(dir / "times.i32", times);
    SaveValues(dir / "poses.f32", poses);
    SaveValues(dir / "queries.i32", queries);
    bool ok = false;
    const auto peer =
        RunPythonPeer(dir, "peer_catmull_rom.py", kCatmullRomPeer, {dir.string()}, ok);
    PrintBesidePeer(state,
                    {"numpy_catmull_rom_s", "the NumPy Catmull-Rom peer failed",
                     "numpy_catmull_rom_200k_s", "ratio_ours_over_numpy_catmull_rom"},
                    peer, ok, best, checksum);
}

void WorldStateMovieUpdate(benchmark::State& state)
{
    WorldStateKeyFrames core;
    RecordMovie(core, 100);
    core.manager->SetPlayKeyFrameSequence(true);
    core.manager->SetTime(250, false);
    for (auto _ : state)
        core.manager->Update(1.0f / 60.0f);
    benchmark::DoNotOptimize(core.world.Get<float>(B::SurfaceGlobalOpacity));
}

void WorldStateTrackSaveAndLoad(benchmark::State& state)
{
    WorldStateKeyFrames core;
    RecordMovie(core, 1);
    // 500 key frames of full world states, each its own copy; saving is what the track
    // does after every change (the whole track encoded and written), loading is the
    // track's own load through the checking entry.
    std::map<int32_t, WorldStateKeyFrame> keyFrames;
    for (int32_t k = 0; k < 500; ++k)
    {
        core.world.Set(B::SurfaceGlobalOpacity, float(k) / 500.0f);
        core.world.Clone(keyFrames[k * 500].state);
    }
    const fs::path folder = Folder() / "store";
    fs::remove_all(folder);
    ProjectIO::DBAccessor store = ProjectIO::DBAccessor::Open(folder, true);
    double saving = 0.0, loading = 0.0;
    size_t bytes = 0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        const std::string value = KeyFrameStorage::EncodeWorldStateTrack(keyFrames);
        store.PutRaw("default::worldStateTrack", value);
        saving += std::chrono::duration<double>(Clock::now() - start).count();
        bytes = value.size();
        start = Clock::now();
        WorldStateTrack loaded(&core);
        loaded.Load(store);
        loading += std::chrono::duration<double>(Clock::now() - start).count();
        if (loaded.GetKeyFrames().size() != 500)
            state.SkipWithError("the track did not come back");
    }
    std::printf(
        "track_bytes: %zu, save_500_keyframes_ms: %.3f ms, load_500_keyframes_ms: %.3f ms\n", bytes,
        1000.0 * saving / double(state.iterations()),
        1000.0 * loading / double(state.iterations()));
}
} // namespace

BENCHMARK(CameraTrackVsNumpyCatmullRom)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorldStateMovieUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(WorldStateTrackSaveAndLoad)->Iterations(5)->Unit(benchmark::kMillisecond);
