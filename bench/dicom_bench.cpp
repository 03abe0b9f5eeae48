// Plane reads of the DICOM reader, as the conversion runs them: every plane of a
// series walks its file's header and reads (or decodes) its frame of the pixel data;
// a multi-frame file's header is walked once. Rates
// are in bytes of decoded voxels per second. The JPEG decoders are registered by the
// reader on first use.
//
// The sample files come from Debian's python3-pydicom; a series of 512 x 512
// 16-bit planes is written to a temporary folder for a size that real CT has.
#include "PythonWrittenFiles.h"
#include "foundation/voxels/readers/dicom/DICOMReader.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::filesystem::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

std::string LE16(uint16_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}

std::string LE32(uint32_t v)
{
    return LE16(uint16_t(v & 0xFFFF)) + LE16(uint16_t(v >> 16));
}

std::string Element(uint16_t group, uint16_t element, const std::string& vr,
                    const std::string& value)
{
    if (vr == "OW" || vr == "OB")
    {
        return LE16(group) + LE16(element) + vr + std::string(2, '\0') +
               LE32(uint32_t(value.size())) + value;
    }
    return LE16(group) + LE16(element) + vr + LE16(uint16_t(value.size())) + value;
}

// An explicit little-endian CT-like file: `frames` frames of signed 16-bit samples
// at position z (Number of Frames only when there are several).
void WriteFrames(const std::filesystem::path& path, int edge, int z, int frames)
{
    const std::string uid = "1.2.840.10008.1.2.1";
    const std::string meta = Element(0x0002, 0x0010, "UI", uid + '\0');
    std::string file = std::string(128, '\0') + "DICM" +
                       Element(0x0002, 0x0000, "UL", LE32(uint32_t(meta.size()))) + meta;
    std::string zText = "0\\0\\" + std::to_string(z);
    if (zText.size() % 2)
    {
        zText += ' ';
    }
    std::string instance = std::to_string(z + 1);
    if (instance.size() % 2)
    {
        instance += ' ';
    }
    file += Element(0x0020, 0x0013, "IS", instance) + Element(0x0020, 0x0032, "DS", zText) +
            Element(0x0028, 0x0002, "US", LE16(1));
    if (frames > 1)
    {
        std::string count = std::to_string(frames);
        if (count.size() % 2)
        {
            count += ' ';
        }
        file += Element(0x0028, 0x0008, "IS", count);
    }
    file += Element(0x0028, 0x0010, "US", LE16(uint16_t(edge))) +
            Element(0x0028, 0x0011, "US", LE16(uint16_t(edge))) +
            Element(0x0028, 0x0100, "US", LE16(16)) + Element(0x0028, 0x0101, "US", LE16(16)) +
            Element(0x0028, 0x0103, "US", LE16(1));
    std::string samples(size_t(edge) * edge * 2 * size_t(frames), '\0');
    uint32_t state = uint32_t(z) * 7919u + 1u;
    for (size_t i = 0; i < samples.size(); i += 2)
    {
        state = state * 1664525u + 1013904223u;
        const int16_t v = int16_t(int(state >> 20) - 1024);
        samples[i] = char(uint16_t(v) & 0xFF);
        samples[i + 1] = char(uint16_t(v) >> 8);
    }
    file += Element(0x7FE0, 0x0010, "OW", samples);
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
}

void WritePlane(const std::filesystem::path& path, int edge, int z)
{
    WriteFrames(path, edge, z, 1);
}

// Reads every plane of the series once per iteration.
void ReadPlanes(benchmark::State& state, const std::vector<std::string>& files)
{
    DICOMReader reader;
    reader.OpenFiles(files);
    const glm::ivec3 size = reader.GetSize();
    if (size.z == 0)
    {
        state.SkipWithError("the series cannot be read");
        return;
    }
    for (auto _ : state)
    {
        for (int z = 0; z < size.z; ++z)
        {
            Raster plane = reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
            benchmark::DoNotOptimize(plane.GetData());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size.z * size.x * size.y *
                            int64_t(reader.GetBytesPerVoxel()));
    state.counters["planes"] = double(size.z);
}

void CTSeries(benchmark::State& state)
{
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(kSamples / "dicomdirtests" / "98892001" / "CT5N"))
    {
        files.push_back(entry.path().string());
    }
    ReadPlanes(state, files);
}

void LargeSeries(benchmark::State& state)
{
    const int edge = int(state.range(0));
    const int planes = 32;
    char pattern[] = "/tmp/dicom_benchXXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<std::string> files;
    for (int z = 0; z < planes; ++z)
    {
        const std::filesystem::path path =
            std::filesystem::path(folder) / ("plane" + std::to_string(z) + ".dcm");
        WritePlane(path, edge, z);
        files.push_back(path.string());
    }
    ReadPlanes(state, files);
    std::filesystem::remove_all(folder);
}

// One file of N frames of 256 x 256: a plane read reads one frame, so the time per
// frame stays the same whatever N.
void MultiFrameFile(benchmark::State& state)
{
    const int frames = int(state.range(0));
    char pattern[] = "/tmp/dicom_benchXXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path path = std::filesystem::path(folder) / "frames.dcm";
    WriteFrames(path, 256, 0, frames);
    ReadPlanes(state, {path.string()});
    std::filesystem::remove_all(folder);
}

// nibabel's enhanced MR file (176 frames of 256 x 256 with a functional-group record
// per frame in its header), its frames and records repeated 1, 2, 4 and 8 times. The
// time per plane must not grow with the frame count.
const char* const kMprageScript = R"(
import copy, gzip, sys
import pydicom
source = "/usr/lib/python3/dist-packages/nibabel/nicom/tests/data/philips_mprage.dcm.gz"
ds = pydicom.dcmread(gzip.open(source))
frames = int(ds.NumberOfFrames)
groups = list(ds.PerFrameFunctionalGroupsSequence)
pixels = ds.PixelData
for factor in (1, 2, 4, 8):
    ds.PerFrameFunctionalGroupsSequence = [copy.deepcopy(g) for g in groups * factor]
    ds.NumberOfFrames = frames * factor
    ds.PixelData = pixels * factor
    ds.save_as("%s/mprage_%d.dcm" % (sys.argv[1], frames * factor))
)";

void EnhancedMultiFrame(benchmark::State& state)
{
    static PythonWrittenFiles files("dicom-mprage", kMprageScript);
    if (!files.ok)
    {
        state.SkipWithError("python3-pydicom and python3-nibabel are needed");
        return;
    }
    const std::filesystem::path path =
        files.folder / ("mprage_" + std::to_string(state.range(0)) + ".dcm");
    DICOMReader reader;
    reader.OpenFiles({path.string()});
    const glm::ivec3 size = reader.GetSize();
    if (size.z != state.range(0))
    {
        state.SkipWithError("the file cannot be read");
        return;
    }
    // Planes spread over the file, as the conversion's workers ask for them.
    int z = 0;
    for (auto _ : state)
    {
        Raster plane = reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
        benchmark::DoNotOptimize(plane.GetData());
        z = (z + 97) % size.z;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size.x * size.y *
                            int64_t(reader.GetBytesPerVoxel()));
    state.counters["frames"] = double(size.z);
}

void OneFile(benchmark::State& state, const char* name)
{
    ReadPlanes(state, {(kSamples / name).string()});
}
} // namespace

BENCHMARK(CTSeries)->Unit(benchmark::kMicrosecond);
BENCHMARK(LargeSeries)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(MultiFrameFile)->Arg(176)->Arg(352)->Arg(704)->Unit(benchmark::kMillisecond);
BENCHMARK(EnhancedMultiFrame)
    ->Arg(176)
    ->Arg(352)
    ->Arg(704)
    ->Arg(1408)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneFile, uncompressed_MR, "MR_small.dcm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OneFile, jpeg2000_MR, "MR_small_jp2klossless.dcm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OneFile, jpeg_baseline_RGB, "SC_rgb_jpeg_dcmtk.dcm")
    ->Unit(benchmark::kMicrosecond);
