// The classroom's bulk work: the CRC-32 of a 1 GiB file beside Python's zlib.crc32 over the
// same file in the same run (seconds and the ratio, zlib / ours, higher is better); a sync of
// 100 published files of 1 MB from the loopback storage peer (npm's s3rver) through
// botocore-presigned GETs, with this process's resident memory growth; and the import of an
// old local database of 1,000 cards with pictures into a card store.
#include "PeerResults.h"
#include "ProcessMemory.h"
#include "capture/saveimage/SaveImage.h"
#include "classroomsync/ClassroomFileSync.h"
#include "classroomsync/detail/ClassroomFiles.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "foundation/voxels/raster/Raster.h"
#include "online/detail/LegacyImport.h"
#include "online/http/HttpTestUtil.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "platform/aws/S3rverPeer.h"
#include "studio/CardManager.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <json/value.h>
#include <json/writer.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace
{
constexpr size_t kMiB = size_t(1) << 20;

void WritePattern(const fs::path& path, size_t bytes, unsigned seed)
{
    std::ofstream out(path, std::ios::binary);
    std::string piece(kMiB, '\0');
    for (size_t written = 0; written < bytes; written += piece.size())
    {
        for (size_t i = 0; i < piece.size(); ++i)
            piece[i] = char((i * 131 + written / kMiB + seed) & 0xFF);
        out.write(piece.data(), std::streamsize(std::min(piece.size(), bytes - written)));
    }
}

void BM_Crc32BesidePythonZlib(benchmark::State& state)
{
    VeTest::TempDir folder;
    const fs::path file = folder.Path() / "one-gib.bin";
    WritePattern(file, size_t(1) << 30, 0);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::string ours = Classroom::FileChecksum(file);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool ran = false;
        const auto peer =
            RunPeer("timeout 600 /usr/bin/python3 -c \"import base64, sys, time, zlib\n"
                    "start = time.perf_counter(); crc = 0\n"
                    "with open(sys.argv[1], 'rb') as f:\n"
                    "    for piece in iter(lambda: f.read(1 << 16), b''):\n"
                    "        crc = zlib.crc32(piece, crc)\n"
                    "print('seconds: %f' % (time.perf_counter() - start))\n"
                    "print('same: %d' % (base64.b64encode(crc.to_bytes(4, 'big')).decode() == "
                    "sys.argv[2]))\" '" +
                        file.string() + "' '" + ours + "'",
                    ran);
        if (!ran || peer.at("same") != 1.0)
        {
            state.SkipWithError("the peer did not run or its checksum differs");
            return;
        }
        state.counters["ours_s"] = seconds;
        state.counters["zlib_s"] = peer.at("seconds");
        state.counters["ratio"] = peer.at("seconds") / seconds;
        std::printf("CRC-32 of 1 GiB: ours %.3f s, Python zlib %.3f s, ratio %.2f\n", seconds,
                    peer.at("seconds"), peer.at("seconds") / seconds);
    }
}
BENCHMARK(BM_Crc32BesidePythonZlib)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SyncHundredFilesFromStorage(benchmark::State& state)
{
    VeTest::TempDir home;
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (home.Path() / "state").c_str(), 1);
    ConfigFiles::SetSettingsFolder(home.Path() / "settings");
    ConfigFiles::SetResourceReader(ConfigFiles::FolderReader(fs::path(VE_PROJECT_DIR) / "data"));
    ConfigManager::LoadConfig();
    CloudTest::S3rverPeer storage("classroom");
    if (!storage.Ready())
    {
        state.SkipWithError("s3rver is installed by scripts/install-deps.sh");
        return;
    }
    WebUtils::Service::GetInstance().Init(3, WebUtils::ConnectionSettings(5, 60));
    constexpr int kFiles = 100;
    std::map<std::string, std::string> checksums, presigned;
    std::string arguments;
    for (int i = 0; i < kFiles; ++i)
    {
        const std::string name = "file" + std::to_string(i) + ".vem";
        const fs::path source = home.Path() / name;
        WritePattern(source, 1000000, unsigned(i));
        checksums["A/" + name] = Classroom::FileChecksum(source);
        arguments += " A/" + name + " " + source.string();
    }
    const std::string urls = CloudTest::CommandOutput("python3 " + std::string(VE_PROJECT_DIR) +
                                                      "/tests/classroomsync/presign_objects.py " +
                                                      storage.Url() + " classroom" + arguments);
    size_t start = 0;
    for (int i = 0; i < kFiles; ++i)
    {
        const size_t end = urls.find('\n', start);
        presigned["file" + std::to_string(i) + ".vem"] = urls.substr(start, end - start);
        start = end + 1;
    }
    HttpTest::TestHttpServer backEnd(
        [&](const HttpTest::ReceivedRequest& request, HttpTest::Exchange& exchange)
        {
            Json::Value answer;
            if (request.target.rfind("/getAdminFiles/", 0) == 0)
            {
                answer = Json::Value(Json::objectValue);
                for (const auto& [name, checksum] : checksums)
                    answer[name] = checksum;
            }
            else
            {
                answer = Json::Value(Json::arrayValue);
                for (const auto& [name, checksum] : checksums)
                    answer.append(presigned[name.substr(2)]);
            }
            exchange.Respond(200, Json::writeString(Json::StreamWriterBuilder(), answer),
                             {{"Content-Type", "application/json"}});
        });
    Json::Value table(Json::objectValue);
    table["classroom"] = backEnd.Url("");
    ConfigManager::SetStringVariable("serviceBaseUrls",
                                     Json::writeString(Json::StreamWriterBuilder(), table));
    ConfigManager::SetStringVariable("classroomAccountKey", "bench");
    VolumeLibrary volumes;
    volumes.ReloadLibrary();
    PresentationLibrary presentations(&volumes);
    for (auto _ : state)
    {
        ClassroomFileSync sync(&volumes, &presentations);
        const uint64_t before = ResidentBytes();
        // The peak from here on.
        std::ofstream("/proc/self/clear_refs") << "5";
        const auto begin = std::chrono::steady_clock::now();
        sync.SyncEducationFiles();
        HttpTest::WaitUntil([&] { return !sync.IsSyncing(); }, std::chrono::minutes(5));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!sync.GetSyncError().empty() || sync.GetDownloadItemizedProgress().first != kFiles)
        {
            state.SkipWithError(("the sync failed: " + sync.GetSyncError()).c_str());
            return;
        }
        const double growth = double(PeakResidentBytes() - before) / double(kMiB);
        state.counters["seconds"] = seconds;
        state.counters["memory_growth_MiB"] = growth;
        std::printf("100 files of 1 MB synced in %.3f s, resident memory growth %.1f MiB\n",
                    seconds, growth);
    }
}
BENCHMARK(BM_SyncHundredFilesFromStorage)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportThousandCards(benchmark::State& state)
{
    VeTest::TempDir folder;
    const fs::path database = folder.Path() / "localdb.sqlite";
    const fs::path media = folder.Path() / "media";
    fs::create_directories(media);
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    std::string sql =
        "CREATE TABLE OstrelnoteBackend_volumeattachment (id INTEGER, project TEXT, renderer "
        "TEXT, scenePose TEXT, options TEXT, frame INTEGER);"
        "CREATE TABLE OstrelnoteBackend_slidertable (id INTEGER, name TEXT, value REAL, "
        "attachment INTEGER);"
        "CREATE TABLE OstrelnoteBackend_card (id INTEGER, title TEXT, picture TEXT, description "
        "TEXT, c4, c5, c6, pose TEXT, c8, c9, key TEXT, c11, attachment INTEGER);"
        "INSERT INTO OstrelnoteBackend_volumeattachment VALUES (1, 'Brain', 's', '', 'x,A,B', 0);"
        "INSERT INTO OstrelnoteBackend_slidertable VALUES (1, 'intensityR', 1, 1);"
        "BEGIN;";
    for (int i = 0; i < 1000; ++i)
        sql += "INSERT INTO OstrelnoteBackend_card VALUES (" + std::to_string(i) + ", 'Card " +
               std::to_string(i) +
               "', 'picture.png', 'd', 0, 0, 0, '{\"position\":{\"X\":1}}', 0, 0, 'key" +
               std::to_string(i) + "', 0, 1);";
    sql += "COMMIT;";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // One small picture that every card names: the decode, resize and encode run per card.
    {
        Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(160, 96, 1));
        const std::vector<uint8_t> png = Raster2PNG(picture);
        std::ofstream(media / "picture.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    for (auto _ : state)
    {
        VeTest::TempDir store;
        CardManager cards(nullptr, store.Path() / "cards");
        const auto begin = std::chrono::steady_clock::now();
        const Ve::Result<int> imported = LegacyDb::ImportDatabase(database, media, cards);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!imported || imported.Value() != 1000)
        {
            state.SkipWithError("the import failed");
            return;
        }
        state.counters["seconds"] = seconds;
        std::printf("1,000 cards imported in %.3f s\n", seconds);
    }
}
BENCHMARK(BM_ImportThousandCards)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
