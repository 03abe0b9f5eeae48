// The narration player in one run beside its peer:
//   - a 10-minute narration (30 records a second of a placement and a viewer message, the
//     narrator's voice every 1,354 samples, a snapshot every 3 s) played at 60 frames a
//     second: the player's own work per frame (goal: at most 0.2 ms) and its records per
//     second beside Python walking the same stream with struct; prints the ratio;
//   - seeks to ten places of it (goal: at most 150 ms each);
//   - a minute recorded (60 frames a second, a thumbnail a second, a snapshot every 3 s):
//     the memory it takes, stated per minute.
//
// Settings (environment):
//   VE_NARRATION_BENCH_DIR  where the stream goes (default /tmp/veltrin-narration-bench)
//   VE_PYTHON               the peer's interpreter (default /usr/bin/python3)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "PeerResults.h"
#include "ProcessMemory.h"

#include "datalibraries/narration/NarrationFile.h"
#include "narration/NarrationPlayer.h"
#include "narration/NeutralNarrationServices.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

class BenchServices final : public NeutralNarrationServices
{
public:
    BenchServices() { world.Reset(); }
    StateSync::WorldState* GetWorldState() const override { return &world; }
    void ResetWorldState() override { world.Reset(); }
    bool StartClientRecording(const Qe::FileHandle& stream) override
    {
        recording = stream;
        return true;
    }
    void RequestCapture(int width, int height,
                        std::function<void(const Raster&)> onCaptured) override
    {
        Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
        onCaptured(picture);
    }
    mutable StateSync::WorldState world;
    Qe::FileHandle recording;
};

template <typename T> void Put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// One frame's record as the session client writes it: the placement and the viewer.
std::string FrameRecord(double time)
{
    std::string messages;
    glm::mat4 placement(1.0f);
    placement[3] = glm::vec4(float(time), 0.0f, 1.0f, 1.0f);
    Put(messages, int32_t(201));
    Put(messages, placement);
    Put(messages, int32_t(233));
    Put(messages, glm::vec3(float(time), 1.0f, 1.6f));
    std::string record;
    Put(record, time);
    Put(record, int32_t(messages.size()));
    return record + messages;
}

std::string VoiceRecord(double time)
{
    std::string record;
    Put(record, time);
    Put(record, int32_t(2728));
    Put(record, int32_t(400));
    Put(record, int32_t(0));
    Put(record, time);
    Put(record, int32_t(2708));
    record.append(2708, '\x11');
    return record;
}

struct Narration
{
    NarrationFile file;
    std::string stream;
    size_t records = 0;
};

const Narration& TenMinutes()
{
    static const Narration narration = []
    {
        Narration made;
        made.file.header.formatVersion = 5;
        StateSync::WorldState state;
        state.Reset();
        double nextVoice = 0.0;
        double nextSnapshot = 3.0;
        for (int frame = 0; frame < 600 * 30; ++frame)
        {
            const double time = frame / 30.0;
            while (nextVoice <= time)
            {
                made.stream += VoiceRecord(nextVoice);
                nextVoice += 1354.0 / 12000.0;
                ++made.records;
            }
            if (time >= nextSnapshot)
            {
                NarrationFile::NarrationIndexEntry entry;
                state.Clone(entry.state);
                entry.fileOffset = made.stream.size();
                made.file.narrationIndex[time] = std::move(entry);
                nextSnapshot += 3.0;
            }
            made.stream += FrameRecord(time);
            ++made.records;
        }
        NarrationFile::NarrationIndexEntry first;
        state.Clone(first.state);
        made.file.narrationIndex[-1.0] = std::move(first);
        made.file.narration.recording =
            Qe::FileHandle(std::make_unique<MemoryFileAppenable>(made.stream.size()), "");
        made.file.narration.recording.Write(made.stream.data(), made.stream.size());
        made.file.narration.recording.Seek(0);
        made.file.audioTrack = Qe::FileHandle();
        return made;
    }();
    return narration;
}

// Starts the narration and runs past the presentation fade (no clock yet).
void Start(NarrationPlayer& player, const Narration& narration)
{
    narration.file.narration.recording.Seek(0);
    player.PlayPresentation("bench", narration.file);
    for (int frame = 0; frame < 4; ++frame)
        player.Update(0.5f);
}

void BM_PlayTenMinutes(benchmark::State& state)
{
    const Narration& narration = TenMinutes();
    double seconds = 0.0;
    int frames = 0;
    float reached = 0.0f;
    for (auto _ : state)
    {
        BenchServices services;
        NarrationPlayer player(&services);
        Start(player, narration);
        frames = 0;
        const auto start = Clock::now();
        while (player.GetState() == NarrationPlayer::Playing)
        {
            player.Update(1.0f / 60.0f);
            ++frames;
        }
        seconds = Seconds(start);
        state.SetIterationTime(seconds);
        // The last record's placement, as evidence that every record was applied.
        reached =
            services.world.Get<glm::mat4>(StateSync::WorldStateBlock::ProjectTransformation)[3][0];
    }
    const double perFrameMs = seconds / frames * 1000.0;
    const double ours = double(narration.records) / seconds;
    const fs::path folder = SettingFolder("VE_NARRATION_BENCH_DIR", "/tmp/veltrin-narration-bench");
    const fs::path file = folder / "stream.bin";
    std::ofstream(file, std::ios::binary) << narration.stream;
    bool ok = false;
    const auto peer =
        RunPeer(EnvOr("VE_PYTHON", "/usr/bin/python3") + " '" + std::string(VE_PROJECT_DIR) +
                    "/bench/peer_narration_records.py' '" + file.string() + "'",
                ok);
    fs::remove(file);
    Print("frames", frames, "frames");
    Print("placement_reached", reached, "s");
    Print("player_per_frame", perFrameMs, "ms");
    Print("player_records_per_second", ours, "records/s");
    if (ok && peer.count("python_walk"))
    {
        const double theirs = peer.at("python_records") / peer.at("python_walk");
        Print("python_records_per_second", theirs, "records/s");
        Print("ratio_ours_over_python", ours / theirs, "");
        state.counters["ratio"] = ours / theirs;
    }
    state.counters["ms_per_frame"] = perFrameMs;
}
BENCHMARK(BM_PlayTenMinutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Seek(benchmark::State& state)
{
    const Narration& narration = TenMinutes();
    BenchServices services;
    NarrationPlayer player(&services);
    Start(player, narration);
    double slowest = 0.0;
    for (auto _ : state)
    {
        for (const double to : {590.0, 12.5, 300.2, 45.0, 599.0, 1.0, 451.7, 222.2, 100.0, 0.0})
        {
            const auto start = Clock::now();
            player.Seek(to);
            slowest = std::max(slowest, Seconds(start));
        }
        state.SetIterationTime(slowest);
    }
    Print("slowest_seek", slowest * 1000.0, "ms");
    state.counters["slowest_ms"] = slowest * 1000.0;
}
BENCHMARK(BM_Seek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecordOneMinute(benchmark::State& state)
{
    double perMinute = 0.0;
    for (auto _ : state)
    {
        BenchServices services;
        NarrationPlayer player(&services);
        const size_t before = StatmResidentBytes();
        player.RecordWithCountdown("bench");
        for (int frame = 0; frame < 12; ++frame)
            player.Update(0.25f);
        const auto start = Clock::now();
        for (int frame = 0; frame < 60 * 60; ++frame)
        {
            const double time = frame / 60.0;
            player.Update(1.0f / 60.0f);
            // The client's records of the frame, and the voice.
            const std::string record =
                FrameRecord(time) + (frame % 7 == 0 ? VoiceRecord(time) : std::string());
            services.recording.Write(record.data(), record.size());
        }
        state.SetIterationTime(Seconds(start));
        perMinute = double(StatmResidentBytes() - std::min(before, StatmResidentBytes()));
        player.StopRecording();
        player.DiscardRecording();
    }
    Print("recording_memory_per_minute", perMinute / (1024.0 * 1024.0), "MiB");
    state.counters["MiB_per_minute"] = perMinute / (1024.0 * 1024.0);
}
BENCHMARK(BM_RecordOneMinute)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
