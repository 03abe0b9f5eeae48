// Converts an image stack into a project and reports the octree it made and how long that
// took.
//
//   convert_stack [image file or folder] [output folder]
//
// A folder stands for its first image file (in name order); the file's series is found
// as the image-series description finds it (a DICOM series, numbered TIFF, PNG, JPEG or
// BMP files, or one file of a single-file format) and opened by the matching reader.
// Without an argument, a 512 x 512 x 300 BMP stack of concentric shells is written first
// (into a fresh folder under the system's temporary folder). The project goes to the
// output folder, by default the system's temporary folder, as "stack/stack.veg".
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/conversion/InputMetadata.h"
#include "foundation/voxels/directorydescription/DirectoryDescription.h"
#include "foundation/voxels/octree/OctreeLayout.h"
#include "foundation/voxels/readers/dicom/OpenDICOMs.h"
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "logging/Print.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qetime/GetMilliseconds.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Warnings and errors (with their location lines) reach the console; the information
// lines of every stored block do not.
void ConsoleSink(const char* format, va_list args)
{
    thread_local bool show = false;
    const std::string f(format);
    if (f == "I: " || f == "GL: " || f == "P: ")
    {
        show = false;
        return;
    }
    if (f == "W: " || f == "E: ")
    {
        show = true;
    }
    if (show)
    {
        std::vfprintf(stdout, format, args);
    }
}

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int b = 0; b < bytes; ++b)
    {
        out.push_back(uint8_t(v >> (8 * b)));
    }
}

// A 24-bit grey BMP, rows stored bottom-up as the format has them.
bool WriteBmp(const fs::path& path, int width, int height, const std::vector<uint8_t>& grey)
{
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t pixels = stride * uint32_t(height);
    std::vector<uint8_t> out;
    out.reserve(54 + pixels);
    out.push_back('B');
    out.push_back('M');
    for (const uint32_t field : {54 + pixels, 0u, 54u, 40u, uint32_t(width), uint32_t(height)})
    {
        Put(out, field, 4);
    }
    Put(out, 1, 2);
    Put(out, 24, 2);
    for (const uint32_t field : {0u, pixels, 2835u, 2835u, 0u, 0u})
    {
        Put(out, field, 4);
    }
    for (int y = height - 1; y >= 0; --y)
    {
        const size_t start = out.size();
        for (int x = 0; x < width; ++x)
        {
            const uint8_t v = grey[size_t(y) * size_t(width) + size_t(x)];
            out.insert(out.end(), {v, v, v});
        }
        out.resize(start + stride, 0);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

std::vector<std::string> WriteShellStack(const fs::path& folder)
{
    const int width = 512, height = 512, depth = 300;
    std::vector<std::string> files;
    std::vector<uint8_t> grey(size_t(width) * size_t(height));
    for (int z = 0; z < depth; ++z)
    {
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const int dx = x - width / 2, dy = y - height / 2, dz = z - depth / 2;
                const int d2 = dx * dx + dy * dy + dz * dz;
                grey[size_t(y) * size_t(width) + size_t(x)] =
                    d2 > 250 * 250 ? 0 : uint8_t((d2 >> 9) & 1 ? 200 : 60 + (z & 31));
            }
        }
        char name[32];
        std::snprintf(name, sizeof(name), "shells_%03d.bmp", z);
        files.push_back((folder / name).string());
        if (!WriteBmp(files.back(), width, height, grey))
        {
            std::printf("Could not write %s\n", files.back().c_str());
            return {};
        }
    }
    return files;
}

// The reader for the series the reference file belongs to; an invalid provider when the
// file is of no format this example converts.
DataProvider OpenSeries(const fs::path& reference, size_t& fileCount)
{
    DirectoryDescription description;
    description.InspectByReferenceFile(reference.string());
    std::vector<std::string> files = description.GetFileList();
    fileCount = files.size();
    switch (description.GetFileType())
    {
    case DirectoryDescription::DICOM:
        return OpenDICOMs(files);
    case DirectoryDescription::TIFF:
        return OpenTIFFs(files, false);
    case DirectoryDescription::PNG:
        return OpenPNGs(files);
    case DirectoryDescription::JPEG:
        return OpenJPEGs(files);
    case DirectoryDescription::BMP:
        return OpenBMPs(files);
    case DirectoryDescription::Imaris:
        return OpenHDF5(reference.string());
    case DirectoryDescription::CZI:
        return OpenCZI(reference.string());
    case DirectoryDescription::ZARR:
        return OpenZarr(reference.string());
    default:
        return DataProvider();
    }
}

// A folder's first regular file in name order, or the path itself.
fs::path ReferenceFile(const fs::path& input)
{
    if (!fs::is_directory(input))
    {
        return input;
    }
    // A Zarr store is named by its attributes file.
    if (fs::is_regular_file(input / ".zattrs"))
    {
        return input / ".zattrs";
    }
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(input))
    {
        if (entry.is_regular_file())
        {
            names.push_back(entry.path());
        }
    }
    std::sort(names.begin(), names.end());
    return names.empty() ? fs::path() : names.front();
}

const char* TypeName(ProjectIO::DataType type)
{
    switch (type)
    {
    case ProjectIO::UINT8:
        return "8-bit";
    case ProjectIO::UINT16:
        return "16-bit";
    case ProjectIO::UINT32:
        return "32-bit";
    case ProjectIO::HALF_FLOAT:
        return "half-float";
    case ProjectIO::FLOAT:
        return "float";
    }
    return "unknown";
}

double MegaBytes(uint64_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}
} // namespace

int main(int argc, char** argv)
{
    LoggingFunc = &ConsoleSink;

    fs::path reference;
    if (argc > 1)
    {
        reference = ReferenceFile(argv[1]);
        if (reference.empty())
        {
            std::printf("No image files in %s\n", argv[1]);
            return 1;
        }
    }
    else
    {
        const fs::path stackFolder =
            fs::temp_directory_path() / ("veltrin_stack_" + std::to_string(getpid()));
        fs::create_directories(stackFolder);
        const int64_t start = GetMilliseconds();
        const std::vector<std::string> written = WriteShellStack(stackFolder);
        if (written.empty())
        {
            return 1;
        }
        std::printf("Wrote %zu BMP files into %s in %lld ms.\n", written.size(),
                    stackFolder.string().c_str(), (long long)(GetMilliseconds() - start));
        reference = written.front();
    }
    const fs::path outputFolder =
        argc > 2 ? fs::path(argv[2])
                 : fs::temp_directory_path() / ("veltrin_project_" + std::to_string(getpid()));
    if (fs::exists(outputFolder / "stack"))
    {
        std::printf("%s exists already; choose another output folder.\n",
                    (outputFolder / "stack").string().c_str());
        return 1;
    }
    fs::create_directories(outputFolder);

    size_t fileCount = 0;
    DataProvider input = OpenSeries(reference, fileCount);
    const glm::ivec3 size = input.GetSize();
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
    {
        std::printf("%s could not be read as an image stack.\n", reference.string().c_str());
        return 1;
    }
    std::printf("Stack: %zu file(s) giving %d x %d x %d voxels, %d frame(s), %s, %d channel(s).\n",
                fileCount, size.x, size.y, size.z, input.GetFrameCount(),
                TypeName(input.GetDataType()), int(input.GetChannelsCount()));

    ProjectIO::Project project = ProjectIO::CreateProject(outputFolder, "stack", false);
    if (project.GetStatus() != ProjectIO::PS_CREATED)
    {
        return 1;
    }
    ConversionDriver driver;
    driver.SetInput(input);
    driver.SetOutput(project);
    std::printf("Memory: %.0f MB free, at least %.0f MB needed, budget %.0f MB.\n",
                MegaBytes(driver.GetFreeRAM()), MegaBytes(driver.GetMinimalNeededRAM()),
                MegaBytes(driver.GetRAMLimit()));

    driver.StartAsynchronous();
    int shown = -10;
    while (driver.GetPercentage() < 100.0f)
    {
        const int percent = int(driver.GetPercentage());
        if (percent / 10 != shown / 10)
        {
            shown = percent;
            std::printf("  %3d%%  %.1f s, about %.1f s to go\n", percent, driver.GetElapsedTime(),
                        driver.GetRemainingTime());
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const float seconds = driver.GetElapsedTime();
    if (driver.HasFailed())
    {
        std::printf("The conversion failed after %.2f s.\n", seconds);
        return 1;
    }
    // What the reader reported about the voxels stays with the project.
    if (!StoreInputMetadata(input, project))
    {
        return 1;
    }

    const glm::ivec3 block = project.GetBlockSize();
    const int height = project.GetPyramidHeight();
    const glm::ivec3 padded = project.GetProjectDimensionsInUnitVoxels();
    const int64_t nodes = OctreeLayout::GetBlockCountForHeight(height);
    const uint64_t inputBytes = uint64_t(size.x) * uint64_t(size.y) * uint64_t(size.z) *
                                input.GetBytesPerVoxel() * uint64_t(input.GetFrameCount());
    std::printf("Project %s\n", project.GetPathToVegFile().string().c_str());
    std::printf("  image       %d x %d x %d voxels, %d frame(s)\n", size.x, size.y, size.z,
                project.GetFrameCount());
    std::printf("  blocks      %d x %d x %d voxels\n", block.x, block.y, block.z);
    const glm::vec3 voxel = project.GetVoxelSize();
    std::printf("  voxel size  %g x %g x %g %s\n", voxel.x, voxel.y, voxel.z,
                project.GetVoxelUnit().empty() ? "(no unit)" : project.GetVoxelUnit().c_str());
    std::printf("  octree      height %d, %lld nodes per frame (%lld leaves), padded to %d x %d x "
                "%d\n",
                height, (long long)nodes, (long long)(nodes - (nodes - 1) / 8), padded.x, padded.y,
                padded.z);
    const uint64_t stored = fs::file_size(project.GetPathToVegFile());
    std::printf("  stored      %.1f MB for %.1f MB of voxels\n", MegaBytes(stored),
                MegaBytes(inputBytes));
    std::printf("  converted   in %.2f s, %.1f MB/s of input\n", seconds,
                MegaBytes(inputBytes) / std::max(0.001, double(seconds)));
    return 0;
}
