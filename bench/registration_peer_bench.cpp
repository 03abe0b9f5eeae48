// Image-series registration of a brain volume (MRIcron's colin27 template, every
// VE_REGISTRATION_STEP-th voxel, default 2: 91 x 109 x 91) in one run, beside its peers:
//   - translation recovery: the volume shifted by (1.7, -3.1, 2.4) voxels, registered by
//     ElastixRegistration (its default maps) from the slices to the written fixed and
//     registered files, beside two peers doing that same task on the same slices:
//     `elastix` by hand with the same maps (the same transforms estimated), and
//     scikit-image's phase_cross_correlation (the tool a user recovering a shift would
//     choose) with the slices read, the estimated shift applied by scipy.ndimage.shift and
//     both volumes written stretched onto 16 bits as ours are. Each answer is checked the
//     same way: the shift left between its written fixed and registered volumes, in
//     voxels. The former figure, the estimate alone on arrays in memory, is printed
//     beside it;
//   - the full default registration of a rotated and shifted pair by ElastixRegistration
//     (from WriteRegisteredFiles until the progress reads 1.0: conversion, the program,
//     the written files) beside running `elastix` by hand on the same volumes and
//     parameter maps, the fastest of alternating runs of each; goal: ours within 1.2 x.
// Data go to VE_REGISTRATION_DIR (default /tmp/veltrin-registration-<step>), made once.
// The machine may be shared: compare only figures of the same run.
#include "PeerResults.h"
#include "foundation/voxels/imageprocessing/registration/ElastixRegistration.h"
#include "foundation/voxels/imageprocessing/registration/detail/ElastixRun.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* kMakeData = R"(
import os, sys, time
import numpy, nibabel, scipy.ndimage, tifffile
out, step = sys.argv[1], int(sys.argv[2])
brain = numpy.asarray(nibabel.load("/usr/share/mricron/templates/ch2.nii.gz").dataobj)
fixed = numpy.ascontiguousarray(brain[::step, ::step, ::step].transpose(2, 1, 0)).astype(numpy.float32)
shifted = scipy.ndimage.shift(fixed, (1.7, -3.1, 2.4), order=3)
turned = scipy.ndimage.shift(scipy.ndimage.rotate(fixed, 6.0, axes=(1, 2), reshape=False, order=3),
                             (1.0, -2.0, 3.0), order=3)
def mha(name, v):
    with open(os.path.join(out, name), "wb") as f:
        f.write(("ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                 "ElementSpacing = 1 1 1\nOffset = 0 0 0\nTransformMatrix = 1 0 0 0 1 0 0 0 1\n"
                 "DimSize = %d %d %d\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n"
                 % (v.shape[2], v.shape[1], v.shape[0])).encode())
        f.write(numpy.ascontiguousarray(v, "<f4").tobytes())
for name, v in (("fixed", fixed), ("shifted", shifted), ("turned", turned)):
    os.makedirs(os.path.join(out, name))
    for z, plane in enumerate(v):
        tifffile.imwrite(os.path.join(out, name, "z%03d.tif" % z), plane)
    numpy.save(os.path.join(out, name + ".npy"), v)
    mha(name + ".mha", v)
)";

constexpr const char* kPeer = R"(
import glob, os, sys, time
import numpy, scipy.ndimage, tifffile
from skimage.registration import phase_cross_correlation
out = sys.argv[1]
truth = numpy.array((1.7, -3.1, 2.4))
# The former figure: the estimate alone, on the arrays in memory.
fixed = numpy.load(out + "/fixed.npy"); shifted = numpy.load(out + "/shifted.npy")
start = time.perf_counter()
shift, _, _ = phase_cross_correlation(fixed, shifted, upsample_factor=100)
print("peer_estimate_seconds: %f s" % (time.perf_counter() - start))
print("peer_estimate_error: %f voxels" % numpy.linalg.norm(shift + truth))
# Our task: the slices in, the fixed and the registered volume written as 16 bits.
def stretched(v):
    low, high = float(v.min()), float(v.max())
    scale = 65535.0 / (high - low) if high > low else 0.0
    return numpy.rint((v - low) * scale).astype(numpy.uint16)
start = time.perf_counter()
fixed = numpy.stack([tifffile.imread(f) for f in sorted(glob.glob(out + "/fixed/*.tif"))])
moving = numpy.stack([tifffile.imread(f) for f in sorted(glob.glob(out + "/shifted/*.tif"))])
shift, _, _ = phase_cross_correlation(fixed, moving, upsample_factor=100)
registered = scipy.ndimage.shift(moving, shift, order=3)
tifffile.imwrite(out + "/out/peer_fixed.tif", stretched(fixed))
tifffile.imwrite(out + "/out/peer_shifted.tif", stretched(registered))
print("peer_seconds: %f s" % (time.perf_counter() - start))
def left(a, b):
    a = tifffile.imread(a).astype(numpy.float64); b = tifffile.imread(b).astype(numpy.float64)
    return numpy.linalg.norm(phase_cross_correlation(a, b, upsample_factor=100)[0])
def mha(path):
    with open(path, "rb") as f:
        data = f.read()
    header, _, body = data.partition(b"ElementDataFile = LOCAL\n")
    size = [int(v) for line in header.decode().splitlines() if line.startswith("DimSize")
            for v in line.split("=")[1].split()]
    return numpy.frombuffer(body, "<f4").reshape(size[::-1]).astype(numpy.float64)
print("peer_error: %f voxels" % left(out + "/out/peer_fixed.tif", out + "/out/peer_shifted.tif"))
print("ours_error: %f voxels" % left(out + "/out/fixed.tif", out + "/out/shifted.tif"))
by_hand = mha(out + "/by-hand/result.2.mha")
print("by_hand_error: %f voxels" % numpy.linalg.norm(
    phase_cross_correlation(fixed.astype(numpy.float64), by_hand, upsample_factor=100)[0]))
)";

struct Data
{
    fs::path dir;
    std::string error;
};

std::vector<std::string> Slices(const fs::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string RunPython(const Data& d, const char* code, const std::string& arguments,
                      std::map<std::string, double>& values)
{
    const fs::path script = d.dir / "script.py";
    std::ofstream(script) << code;
    bool ok = false;
    values = RunPeer("/usr/bin/python3 '" + script.string() + "' " + arguments, ok);
    return ok ? "" : "the Python script failed";
}

const Data& TheData()
{
    static const Data data = []
    {
        Data d;
        const std::string step = EnvOr("VE_REGISTRATION_STEP", "2");
        d.dir = EnvOr("VE_REGISTRATION_DIR", "/tmp/veltrin-registration-" + step);
        if (!fs::exists(d.dir / "done"))
        {
            fs::remove_all(d.dir);
            fs::create_directories(d.dir);
            std::map<std::string, double> unused;
            // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on
            // a path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
            d.error = RunPython(d, kMakeData, "'" + d.dir.string() + "' " + step, unused);
#pragma GCC diagnostic pop
            if (d.error.empty())
            {
                std::ofstream(d.dir / "done");
            }
        }
        fs::create_directories(d.dir / "out");
        return d;
    }();
    return data;
}

bool SkippedWithoutData(const Data& d, benchmark::State& state)
{
    if (!d.error.empty())
    {
        state.SkipWithError(d.error.c_str());
    }
    return !d.error.empty();
}

// Seconds from WriteRegisteredFiles until the job ended; negative on failure.
double RegisterWithEngine(const Data& d, const std::string& moving, std::string& error)
{
    ElastixRegistration registration;
    registration.AddImageSeries(Slices(d.dir / "fixed"));
    registration.AddImageSeries(Slices(d.dir / moving));
    const Clock::time_point start = Clock::now();
    if (!registration.WriteRegisteredFiles(
            {(d.dir / "out" / "fixed.tif").string(), (d.dir / "out" / (moving + ".tif")).string()}))
    {
        error = "the job was refused";
        return -1.0;
    }
    while (registration.GetProgress() < 1.0f)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    error = registration.GetFailureReason();
    return error.empty() ? seconds : -1.0;
}

// Seconds of `elastix` run by hand on the volumes and maps the engine uses; negative on
// failure.
double RegisterByHand(const Data& d, const std::string& moving)
{
    const fs::path byHand = d.dir / "by-hand";
    fs::remove_all(byHand);
    fs::create_directories(byHand);
    std::string command = "elastix -f '" + (d.dir / "fixed.mha").string() + "' -m '" +
                          (d.dir / (moving + ".mha")).string() + "' -out '" + byHand.string() + "'";
    const std::vector<std::string> maps = RegistrationDetail::DefaultParameterMaps();
    for (size_t i = 0; i < maps.size(); ++i)
    {
        const fs::path file = byHand / ("parameters." + std::to_string(i) + ".txt");
        std::ofstream(file) << maps[i];
        command += " -p '" + file.string() + "'";
    }
    const Clock::time_point start = Clock::now();
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return status == 0 ? seconds : -1.0;
}

void BM_TranslationRecovery(benchmark::State& state)
{
    const Data& d = TheData();
    if (SkippedWithoutData(d, state))
    {
        return;
    }
    for (auto _ : state)
    {
        std::string error;
        const double ours = RegisterWithEngine(d, "shifted", error);
        if (ours < 0.0)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        const double byHand = RegisterByHand(d, "shifted");
        if (byHand < 0.0)
        {
            state.SkipWithError("elastix by hand failed");
            return;
        }
        std::map<std::string, double> peer;
        if (!(error = RunPython(d, kPeer, "'" + d.dir.string() + "'", peer)).empty())
        {
            state.SkipWithError(error.c_str());
            return;
        }
        state.counters["ours_s"] = ours;
        state.counters["ours_err_vox"] = peer["ours_error"];
        state.counters["peer_s"] = peer["peer_seconds"];
        state.counters["peer_err_vox"] = peer["peer_error"];
        state.counters["by_hand_s"] = byHand;
        state.counters["by_hand_err_vox"] = peer["by_hand_error"];
        state.counters["time_ratio"] = ours / peer["peer_seconds"];
        state.counters["ratio_to_by_hand"] = ours / byHand;
        // The former comparison: our whole task against the peer's estimate alone.
        state.counters["estimate_only_s"] = peer["peer_estimate_seconds"];
        state.counters["estimate_only_err_vox"] = peer["peer_estimate_error"];
        state.counters["time_ratio_to_estimate_only"] = ours / peer["peer_estimate_seconds"];
        // A shift left of more than a voxel is not a recovered translation.
        for (const char* side : {"ours_error", "peer_error", "by_hand_error"})
            if (!(peer[side] < 1.0))
                state.SkipWithError((std::string(side) + " is a voxel or more").c_str());
    }
}
BENCHMARK(BM_TranslationRecovery)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The two sides run in the order ours, by hand, by hand, ours ... (VE_REGISTRATION_ROUNDS
// pairs, default 2) and the fastest run of each is compared, so that neither gains from
// running first or from a quieter moment of a shared machine.
void BM_FullRegistrationBesideElastixByHand(benchmark::State& state)
{
    const Data& d = TheData();
    if (SkippedWithoutData(d, state))
    {
        return;
    }
    const int rounds = std::max(1, std::atoi(EnvOr("VE_REGISTRATION_ROUNDS", "2").c_str()));
    for (auto _ : state)
    {
        double ours = 1e30, byHand = 1e30;
        for (int round = 0; round < rounds; ++round)
        {
            for (int side = 0; side < 2; ++side)
            {
                const bool oursNow = (side == 0) == (round % 2 == 0);
                std::string error;
                const double seconds =
                    oursNow ? RegisterWithEngine(d, "turned", error) : RegisterByHand(d, "turned");
                if (seconds < 0.0)
                {
                    state.SkipWithError(oursNow ? error.c_str() : "elastix by hand failed");
                    return;
                }
                (oursNow ? ours : byHand) = std::min(oursNow ? ours : byHand, seconds);
            }
        }
        state.counters["ours_s"] = ours;
        state.counters["by_hand_s"] = byHand;
        state.counters["ratio"] = ours / byHand;
    }
}
BENCHMARK(BM_FullRegistrationBesideElastixByHand)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
} // namespace
