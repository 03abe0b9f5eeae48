#include "foundation/voxels/readers/tiff/TIFFReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/common/ChannelSelection.h"
#include "foundation/voxels/readers/common/PlaneFiles.h"
#include "foundation/voxels/readers/common/VolumeBox.h"
#include "foundation/voxels/readers/tiff/detail/TIFFLayout.h"
#include "foundation/voxels/readers/tiff/detail/TIFFPageDecoder.h"
#include "logging/Print.h"

#include <new>
#include <utility>

using namespace TIFFDetail;

namespace
{
constexpr int kMaxChannels = int(ReaderCommon::kMaxDeliveredChannels);

// The handle of the file the last plane came from, kept for the next plane of a read.
struct CurrentFile
{
    size_t index = 0;
    std::unique_ptr<TIFFHandle> handle;
    const std::vector<uint64_t>* pages = nullptr; // null: use the page the handle is at
    std::vector<uint64_t> scannedPages;
};

void LogPlaneFailure(const std::string& path, int plane, int frame, const std::string& why)
{
    VE_LOG_ERROR("Failed to read plane %d of frame %d from TIFF file %s: %s", plane, frame,
                 path.c_str(), why.c_str());
}

// Opens file `index` of the list (unless it is open already) and finds its pages.
Ve::Status OpenListedFile(const StackLayout& layout, size_t index, CurrentFile& file)
{
    if (file.handle && file.index == index)
    {
        return Ve::Status::Ok();
    }
    const std::string& path = layout.files[index];
    file.index = index;
    file.pages = nullptr;
    // The first file's pages are known: jump to them without reading its first page.
    file.handle = std::make_unique<TIFFHandle>(path, index == 0);
    if (!file.handle->IsOpen())
    {
        const Ve::Status failure = Ve::Status::Error(file.handle->TakeErrors());
        file.handle.reset();
        return failure;
    }
    if (index == 0)
    {
        file.pages = &layout.firstFilePages;
        return Ve::Status::Ok();
    }
    if (!layout.stackPerFile)
    {
        return Ve::Status::Ok(); // one plane per file: the page the handle is at
    }
    {
        std::lock_guard<std::mutex> lock(layout.pagesMutex);
        const auto it = layout.otherFilePages.find(index);
        if (it != layout.otherFilePages.end())
        {
            file.scannedPages = it->second;
            file.pages = &file.scannedPages;
            return Ve::Status::Ok();
        }
    }
    Ve::Result<std::vector<uint64_t>> scan = ScanPages(*file.handle, path, false);
    if (!scan)
    {
        file.handle.reset();
        return scan.GetStatus();
    }
    file.scannedPages = *scan;
    file.pages = &file.scannedPages;
    std::lock_guard<std::mutex> lock(layout.pagesMutex);
    layout.otherFilePages.emplace(index, std::move(scan).Value());
    return Ve::Status::Ok();
}

// Reads the channel pages of one plane, starting at page `firstPage` of file `index`,
// into plane z of `out`. With `unwritten`, plane z holds whatever its buffer held: what
// no page writes is cleared.
// From row `firstRow` of the pages on, as many rows as `out` has. False when a failure
// was logged.
bool ReadPlane(const StackLayout& layout, size_t index, int firstPage,
               const std::vector<std::vector<SamplePick>>& pagePicks, Raster& out, int z, int plane,
               int frame, CurrentFile& file, bool unwritten, int firstRow = 0)
{
    struct ClearRest
    {
        Raster& out;
        int z;
        bool& unwritten;
        ~ClearRest()
        {
            if (unwritten)
            {
                const glm::ivec3 size = out.GetSize();
                out.Clear(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1));
            }
        }
    } clearRest{out, z, unwritten};
    const std::string& path = layout.files[index];
    bool ok = true;
    if (const Ve::Status opened = OpenListedFile(layout, index, file); !opened)
    {
        LogPlaneFailure(path, plane, frame, opened.Reason());
        return false;
    }
    for (size_t c = 0; c < pagePicks.size(); ++c)
    {
        if (pagePicks[c].empty())
        {
            continue;
        }
        if (file.pages != nullptr)
        {
            const size_t page = size_t(firstPage) + c;
            if (page >= file.pages->size())
            {
                LogPlaneFailure(path, plane, frame,
                                "the file has only " + std::to_string(file.pages->size()) +
                                    " pages");
                return false;
            }
            file.handle->ForgetMessages();
            if (!file.handle->GoToPage((*file.pages)[page]))
            {
                LogPlaneFailure(path, plane, frame, file.handle->TakeErrors());
                file.handle.reset();
                return false;
            }
        }
        const PageDecodeResult result =
            DecodePage(*file.handle, layout.format, pagePicks[c], out, z, unwritten, firstRow);
        if (result.sizeDiffers)
        {
            VE_LOG_WARNING(
                "A page of TIFF file %s is not of the stack's %d x %d pixels: only the part "
                "both share is read.",
                path.c_str(), layout.size.x, layout.size.y);
        }
        if (!result.ok)
        {
            LogPlaneFailure(path, plane, frame, result.error);
            ok = false;
        }
    }
    return ok;
}

// Which samples of which channel page go to which delivered channel.
std::vector<std::vector<SamplePick>> PicksPerPage(const StackLayout& layout,
                                                  const std::vector<int>& channels)
{
    const int samples = layout.voxels.samples;
    std::vector<std::vector<SamplePick>> pagePicks(size_t(layout.channelPages));
    for (size_t k = 0; k < channels.size(); ++k)
    {
        pagePicks[size_t(channels[k] / samples)].push_back({channels[k] % samples, int(k)});
    }
    return pagePicks;
}

// Plane z of `frame`: the file it lies in and its first channel page there.
std::pair<size_t, int> PlanePages(const StackLayout& layout, int z, int frame)
{
    if (!layout.stackPerFile)
    {
        return {size_t(z), 0};
    }
    const int t = frame % layout.framesPerFile;
    return {size_t(frame / layout.framesPerFile), (t * layout.slices + z) * layout.channelPages};
}
} // namespace

TIFFReader::TIFFReader() = default;

TIFFReader::~TIFFReader() = default;

void TIFFReader::OpenFile(const std::string& path)
{
    OpenFiles(std::vector<std::string>{path}, true);
}

void TIFFReader::OpenFiles(const std::vector<std::string>& files, bool stackPerFile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_layout = ReadStackLayout(files, stackPerFile);
    ChooseChannels();
}

void TIFFReader::ChooseChannels()
{
    m_channels.clear();
    if (!m_layout || !m_layout->valid)
    {
        return;
    }
    const int available = m_layout->sourceChannels;
    const std::string& path = m_layout->files.front();
    const ReaderCommon::ChannelSelection chosen =
        ReaderCommon::SelectChannels(m_includedChannels, available);
    for (int index : chosen.missing)
    {
        VE_LOG_WARNING("TIFF file %s has no channel %d; it is left out.", path.c_str(), index);
    }
    if (chosen.cut)
    {
        VE_LOG_WARNING("At most %d channels of TIFF file %s are read; the others are left out.",
                       kMaxChannels, path.c_str());
    }
    if (chosen.defaulted && available > kMaxChannels)
    {
        VE_LOG_WARNING(
            "TIFF file %s has %d channels: the first %d are read (others can be chosen).",
            path.c_str(), available, kMaxChannels);
    }
    m_channels = chosen.channels;
}

std::pair<std::shared_ptr<const StackLayout>, std::vector<int>> TIFFReader::OpenedLayout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copies: a read goes on with the choice it began with.
    if (!m_layout || !m_layout->valid || m_channels.empty())
        return {nullptr, {}};
    return {m_layout, m_channels};
}

Raster TIFFReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    const auto [layout, channels] = OpenedLayout();
    if (!layout)
    {
        return Raster(); // nothing was opened; the failure was logged then
    }
    if (!ReaderCommon::AcceptWholePlanes("TIFF", "Reading arbitrary block from tiff not supported",
                                         offset, size, layout->size, frame, layout->frameCount))
    {
        return Raster();
    }

    const std::vector<std::vector<SamplePick>> pagePicks = PicksPerPage(*layout, channels);
    Raster out;
    // Planes that a page fills whole are not cleared first: each plane is cleared only
    // when its pages leave part of it out.
    bool unwritten = false;
    try
    {
        const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
            layout->voxels.type, ProjectIO::Channels(channels.size()));
        const uint64_t row = Raster::GetBytesPerVoxel(type) * uint64_t(size.x);
        if (row % 4 == 0)
        {
            out = Raster::ConstructFromData(type, size,
                                            std::make_shared_for_overwrite<uint8_t[]>(
                                                row * uint64_t(size.y) * uint64_t(size.z)));
            unwritten = true;
        }
        else
        {
            out = Raster::ConstructEmpty(type, size);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Reads run on conversion workers, where an exception would end the process.
        VE_LOG_ERROR("Out of memory for %d planes of %d x %d voxels of TIFF file %s.", size.z,
                     size.x, size.y, layout->files.front().c_str());
        return Raster();
    }
    CurrentFile file;
    for (int i = 0; i < size.z; ++i)
    {
        const int z = offset.z + i;
        const auto [index, firstPage] = PlanePages(*layout, z, frame);
        ReadPlane(*layout, index, firstPage, pagePicks, out, i, z, frame, file, unwritten);
    }
    return out;
}

bool TIFFReader::ReadPlaneRows(int z, int y0, int y1, int frame, Raster& into)
{
    const auto [layout, channels] = OpenedLayout();
    if (!layout)
    {
        return false;
    }
    const glm::ivec3 size = layout->size;
    if (z < 0 || z >= size.z || y0 < 0 || y1 > size.y || y0 >= y1 || frame < 0 ||
        frame >= layout->frameCount)
    {
        VE_LOG_ERROR("Rows %d to %d of plane %d of frame %d lie outside TIFF file %s.", y0, y1, z,
                     frame, layout->files.front().c_str());
        return false;
    }
    const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
        layout->voxels.type, ProjectIO::Channels(channels.size()));
    if (!into.Valid() || into.GetDataType() != type ||
        into.GetSize() != glm::ivec3(size.x, y1 - y0, 1))
    {
        return false;
    }
    CurrentFile file;
    const auto [index, firstPage] = PlanePages(*layout, z, frame);
    return ReadPlane(*layout, index, firstPage, PicksPerPage(*layout, channels), into, 0, z, frame,
                     file, true, y0);
}

glm::ivec3 TIFFReader::GetSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layout && m_layout->valid ? m_layout->size : glm::ivec3(0, 0, 0);
}

int TIFFReader::GetFrameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layout && m_layout->valid ? m_layout->frameCount : 0;
}

glm::vec3 TIFFReader::GetVoxelDimensions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layout && m_layout->valid ? m_layout->voxelSize : glm::vec3(1.0f, 1.0f, 1.0f);
}

ProjectIO::DataType TIFFReader::GetDataType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layout && m_layout->valid ? m_layout->voxels.type : ProjectIO::UINT8;
}

ProjectIO::Channels TIFFReader::GetChannelsCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ProjectIO::Channels(m_channels.size());
}

std::vector<std::string> TIFFReader::GetChannelNames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (int index : m_channels)
    {
        names.push_back("Channel " + std::to_string(index + 1));
    }
    return names;
}

std::vector<int> TIFFReader::GetIncludedChannels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_includedChannels;
}

void TIFFReader::SetIncludedChannels(const std::vector<int>& channels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_includedChannels = channels;
    ChooseChannels();
}

std::string TIFFReader::GetVoxelUnit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layout && m_layout->valid ? m_layout->voxelUnit : std::string();
}
