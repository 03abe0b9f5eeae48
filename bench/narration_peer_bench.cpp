// The narration and supplemental libraries, in one run beside their peers:
//   - a 200 MB narration (a 150 MB record stream, 50 MB of audio, 100 seek points with whole
//     world states and drawings, 20 thumbnails) read from disk and written back durably,
//     beside Python reading the same file with struct; prints both times and the ratio;
//   - adding a 4032 x 3024 PNG to the supplemental library (decoded, scaled to 1080 x 810,
//     encoded and stored) beside Pillow opening, scaling and saving it; prints the ratio.
//
// Settings (environment):
//   VE_DATALIBRARIES_DIR  where the files go (default /tmp/veltrin-datalibraries)
//   VE_PYTHON             the peers' interpreter (default /usr/bin/python3)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "DataLibraryBench.h"
#include "PeerResults.h"

#include "capture/saveimage/SaveImage.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/narration/NarrationFile.h"
#include "datalibraries/narration/NarrationWriters.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldStateRecord.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

std::string Python()
{
    return EnvOr("VE_PYTHON", "/usr/bin/python3");
}

// The narration of the comparison, and the size of each of its world-state records.
std::pair<fs::path, size_t> BigNarration()
{
    const fs::path path = DataLibraryBenchFolder() / "big.ven";
    NarrationFile file;
    file.header.formatVersion = 5;
    file.projectNames = {"Brain", "Heart"};
    file.narration.narrationDurationSeconds = 600;
    file.narration.recording = FilledMemoryFile(150u << 20, 'r');
    file.audioTrack = FilledMemoryFile(50u << 20, 'a');
    StateSync::WorldState state;
    state.Reset();
    for (int i = 0; i < 100; ++i)
    {
        NarrationFile::NarrationIndexEntry entry;
        state.Clone(entry.state);
        entry.fileOffset = size_t(i) * 1000;
        entry.drawingNodes.assign(32, {});
        entry.drawingNodes[0].resize(50);
        file.narrationIndex[i * 6.0] = entry;
    }
    for (int i = 0; i < 20; ++i)
        file.seekThumbnails[i * 30.0] = Raster::ConstructEmpty(Raster::RGBA8, {256, 144, 1});
    const std::string bytes = NarrationWriters::EncodeNarrationFile(file);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    Qe::FileHandle record(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Write(record, state);
    return {path, record.GetSize()};
}

void NarrationBesidePythonStruct(benchmark::State& state)
{
    const fs::path home = DataLibraryBenchFolder() / "narrationhome";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const auto [path, recordSize] = BigNarration();
    double read = 0.0, write = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        NarrationFile file;
        Qe::FileHandle handle =
            Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
        QeSerialisation::Read(handle, file);
        read = Seconds(start);
        // Written as the library writes: encoded, then replaced durably below the root.
        const auto writing = Clock::now();
        if (!NarrationWriters::WriteNarrationFile(file, "narration/big.ven"))
            state.SkipWithError("the narration was not written");
        write = Seconds(writing);
    }
    bool ok = false;
    const auto peer = RunPeer(Python() + " " + VE_PROJECT_DIR "/bench/peer_narration_struct.py " +
                                  path.string() + " " + std::to_string(recordSize),
                              ok);
    Print("narration_bytes", double(fs::file_size(path)), "B");
    Print("ours_read", read, "s");
    Print("ours_write", write, "s");
    if (ok && peer.count("python_read"))
    {
        Print("python_struct_read", peer.at("python_read"), "s");
        Print("ratio_read_ours_over_python", read / peer.at("python_read"), "");
    }
    state.counters["read_s"] = read;
    fs::remove(path);
    fs::remove_all(home);
}
BENCHMARK(NarrationBesidePythonStruct)->Iterations(1)->Unit(benchmark::kSecond);

void AddLargePictureBesidePillow(benchmark::State& state)
{
    const fs::path home = DataLibraryBenchFolder() / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ConfigFiles::SetSettingsFolder(home);
    ConfigFiles::SetResourceReader(ConfigFiles::FolderReader(fs::path(VE_PROJECT_DIR) / "data"));
    ConfigManager::LoadConfig();
    const fs::path source = DataLibraryBenchFolder() / "photo.png";
    {
        Raster picture = Raster::ConstructEmpty(Raster::RGB8, {4032, 3024, 1});
        uint8_t* bytes = picture.GetData();
        for (size_t i = 0; i < size_t(4032) * 3 * 3024; ++i)
            bytes[i] = uint8_t((i * 7) ^ (i >> 9));
        const std::vector<uint8_t> png = Raster2PNG(picture);
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    SupplementalLibrary library;
    library.ReloadLibrary();
    const int runs = 3;
    double ours = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (int i = 0; i < runs; ++i)
            benchmark::DoNotOptimize(library.AddFile(source, ""));
        ours = Seconds(start) / runs;
    }
    bool ok = false;
    const auto peer = RunPeer(
        Python() + " " + VE_PROJECT_DIR "/bench/peer_pillow_resize.py " + source.string() + " " +
            (DataLibraryBenchFolder() / "pillow.png").string() + " " + std::to_string(runs),
        ok);
    Print("ours_add_4032x3024", ours, "s");
    if (ok && peer.count("pillow_add"))
    {
        Print("pillow_add_4032x3024", peer.at("pillow_add"), "s");
        Print("ratio_add_ours_over_pillow", ours / peer.at("pillow_add"), "");
    }
    ConfigFiles::SetSettingsFolder({});
    ConfigFiles::SetResourceReader({});
    fs::remove_all(home);
}
BENCHMARK(AddLargePictureBesidePillow)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
