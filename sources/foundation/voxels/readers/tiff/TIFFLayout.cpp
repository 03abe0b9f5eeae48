#include "foundation/voxels/readers/tiff/detail/TIFFLayout.h"

#include "foundation/voxels/readers/tiff/detail/ImageJDescription.h"
#include "foundation/voxels/readers/tiff/detail/OMEDescription.h"
#include "logging/Print.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace TIFFDetail
{
namespace
{
constexpr uint64_t kHuge = std::numeric_limits<uint64_t>::max();

uint64_t Multiply(uint64_t a, uint64_t b)
{
    if (a != 0 && b > kHuge / a)
    {
        return kHuge;
    }
    return a * b;
}

void LogOpenFailure(const std::string& path, const std::string& why)
{
    VE_LOG_ERROR("Failed to open TIFF file %s: %s", path.c_str(), why.c_str());
}

// Strips or tiles that end past the end of the file: the file was cut short.
bool DataInsideFile(TIFF* tif, uint64_t fileSize)
{
    const uint32_t count = TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        const uint64_t bytes = TIFFGetStrileByteCount(tif, i);
        if (bytes != 0 && (offset > fileSize || bytes > fileSize - offset))
        {
            return false;
        }
    }
    return true;
}

// libtiff takes a next-directory offset it cannot read for the end of the chain, so a
// file cut inside the last bytes of a directory would look complete with the pages
// before the cut. True when the current directory, its next offset included, lies
// within the file.
bool DirectoryInsideFile(TIFF* tif, uint64_t fileSize)
{
    const uint64_t start = TIFFCurrentDirOffset(tif);
    const bool big = TIFFIsBigTIFF(tif) != 0;
    const uint64_t countBytes = big ? 8 : 2;
    const uint64_t entryBytes = big ? 20 : 12;
    if (start > fileSize || countBytes > fileSize - start)
    {
        return false;
    }
    uint8_t raw[8] = {};
    if (::pread(TIFFFileno(tif), raw, countBytes, off_t(start)) != ssize_t(countBytes))
    {
        return false;
    }
    uint64_t count = 0;
    for (uint64_t i = 0; i < countBytes; ++i)
    {
        count = (count << 8) | raw[TIFFIsBigEndian(tif) ? i : countBytes - 1 - i];
    }
    const uint64_t nextBytes = big ? 8 : 4;
    return count <= fileSize / entryBytes &&
           start + countBytes + count * entryBytes + nextBytes <= fileSize;
}

// Metres per unit of the names NormalizeLengthUnit gives; 0 for other units.
double MetresPer(const std::string& unit)
{
    static const std::pair<const char*, double> kUnits[] = {
        {"nm", 1e-9}, {"\xCE\xBCm", 1e-6}, {"mm", 1e-3}, {"cm", 1e-2}, {"m", 1.0}};
    for (const auto& [name, metres] : kUnits)
    {
        if (unit == name)
        {
            return metres;
        }
    }
    return 0.0;
}

// The OME-XML description's physical sizes, in the unit of x (y and z converted where
// their units differ). An axis without a size takes x's, as pixels taken for cubes.
bool CalibrateFromOME(const OMEPhysicalSize& ome, StackLayout& layout)
{
    if (!ome.present || ome.size[0] <= 0.0)
    {
        return false;
    }
    const LengthUnit unit = NormalizeLengthUnit(ome.unit[0]);
    double sizes[3] = {ome.size[0] * unit.factor, 0.0, 0.0};
    for (int axis = 1; axis < 3; ++axis)
    {
        if (ome.size[axis] <= 0.0)
        {
            sizes[axis] = sizes[0];
            continue;
        }
        const LengthUnit own = NormalizeLengthUnit(ome.unit[axis]);
        sizes[axis] = ome.size[axis] * own.factor;
        const double from = MetresPer(own.name);
        const double to = MetresPer(unit.name);
        if (own.name != unit.name && from > 0.0 && to > 0.0)
        {
            sizes[axis] *= from / to;
        }
    }
    layout.voxelSize = glm::vec3(float(sizes[0]), float(sizes[1]), float(sizes[2]));
    layout.voxelUnit = unit.name;
    return true;
}

// Voxel size and unit: the OME-XML physical sizes, else ImageJ's unit and z spacing where
// the file has them, else the resolution tags; ImageJ's spacing alone gives the z step
// without a unit. (1, 1, 1) and no unit when the file says nothing.
void Calibrate(TIFF* tif, const ImageJDescription& ij, const OMEPhysicalSize& ome,
               StackLayout& layout)
{
    float xResolution = 0.0f;
    float yResolution = 0.0f;
    uint16_t resolutionUnit = RESUNIT_NONE;
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution) == 1 &&
                      std::isfinite(xResolution) && xResolution > 0.0f;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yResolution) == 1 &&
                      std::isfinite(yResolution) && yResolution > 0.0f;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &resolutionUnit);
    // Pixel size in the unit of the resolution tags.
    const double x = hasX ? 1.0 / double(xResolution) : 1.0;
    const double y = hasY ? 1.0 / double(yResolution) : x;

    layout.voxelSize = glm::vec3(1.0f, 1.0f, 1.0f);
    layout.voxelUnit.clear();
    if (CalibrateFromOME(ome, layout))
    {
        return;
    }
    if (ij.present && !ij.unit.empty())
    {
        const LengthUnit unit = NormalizeLengthUnit(ij.unit);
        if (unit.name.empty())
        {
            return; // "pixel": not calibrated
        }
        // ImageJ writes no spacing when the z step is 1.
        const double z = ij.spacing > 0.0 ? ij.spacing : 1.0;
        layout.voxelSize =
            glm::vec3(float(x * unit.factor), float(y * unit.factor), float(z * unit.factor));
        layout.voxelUnit = unit.name;
        return;
    }
    if (hasX && (resolutionUnit == RESUNIT_INCH || resolutionUnit == RESUNIT_CENTIMETER))
    {
        const double metres = resolutionUnit == RESUNIT_INCH ? 0.0254 : 0.01;
        const double mx = x * metres;
        const double my = y * metres;
        // The z step is not stored in plain TIFF files: take the pixels as cubes.
        const double mz = ij.spacing > 0.0 ? ij.spacing * metres : mx;
        double scale = 1000.0;
        layout.voxelUnit = "mm";
        // Microscope pixels (tens of nanometres and up) read best in micrometres.
        if (std::min(mx, my) < 1e-8)
        {
            scale = 1e9;
            layout.voxelUnit = "nm";
        }
        else if (std::min(mx, my) < 1e-3)
        {
            scale = 1e6;
            layout.voxelUnit = "\xCE\xBCm";
        }
        layout.voxelSize = glm::vec3(float(mx * scale), float(my * scale), float(mz * scale));
        return;
    }
    if (ij.present && ij.spacing > 0.0)
    {
        // Uncalibrated in the plane but with a z step: the proportions are still known.
        layout.voxelSize = glm::vec3(float(x), float(y), float(ij.spacing));
    }
}

// Splits the pages of the file as channels, slices and frames by the ImageJ
// description; a description that does not fit the pages is not used.
void SplitPages(const std::string& path, const ImageJDescription& ij, int pages,
                StackLayout& layout)
{
    layout.channelPages = 1;
    layout.slices = pages;
    layout.framesPerFile = 1;
    if (!ij.present)
    {
        return;
    }
    const int64_t c = ij.channels > 0 ? ij.channels : 1;
    const int64_t t = ij.frames > 0 ? ij.frames : 1;
    const int64_t z = ij.slices > 0 ? ij.slices : std::max<int64_t>(1, pages / (c * t));
    if (c * z * t != pages)
    {
        VE_LOG_WARNING("The ImageJ description of TIFF file %s gives %lld channels x %lld slices x "
                       "%lld frames, but the file has %d pages: the pages are read as z-slices.",
                       path.c_str(), (long long)c, (long long)z, (long long)t, pages);
        return;
    }
    layout.channelPages = int(c);
    layout.slices = int(z);
    layout.framesPerFile = int(t);
}
} // namespace

uint64_t ElementBytes(ProjectIO::DataType type)
{
    switch (type)
    {
    case ProjectIO::UINT8:
        return 1;
    case ProjectIO::UINT16:
    case ProjectIO::HALF_FLOAT:
        return 2;
    case ProjectIO::UINT32:
    case ProjectIO::FLOAT:
        return 4;
    }
    return 0;
}

bool PageFormat::SameSamples(const PageFormat& other) const
{
    return samplesPerPixel == other.samplesPerPixel && bitsPerSample == other.bitsPerSample &&
           sampleFormat == other.sampleFormat && photometric == other.photometric &&
           planarConfig == other.planarConfig && jpegToRgb == other.jpegToRgb;
}

PageFormat ReadPageFormat(TIFF* tif)
{
    PageFormat f;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &f.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &f.planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric) != 1)
    {
        f.photometric = f.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    if (f.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG)
    {
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        f.jpegToRgb = true;
    }
    return f;
}

Ve::Result<VoxelFormat> DescribeVoxels(const PageFormat& f)
{
    VoxelFormat voxels;
    if (f.width == 0 || f.height == 0 || f.samplesPerPixel == 0)
    {
        return Ve::Status::Error("the page has no pixels");
    }
    if (f.width > uint32_t(INT_MAX) || f.height > uint32_t(INT_MAX))
    {
        return Ve::Status::Error("the page is " + std::to_string(f.width) + " x " +
                                 std::to_string(f.height) + " pixels, more than a volume can hold");
    }
    if (f.planarConfig != PLANARCONFIG_CONTIG && f.planarConfig != PLANARCONFIG_SEPARATE)
    {
        return Ve::Status::Error("planar configuration " + std::to_string(f.planarConfig) +
                                 " is not supported");
    }
    switch (f.photometric)
    {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_RGB:
        break;
    case PHOTOMETRIC_PALETTE:
        if (f.samplesPerPixel != 1 || f.sampleFormat == SAMPLEFORMAT_IEEEFP ||
            (f.bitsPerSample > 8 && f.bitsPerSample != 16))
        {
            return Ve::Status::Error("palette pages of " + std::to_string(f.bitsPerSample) +
                                     "-bit samples are "
                                     "not supported");
        }
        voxels.type = ProjectIO::UINT8;
        voxels.samples = 3;
        return voxels;
    case PHOTOMETRIC_YCBCR:
        if (!f.jpegToRgb || f.planarConfig != PLANARCONFIG_CONTIG || f.bitsPerSample != 8)
        {
            return Ve::Status::Error(
                "YCbCr pages other than JPEG-compressed ones are not supported");
        }
        voxels.type = ProjectIO::UINT8;
        voxels.samples = 3;
        return voxels;
    default:
        return Ve::Status::Error("photometric interpretation " + std::to_string(f.photometric) +
                                 " is not supported");
    }

    voxels.samples = f.samplesPerPixel;
    const int bits = f.bitsPerSample;
    switch (f.sampleFormat)
    {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_INT:
    case SAMPLEFORMAT_VOID:
        if (bits >= 1 && bits < 8 && f.sampleFormat != SAMPLEFORMAT_INT)
        {
            voxels.type = ProjectIO::UINT8; // scaled up to 8 bits
            return voxels;
        }
        if (bits == 8 || bits == 16 || bits == 32)
        {
            voxels.type =
                bits == 8 ? ProjectIO::UINT8 : (bits == 16 ? ProjectIO::UINT16 : ProjectIO::UINT32);
            return voxels;
        }
        return Ve::Status::Error(std::to_string(bits) + "-bit integer samples are not supported");
    case SAMPLEFORMAT_IEEEFP:
        if (bits == 16 || bits == 32 || bits == 64)
        {
            voxels.type = bits == 16 ? ProjectIO::HALF_FLOAT : ProjectIO::FLOAT;
            return voxels;
        }
        return Ve::Status::Error(std::to_string(bits) +
                                 "-bit floating-point samples are not supported");
    default:
        return Ve::Status::Error("complex samples are not supported");
    }
}

uint64_t PageBytes(const PageFormat& format)
{
    const Ve::Result<VoxelFormat> described = DescribeVoxels(format);
    if (!described)
    {
        return 0;
    }
    const VoxelFormat& voxels = *described;
    // The larger of what is stored and what is delivered: both are held while decoding.
    const uint64_t storedRow =
        (Multiply(Multiply(format.width, format.samplesPerPixel), format.bitsPerSample) + 7) / 8;
    const uint64_t deliveredRow =
        Multiply(Multiply(format.width, uint64_t(voxels.samples)), ElementBytes(voxels.type));
    return Multiply(std::max(storedRow, deliveredRow), format.height);
}

Ve::Result<std::vector<uint64_t>> ScanPages(TIFFHandle& handle, const std::string& path,
                                            bool checkExtents, std::string* lost)
{
    std::vector<uint64_t> pages;
    TIFF* tif = handle.Get();
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec)
    {
        return Ve::Status::Error(ec.message());
    }
    for (int page = 0;; ++page)
    {
        uint32_t subfileType = 0;
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfileType);
        if ((subfileType & FILETYPE_REDUCEDIMAGE) == 0)
        {
            if (checkExtents && !DataInsideFile(tif, fileSize))
            {
                const std::string why = "the data of page " + std::to_string(page + 1) +
                                        " ends past the end of the file (the file is truncated)";
                if (lost != nullptr && !pages.empty())
                {
                    *lost = why;
                    return pages;
                }
                return Ve::Status::Error(why);
            }
            pages.push_back(TIFFCurrentDirOffset(tif));
        }
        if (TIFFLastDirectory(tif))
        {
            if (!DirectoryInsideFile(tif, fileSize))
            {
                const std::string why = "the file ends inside the directory of page " +
                                        std::to_string(page + 1) +
                                        ", before the offset of the page after it (the file "
                                        "is truncated)";
                if (lost != nullptr && !pages.empty())
                {
                    *lost = why;
                    return pages;
                }
                return Ve::Status::Error(why);
            }
            break;
        }
        handle.ForgetMessages();
        if (TIFFReadDirectory(tif) != 1)
        {
            const std::string why = "the directory of page " + std::to_string(page + 2) +
                                    " cannot be read: " + handle.TakeErrors();
            if (lost != nullptr && !pages.empty())
            {
                *lost = why;
                return pages;
            }
            return Ve::Status::Error(why);
        }
    }
    if (pages.empty())
    {
        return Ve::Status::Error("the file has no full-resolution page");
    }
    return pages;
}

std::shared_ptr<StackLayout> ReadStackLayout(const std::vector<std::string>& files,
                                             bool stackPerFile)
{
    auto layout = std::make_shared<StackLayout>();
    layout->files = files;
    layout->stackPerFile = stackPerFile;
    if (files.empty())
    {
        VE_LOG_ERROR("No TIFF files were given.");
        return layout;
    }
    const std::string& path = files.front();
    TIFFHandle handle(path, false);
    if (!handle.IsOpen())
    {
        LogOpenFailure(path, handle.TakeErrors());
        return layout;
    }
    std::string lost;
    Ve::Result<std::vector<uint64_t>> scan = ScanPages(handle, path, true, &lost);
    if (!scan)
    {
        LogOpenFailure(path, scan.Reason());
        return layout;
    }
    if (!lost.empty())
    {
        // As other TIFF readers do: the pages before the break are served, and the
        // user learns that the rest of the file is lost.
        VE_LOG_WARNING("TIFF file %s is damaged or truncated: %s. Only the %zu page(s) before "
                       "it can be read; the pages after them are lost.",
                       path.c_str(), lost.c_str(), scan->size());
    }
    handle.ForgetMessages();
    if (!handle.GoToPage(scan->front()))
    {
        LogOpenFailure(path, handle.TakeErrors());
        return layout;
    }
    TIFF* tif = handle.Get();
    const PageFormat format = ReadPageFormat(tif);
    const Ve::Result<VoxelFormat> described = DescribeVoxels(format);
    if (!described)
    {
        LogOpenFailure(path, described.Reason());
        return layout;
    }
    const VoxelFormat& voxels = *described;
    if (!FitsInMemory(PageBytes(format)))
    {
        LogOpenFailure(path, "its pages of " + std::to_string(format.width) + " x " +
                                 std::to_string(format.height) +
                                 " pixels are larger than the memory of this computer");
        return layout;
    }

    const char* description = nullptr;
    ImageJDescription ij;
    OMEPhysicalSize ome;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description != nullptr)
    {
        ij = ParseImageJDescription(description);
        ome = ParseOMEPhysicalSize(description);
    }
    const int pages = int(std::min<size_t>(scan->size(), size_t(INT_MAX)));
    SplitPages(path, ij, pages, *layout);
    Calibrate(tif, ij, ome, *layout);

    layout->format = format;
    layout->voxels = voxels;
    layout->stackPerFile = stackPerFile || pages > 1 || files.size() == 1;
    if (layout->stackPerFile)
    {
        const uint64_t frames = Multiply(files.size(), uint64_t(layout->framesPerFile));
        if (frames > uint64_t(INT_MAX))
        {
            LogOpenFailure(path, "the list holds more time frames than a volume can");
            return layout;
        }
        layout->size = glm::ivec3(int(format.width), int(format.height), layout->slices);
        layout->frameCount = int(frames);
    }
    else
    {
        if (files.size() > size_t(INT_MAX))
        {
            LogOpenFailure(path, "the list holds more planes than a volume can");
            return layout;
        }
        layout->size = glm::ivec3(int(format.width), int(format.height), int(files.size()));
        layout->frameCount = 1;
    }
    const int64_t channels = int64_t(layout->channelPages) * voxels.samples;
    if (channels > INT_MAX)
    {
        LogOpenFailure(path, "the file has more channels than a volume can");
        return layout;
    }
    layout->sourceChannels = int(channels);
    layout->firstFilePages = std::move(scan).Value();
    layout->valid = true;
    return layout;
}
} // namespace TIFFDetail
