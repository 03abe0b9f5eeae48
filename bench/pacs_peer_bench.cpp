// The PACS client beside DCMTK's own command-line clients on the same archive
// (dcmqrscp on loopback), in one run:
//   - retrieving a 200-slice 512 x 512 CT study written by pydicom: DICOMQuery::Load
//     (C-GET into TempDCM) beside `getscu` into a folder; goal: ours within 1.25 x;
//   - a study query that returns 500 studies (the most one dcmqrscp storage area indexes):
//   DICOMQuery::Query beside `findscu`.
// Rounds alternate between ours and the peer; the ratio is the peer's median time over
// ours (above 1: ours is faster). The machine may be shared: compare figures of one run.
//
//   pacs_peer_bench [--slices=N] [--rows=N] [--studies=N] [Google Benchmark flags]
//
// --slices and --rows give the retrieved study (200 slices of 512 x 512 by default),
// --studies the number the query returns (500). The smallest run, to see that it works:
// pacs_peer_bench --slices=4 --rows=16 --studies=5
#include "BenchFigures.h"
#include "BenchMain.h"
#include "PythonWrittenFiles.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "pacs/DICOMQuery.h"

#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
int g_slices = 200;
int g_rows = 512;
int g_studies = 500;

constexpr const char* kWriteStudies = R"(
import os, sys
import numpy
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid, CTImageStorage
out = sys.argv[1]
slices, rows, studies = (int(value) for value in sys.argv[2:5])
def write(path, study, series, instance, rows, z):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CTImageStorage
    meta.MediaStorageSOPInstanceUID = instance
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID, ds.SOPInstanceUID = CTImageStorage, instance
    ds.StudyInstanceUID, ds.SeriesInstanceUID = study, series
    ds.PatientName, ds.PatientID, ds.StudyDate, ds.Modality = "Bench^Patient", "B1", "20260101", "CT"
    ds.StudyID, ds.SeriesNumber, ds.InstanceNumber = "1", 1, z + 1
    ds.Rows = ds.Columns = rows
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.ImagePositionPatient, ds.PixelSpacing = [0, 0, z], [0.5, 0.5]
    ds.PixelData = (numpy.random.default_rng(z).integers(0, 4096, (rows, rows), dtype=numpy.uint16)).tobytes()
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(path, write_like_original=False)
os.makedirs(out + "/big"); os.makedirs(out + "/many")
study, series = generate_uid(), generate_uid()
for z in range(slices):
    write("%s/big/%04d.dcm" % (out, z), study, series, generate_uid(), rows, z)
open(out + "/big.uid", "w").write(study)
for i in range(studies):
    write("%s/many/%05d.dcm" % (out, i), generate_uid(), generate_uid(), generate_uid(), 4, 0)
)";

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// One archive serving a folder of files, for the process's benchmarks.
struct Archive
{
    fs::path folder;
    int port = 0;
    pid_t pid = -1;

    Archive(const fs::path& files, const fs::path& work)
    {
        folder = work;
        fs::create_directories(folder / "db");
        std::string index = "timeout 600 dcmqridx '" + (folder / "db").string() + "'";
        for (const auto& entry : fs::directory_iterator(files))
            index += " '" + entry.path().string() + "'";
        index += " >/dev/null 2>&1";
        if (std::system(index.c_str()) != 0)
            return;
        port = FreePort();
        std::ofstream(folder / "qr.cfg")
            << "NetworkTCPPort = " << port << "\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
            << "HostTable BEGIN\nHostTable END\nVendorTable BEGIN\nVendorTable END\n"
            << "AETable BEGIN\nARCHIVE " << (folder / "db").string()
            << " RW (100000, 4096mb) ANY\nAETable END\n";
        const std::string config = (folder / "qr.cfg").string();
        const std::string portText = std::to_string(port);
        pid = fork();
        if (pid == 0)
        {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("timeout", "timeout", "1800", "dcmqrscp", "-c", config.c_str(), portText.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Archive()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    DicomServerInfo Server() const
    {
        DicomServerInfo server;
        server.name = "bench";
        server.aeTitle = "ARCHIVE";
        server.host = "127.0.0.1";
        server.port = std::to_string(port);
        return server;
    }
};

struct Setup
{
    PythonWrittenFiles files{
        "pacs",
        kWriteStudies,
        {std::to_string(g_slices), std::to_string(g_rows), std::to_string(g_studies)}};
    fs::path state = files.folder / "state";
    std::unique_ptr<Archive> big;
    std::unique_ptr<Archive> many;
    std::string studyUID;

    Setup()
    {
        if (!files.ok)
            return;
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        ConfigFiles::SetSettingsFolder(files.folder / "settings");
        ConfigFiles::SetResourceReader(
            ConfigFiles::FolderReader(fs::path(VE_PROJECT_DIR) / "data"));
        ConfigManager::LoadConfig();
        ConfigManager::SetStringVariable("aeTitle", "VELTRIN");
        std::ifstream(files.folder / "big.uid") >> studyUID;
        big = std::make_unique<Archive>(files.folder / "big", files.folder / "archive-big");
        many = std::make_unique<Archive>(files.folder / "many", files.folder / "archive-many");
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <class Ours, class Peer> void Compare(benchmark::State& state, Ours ours, Peer peer)
{
    std::vector<double> oursSeconds, peerSeconds;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        if (!ours())
        {
            state.SkipWithError("ours failed");
            return;
        }
        oursSeconds.push_back(Seconds(start));
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        if (!peer())
        {
            state.SkipWithError("the peer failed");
            return;
        }
        peerSeconds.push_back(Seconds(start));
        state.ResumeTiming();
    }
    state.counters["ours_s"] = Median(oursSeconds);
    state.counters["peer_s"] = Median(peerSeconds);
    state.counters["peer/ours"] = Median(peerSeconds) / Median(oursSeconds);
    Print("ours_seconds", Median(oursSeconds), "s");
    Print("peer_seconds", Median(peerSeconds), "s");
    Print("ratio_peer_over_ours", Median(peerSeconds) / Median(oursSeconds), "x");
}

void BM_RetrieveStudyBesideGetscu(benchmark::State& state)
{
    Setup& setup = TheSetup();
    if (!setup.big || setup.big->port == 0)
        return state.SkipWithError("no archive");
    const fs::path peerFolder = setup.files.folder / "getscu";
    Compare(
        state,
        [&]
        {
            const DicomLoadResult result =
                DICOMQuery().Load(setup.big->Server(), "", setup.studyUID);
            return result.succeeded && result.objectCount == g_slices;
        },
        [&]
        {
            fs::remove_all(peerFolder);
            fs::create_directories(peerFolder);
            const std::string command =
                "timeout 600 getscu -S -aet VELTRIN -aec ARCHIVE -od '" + peerFolder.string() +
                "' -k QueryRetrieveLevel=STUDY -k StudyInstanceUID=" + setup.studyUID +
                " 127.0.0.1 " + std::to_string(setup.big->port) + " >/dev/null 2>&1";
            return std::system(command.c_str()) == 0;
        });
}
BENCHMARK(BM_RetrieveStudyBesideGetscu)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_QueryFiveHundredStudiesBesideFindscu(benchmark::State& state)
{
    Setup& setup = TheSetup();
    if (!setup.many || setup.many->port == 0)
        return state.SkipWithError("no archive");
    Compare(
        state,
        [&] {
            return DICOMQuery().Query(setup.many->Server(), DicomEntry{}).size() ==
                   size_t(g_studies);
        },
        [&]
        {
            const std::string command =
                "timeout 600 findscu -S -aet VELTRIN -aec ARCHIVE -k QueryRetrieveLevel=STUDY "
                "-k StudyInstanceUID -k PatientName -k PatientID -k StudyDate -k StudyID "
                "-k StudyDescription -k ModalitiesInStudy 127.0.0.1 " +
                std::to_string(setup.many->port) + " >/dev/null 2>&1";
            return std::system(command.c_str()) == 0;
        });
}
BENCHMARK(BM_QueryFiveHundredStudiesBesideFindscu)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    g_slices = TakeCount(argc, argv, "--slices=", g_slices);
    g_rows = TakeCount(argc, argv, "--rows=", g_rows);
    g_studies = TakeCount(argc, argv, "--studies=", g_studies);
    return RunBenchmarks(argc, argv, [] {});
}
