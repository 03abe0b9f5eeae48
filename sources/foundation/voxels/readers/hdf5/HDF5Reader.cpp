#include "foundation/voxels/readers/hdf5/HDF5Reader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/common/ChannelSelection.h"
#include "foundation/voxels/readers/common/VolumeBox.h"
#include "foundation/voxels/readers/hdf5/detail/HDF5File.h"
#include "logging/Print.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace HDF5Detail;

namespace
{
// Histograms are a few hundred bins; a larger one is not a histogram.
constexpr hsize_t kMaxHistogramBins = hsize_t(1) << 20;

// A box inside a raster: where it starts in the raster and how large it is.
struct Region
{
    glm::ivec3 start; // in raster voxels
    glm::ivec3 count;
};

// Calls f(pointer to the element) for channel slot k of every voxel of the region.
template <typename F>
void ForEachElement(Raster& raster, const Region& r, int k, int channels, size_t elementBytes, F f)
{
    for (int z = 0; z < r.count.z; ++z)
    {
        for (int y = 0; y < r.count.y; ++y)
        {
            uint8_t* row = raster.GetScanLinePtr(r.start.y + y, r.start.z + z, true);
            uint8_t* p = row + (size_t(r.start.x) * size_t(channels) + size_t(k)) * elementBytes;
            for (int x = 0; x < r.count.x; ++x, p += size_t(channels) * elementBytes)
            {
                f(p);
            }
        }
    }
}

void ClearChannel(Raster& raster, const Region& r, int k, int channels, size_t elementBytes)
{
    ForEachElement(raster, r, k, channels, elementBytes,
                   [elementBytes](uint8_t* p) { std::memset(p, 0, elementBytes); });
}

// Two's complement to offset binary: adds half the range, keeping the order.
void ShiftSigned(Raster& raster, const Region& r, int k, int channels, Element element)
{
    switch (element)
    {
    case Element::I8:
        ForEachElement(raster, r, k, channels, 1, [](uint8_t* p) { *p ^= 0x80u; });
        break;
    case Element::I16:
        ForEachElement(raster, r, k, channels, 2, [](uint8_t* p) { p[1] ^= 0x80u; });
        break;
    case Element::I32:
        ForEachElement(raster, r, k, channels, 4, [](uint8_t* p) { p[3] ^= 0x80u; });
        break;
    default:
        break;
    }
}

// A box crossing more chunks than this is read through the written chunks alone when
// few of them were ever written: the library visits every chunk of a box, giving each
// missing one a fill-valued copy in its cache, so that a file of a few kilobytes with
// tiny chunks of a large extent made each plane cost seconds.
constexpr double kManyChunks = 4096.0;
// The written chunks such a box is read through at most: the library finds a chunk by
// its number by walking the chunk index from its start.
constexpr hsize_t kMaxWrittenChunks = 256;

// The offsets of the dataset's written chunks, and their shape, when the file box
// [start, start + extent) crosses many chunks of which few were written; false when
// the box is better read at once.
bool FewWrittenChunks(hid_t dataset, hid_t fileSpace, const std::vector<hsize_t>& start,
                      const std::vector<hsize_t>& extent, std::vector<hsize_t>& chunk,
                      std::vector<std::vector<hsize_t>>& written)
{
    const size_t rank = start.size();
    Id plist(H5Dget_create_plist(dataset));
    chunk.assign(rank, 0);
    if (!plist.Valid() || H5Pget_layout(plist.Get()) != H5D_CHUNKED ||
        H5Pget_chunk(plist.Get(), int(rank), chunk.data()) != int(rank))
    {
        H5Eclear2(H5E_DEFAULT);
        return false;
    }
    double crossed = 1.0;
    for (size_t a = 0; a < rank; ++a)
    {
        if (chunk[a] == 0)
        {
            return false;
        }
        crossed *= double((start[a] + extent[a] - 1) / chunk[a] - start[a] / chunk[a] + 1);
    }
    hsize_t count = 0;
    if (crossed <= kManyChunks || H5Dget_num_chunks(dataset, fileSpace, &count) < 0 ||
        count > kMaxWrittenChunks || double(count) * 8.0 > crossed)
    {
        H5Eclear2(H5E_DEFAULT);
        return false;
    }
    written.assign(size_t(count), std::vector<hsize_t>(rank, 0));
    for (hsize_t i = 0; i < count; ++i)
    {
        unsigned filters = 0;
        haddr_t address = 0;
        hsize_t bytes = 0;
        if (H5Dget_chunk_info(dataset, fileSpace, i, written[size_t(i)].data(), &filters, &address,
                              &bytes) < 0)
        {
            H5Eclear2(H5E_DEFAULT);
            return false;
        }
    }
    return true;
}

// Reads one channel of the clipped box [lo, lo + count) of the level into slot k
// of the raster, the part read in `read`; fails with the reason when the library refuses.
Ve::Status ReadChannel(OpenedFile& file, int level, int frame, int sourceChannel, int k,
                       int channels, const glm::ivec3& rasterOffset, glm::ivec3 lo,
                       glm::ivec3 count, Raster& raster, Region& read)
{
    const Layout& layout = file.GetLayout();
    const Ve::Result<std::shared_ptr<OpenDataset>> opened =
        file.GetDataset(level, frame, sourceChannel);
    if (!opened)
    {
        return opened.GetStatus();
    }
    const Id* const dataset = &(*opened)->id;
    ChunkCheck* const chunks = (*opened)->chunks.get();
    Ve::Status damaged = Ve::Status::Ok();
    Id fileSpace(H5Dget_space(dataset->Get()));
    const int rank = fileSpace.Valid() ? H5Sget_simple_extent_ndims(fileSpace.Get()) : -1;
    const int expectedRank = layout.imaris ? 3 : layout.rank;
    if (rank != expectedRank)
    {
        return Ve::Status::Error("the dataset's rank is not the one of the volume");
    }
    std::vector<hsize_t> dims(static_cast<size_t>(rank), 0);
    H5Sget_simple_extent_dims(fileSpace.Get(), dims.data(), nullptr);

    // Another frame's or channel's dataset may hold less than the first one.
    const size_t r = size_t(rank);
    const hsize_t zDim = r >= 3 ? dims[r - 3] : 1;
    const hsize_t limits[3] = {dims[r - 1], dims[r - 2], zDim};
    for (int a = 0; a < 3; ++a)
    {
        const hsize_t end = std::min<hsize_t>(hsize_t(lo[a]) + hsize_t(count[a]), limits[a]);
        count[a] = end > hsize_t(lo[a]) ? int(end - hsize_t(lo[a])) : 0;
    }
    read.start = lo - rasterOffset;
    read.count = count;
    if (count.x == 0 || count.y == 0 || count.z == 0)
    {
        return Ve::Status::Ok();
    }

    std::vector<hsize_t> start(r, 0), extent(r, 1);
    start[r - 1] = hsize_t(lo.x);
    extent[r - 1] = hsize_t(count.x);
    start[r - 2] = hsize_t(lo.y);
    extent[r - 2] = hsize_t(count.y);
    if (r >= 3)
    {
        start[r - 3] = hsize_t(lo.z);
        extent[r - 3] = hsize_t(count.z);
    }
    if (!layout.imaris)
    {
        if (layout.timeAxis >= 0)
        {
            start[size_t(layout.timeAxis)] = hsize_t(frame);
        }
        if (layout.channelAxis >= 0)
        {
            start[size_t(layout.channelAxis)] = hsize_t(sourceChannel);
        }
        if ((layout.timeAxis >= 0 && hsize_t(frame) >= dims[size_t(layout.timeAxis)]) ||
            (layout.channelAxis >= 0 && hsize_t(sourceChannel) >= dims[size_t(layout.channelAxis)]))
        {
            return Ve::Status::Error("the dataset holds fewer frames or channels than the volume");
        }
    }

    // The memory side: one channel straight into the raster's padded rows; of several,
    // each into a box of its own that is then spread over every `channels`-th element
    // from k, since the library walks a strided memory selection element by element for
    // every chunk (seconds for a plane that it reads in milliseconds unstrided).
    const Element element = layout.element;
    const size_t elementBytes = DeliveredBytes(element);
    const bool interleaved = channels > 1;
    std::vector<uint8_t> box(
        interleaved ? size_t(count.x) * size_t(count.y) * size_t(count.z) * elementBytes : 0);
    const glm::ivec3 size = raster.GetSize();
    const hsize_t memoryDims[3] = {
        hsize_t(interleaved ? count.z : size.z), hsize_t(interleaved ? count.y : size.y),
        interleaved ? hsize_t(count.x) : hsize_t(raster.GetScanLineSizeAligned() / elementBytes)};
    const hsize_t memoryStart[3] = {hsize_t(interleaved ? 0 : read.start.z),
                                    hsize_t(interleaved ? 0 : read.start.y),
                                    hsize_t(interleaved ? 0 : read.start.x)};
    const hsize_t memoryStride[3] = {1, 1, 1};
    const hsize_t memoryCount[3] = {hsize_t(count.z), hsize_t(count.y), hsize_t(count.x)};
    void* const target = interleaved ? static_cast<void*>(box.data()) : raster.GetData();

    Id memorySpace(H5Screate_simple(3, memoryDims, nullptr));
    Id memoryType(MemoryTypeOfElement(element));
    // Reads the file box [from, from + n) of the selected box into its place in the raster;
    // the memory's z, y and x follow the file's last three axes.
    const auto readPart = [&](const std::vector<hsize_t>& from, const std::vector<hsize_t>& n)
    {
        hsize_t partStart[3] = {memoryStart[0], memoryStart[1], memoryStart[2]};
        hsize_t partCount[3] = {memoryCount[0], memoryCount[1], memoryCount[2]};
        for (size_t m = 0; m < 3; ++m)
        {
            if (r + m >= 3)
            {
                const size_t a = r + m - 3;
                partStart[m] += (from[a] - start[a]) * memoryStride[m];
                partCount[m] = n[a];
            }
        }
        if (chunks && !(damaged = chunks->CheckBox(dataset->Get(), from, n)).IsOk())
        {
            return false;
        }
        return H5Sselect_hyperslab(fileSpace.Get(), H5S_SELECT_SET, from.data(), nullptr, n.data(),
                                   nullptr) >= 0 &&
               H5Sselect_hyperslab(memorySpace.Get(), H5S_SELECT_SET, partStart, memoryStride,
                                   partCount, nullptr) >= 0 &&
               H5Dread(dataset->Get(), memoryType.Get(), memorySpace.Get(), fileSpace.Get(),
                       H5P_DEFAULT, target) >= 0;
    };
    std::vector<hsize_t> chunk;
    std::vector<std::vector<hsize_t>> written;
    bool done = memorySpace.Valid();
    if (done && FewWrittenChunks(dataset->Get(), fileSpace.Get(), start, extent, chunk, written))
    {
        // What the library gives a chunk never written, then the written ones over it.
        uint8_t fill[16] = {};
        if (Id plist(H5Dget_create_plist(dataset->Get()));
            !plist.Valid() || H5Pget_fill_value(plist.Get(), memoryType.Get(), fill) < 0)
        {
            H5Eclear2(H5E_DEFAULT);
            std::memset(fill, 0, sizeof(fill));
        }
        if (interleaved)
        {
            for (size_t at = 0; at < box.size(); at += elementBytes)
                std::memcpy(box.data() + at, fill, elementBytes);
        }
        else
        {
            ForEachElement(raster, read, k, 1, elementBytes,
                           [&](uint8_t* p) { std::memcpy(p, fill, elementBytes); });
        }
        std::vector<hsize_t> from(r), n(r);
        for (size_t i = 0; i < written.size() && done; ++i)
        {
            bool inside = true;
            for (size_t a = 0; a < r; ++a)
            {
                from[a] = std::max(start[a], written[i][a]);
                const hsize_t end = std::min(start[a] + extent[a], written[i][a] + chunk[a]);
                inside = inside && end > from[a];
                n[a] = inside ? end - from[a] : 0;
            }
            done = !inside || readPart(from, n);
        }
    }
    else
    {
        done = done && readPart(start, extent);
    }
    if (!damaged.IsOk())
    {
        return damaged;
    }
    if (!done)
    {
        const std::string reason = TakeErrorText();
        return Ve::Status::Error(reason.empty() ? "the library could not read the data" : reason);
    }
    if (interleaved)
    {
        const uint8_t* from = box.data();
        ForEachElement(raster, read, k, channels, elementBytes,
                       [&](uint8_t* p)
                       {
                           std::memcpy(p, from, elementBytes);
                           from += elementBytes;
                       });
    }
    return Ve::Status::Ok();
}
} // namespace

HDF5Reader::HDF5Reader() = default;

HDF5Reader::~HDF5Reader()
{
    SilenceErrorPrinting();
}

void HDF5Reader::OpenFile(const std::string& path)
{
    if (Ve::Status status = Open(path); !status)
    {
        VE_LOG_ERROR("Failed to open HDF5 file %s: %s", path.c_str(), status.Reason().c_str());
    }
}

Ve::Status HDF5Reader::Open(const std::string& path)
{
    SilenceErrorPrinting();
    Ve::Result<std::shared_ptr<OpenedFile>> opened = OpenedFile::Open(path);
    std::shared_ptr<OpenedFile> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::move(m_file);
        m_file = opened ? std::move(opened).Value() : nullptr;
        ChooseChannels();
    }
    // The previous file closes here, outside the lock, unless reads still hold it.
    return opened ? Ve::Status::Ok() : opened.GetStatus();
}

Raster HDF5Reader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    return ReadBlock(offset, size, frame, 0);
}

Raster HDF5Reader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int resolutionLayer)
{
    return Read(offset, size, frame, resolutionLayer, nullptr);
}

Ve::Result<Raster> HDF5Reader::ReadBox(glm::ivec3 offset, glm::ivec3 size, int frame,
                                       int resolutionLayer)
{
    Ve::Status failure;
    Raster raster = Read(offset, size, frame, resolutionLayer, &failure);
    if (!failure)
    {
        return failure;
    }
    return raster;
}

Raster HDF5Reader::Read(glm::ivec3 offset, glm::ivec3 size, int frame, int resolutionLayer,
                        Ve::Status* failure)
{
    std::vector<int> channels;
    const std::shared_ptr<OpenedFile> file = Snapshot(channels);
    if (!file || channels.empty())
    {
        if (failure != nullptr)
        {
            *failure = Ve::Status::Error("no HDF5 file is open");
        }
        return Raster(); // nothing open: the failure was logged then
    }
    const Layout& layout = file->GetLayout();
    if (!ReaderCommon::AcceptBoxRequest("HDF5", "file", size, frame, resolutionLayer, layout.frames,
                                        int(layout.levelSizes.size())))
    {
        if (failure != nullptr)
        {
            *failure = Ve::Status::Error("the box, frame or level is not one of the file");
        }
        return Raster();
    }

    const int channelCount = int(channels.size());
    Raster raster = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(DataTypeOfElement(layout.element),
                                                  ProjectIO::Channels(channelCount)),
        size);
    if (!raster.Valid())
    {
        return raster;
    }

    // The part of the box inside the level's image; the rest stays 0.
    glm::ivec3 lo, count;
    if (!ReaderCommon::ClipBox(offset, size, layout.levelSizes[size_t(resolutionLayer)], lo, count))
    {
        return raster;
    }

    const size_t elementBytes = DeliveredBytes(layout.element);
    for (int k = 0; k < channelCount; ++k)
    {
        Region read{lo - offset, count};
        if (const Ve::Status channelRead =
                ReadChannel(*file, resolutionLayer, frame, channels[size_t(k)], k, channelCount,
                            offset, lo, count, raster, read);
            !channelRead)
        {
            const std::string& error = channelRead.Reason();
            if (failure == nullptr)
            {
                VE_LOG_ERROR("Failed to read HDF5 file %s (level %d, frame %d, channel %d): %s",
                             file->GetPath().c_str(), resolutionLayer, frame, channels[size_t(k)],
                             error.c_str());
            }
            else if (failure->IsOk())
            {
                *failure = Ve::Status::Error("level " + std::to_string(resolutionLayer) +
                                             ", frame " + std::to_string(frame) + ", channel " +
                                             std::to_string(channels[size_t(k)]) + ": " + error);
            }
            ClearChannel(raster, Region{lo - offset, count}, k, channelCount, elementBytes);
            continue;
        }
        ShiftSigned(raster, read, k, channelCount, layout.element);
    }
    return raster;
}

glm::ivec3 HDF5Reader::GetSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file ? m_file->GetLayout().levelSizes.front() : glm::ivec3(0, 0, 0);
}

int HDF5Reader::GetFrameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file ? m_file->GetLayout().frames : 0;
}

glm::vec3 HDF5Reader::GetVoxelDimensions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file ? m_file->GetLayout().voxelSize : glm::vec3(1.0f, 1.0f, 1.0f);
}

ProjectIO::DataType HDF5Reader::GetDataType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file ? DataTypeOfElement(m_file->GetLayout().element) : ProjectIO::UINT8;
}

ProjectIO::Channels HDF5Reader::GetChannelsCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ProjectIO::Channels(m_channels.size());
}

int HDF5Reader::GetResolutionLayersCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file ? int(m_file->GetLayout().levelSizes.size()) : 1;
}

std::vector<std::string> HDF5Reader::GetChannelNames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    if (m_file)
    {
        const std::vector<std::string>& known = m_file->GetLayout().channelNames;
        for (int c : m_channels)
        {
            names.push_back(size_t(c) < known.size() ? known[size_t(c)]
                                                     : "Channel " + std::to_string(c + 1));
        }
    }
    return names;
}

std::vector<int> HDF5Reader::GetIncludedChannels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels;
}

void HDF5Reader::SetIncludedChannels(const std::vector<int>& channels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_includedChannels = channels;
    ChooseChannels();
}

std::string HDF5Reader::GetVoxelUnit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file ? m_file->GetLayout().voxelUnit : std::string();
}

void HDF5Reader::ChooseChannels()
{
    m_channels.clear();
    if (!m_file)
    {
        return;
    }
    const int available = m_file->GetLayout().channels;
    const ReaderCommon::ChannelSelection chosen =
        ReaderCommon::SelectChannels(m_includedChannels, available);
    for (int c : chosen.missing)
    {
        VE_LOG_WARNING("HDF5 channel %d does not exist (the file has %d): left out.", c, available);
    }
    if (chosen.cut)
    {
        VE_LOG_WARNING("More than %d HDF5 channels chosen: only the first %d are delivered.",
                       int(ReaderCommon::kMaxDeliveredChannels),
                       int(ReaderCommon::kMaxDeliveredChannels));
    }
    if (chosen.defaulted && size_t(available) > ReaderCommon::kMaxDeliveredChannels)
    {
        VE_LOG_WARNING("The HDF5 file has %d channels: the first %d are read (others can be "
                       "chosen).",
                       available, int(ReaderCommon::kMaxDeliveredChannels));
    }
    m_channels = chosen.channels;
}

std::shared_ptr<OpenedFile> HDF5Reader::Snapshot(int channel, int& source) const
{
    SilenceErrorPrinting();
    std::lock_guard<std::mutex> lock(m_mutex);
    source = SourceChannel(channel);
    return m_file;
}

std::shared_ptr<OpenedFile> HDF5Reader::Snapshot(std::vector<int>& sources) const
{
    SilenceErrorPrinting();
    std::lock_guard<std::mutex> lock(m_mutex);
    sources = m_channels;
    return m_file;
}

int HDF5Reader::SourceChannel(int channel) const
{
    return channel >= 0 && size_t(channel) < m_channels.size() ? m_channels[size_t(channel)] : -1;
}

bool HDF5Reader::IsImarisLayout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file && m_file->GetLayout().imaris;
}

glm::ivec3 HDF5Reader::GetLevelSize(int level) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file || level < 0 || size_t(level) >= m_file->GetLayout().levelSizes.size())
    {
        return glm::ivec3(0);
    }
    return m_file->GetLayout().levelSizes[size_t(level)];
}

glm::ivec3 HDF5Reader::GetChunkSize(int level) const
{
    int source = -1;
    const std::shared_ptr<OpenedFile> file = Snapshot(0, source);
    if (!file || source < 0 || level < 0 || size_t(level) >= file->GetLayout().levelSizes.size())
    {
        return glm::ivec3(0);
    }
    const Ve::Result<std::shared_ptr<OpenDataset>> dataset = file->GetDataset(level, 0, source);
    return dataset ? ChunkOfDataset((*dataset)->id.Get()) : glm::ivec3(0);
}

Ve::Status HDF5Reader::CheckImarisDatasets() const
{
    std::vector<int> channels;
    const std::shared_ptr<OpenedFile> file = Snapshot(channels);
    if (!file)
    {
        return Ve::Status::Error("no HDF5 file is open");
    }
    if (!file->GetLayout().imaris)
    {
        return Ve::Status::Error("the file does not have the Imaris layout");
    }
    return CheckDatasets(file->GetFile(), file->GetLayout(), channels);
}

glm::vec2 HDF5Reader::GetDataRangeUsage(int channel)
{
    int source = -1;
    const std::shared_ptr<OpenedFile> file = Snapshot(channel, source);
    if (!file || source < 0 || !file->GetLayout().imaris)
    {
        return glm::vec2(0.0f, 0.0f);
    }
    Id group(H5Gopen2(file->GetFile(), ImarisChannelPath(0, 0, source).c_str(), H5P_DEFAULT));
    double lo = 0.0, hi = 0.0;
    const bool known = group.Valid() && ReadAttributeNumber(group.Get(), "HistogramMin", lo) &&
                       ReadAttributeNumber(group.Get(), "HistogramMax", hi);
    H5Eclear2(H5E_DEFAULT);
    return known ? glm::vec2(float(lo), float(hi)) : glm::vec2(0.0f, 0.0f);
}

std::vector<uint64_t> HDF5Reader::GetCounts(int channel)
{
    int source = -1;
    const std::shared_ptr<OpenedFile> file = Snapshot(channel, source);
    std::vector<uint64_t> counts;
    if (!file || source < 0 || !file->GetLayout().imaris)
    {
        return counts;
    }
    const std::string path = ImarisChannelPath(0, 0, source) + "/Histogram";
    if (!LinkExists(file->GetFile(), path))
    {
        return counts;
    }
    Id dataset(H5Dopen2(file->GetFile(), path.c_str(), H5P_DEFAULT));
    Id space(dataset.Valid() ? H5Dget_space(dataset.Get()) : -1);
    hsize_t bins = 0;
    if (space.Valid() && H5Sget_simple_extent_ndims(space.Get()) == 1 &&
        H5Sget_simple_extent_dims(space.Get(), &bins, nullptr) == 1 && bins > 0 &&
        bins <= kMaxHistogramBins)
    {
        counts.resize(size_t(bins));
        const Ve::Result<std::unique_ptr<ChunkCheck>> check =
            ScreenDataset(file->GetFile(), dataset.Get(), path);
        const Ve::Status chunks = !check   ? check.GetStatus()
                                  : *check ? (*check)->CheckBox(dataset.Get(), {0}, {bins})
                                           : Ve::Status::Ok();
        if (!chunks.IsOk())
        {
            VE_LOG_WARNING("The histogram of HDF5 channel %d is refused: %s", source,
                           chunks.Reason().c_str());
            counts.clear();
        }
        else if (H5Dread(dataset.Get(), H5T_NATIVE_UINT64, H5S_ALL, H5S_ALL, H5P_DEFAULT,
                         counts.data()) < 0)
        {
            VE_LOG_WARNING("The histogram of HDF5 channel %d does not read: %s", source,
                           TakeErrorText().c_str());
            counts.clear();
        }
    }
    H5Eclear2(H5E_DEFAULT);
    return counts;
}

SWCP::Graph HDF5Reader::GetSWCGraph()
{
    VE_LOG_WARNING("Skeletons are not read from HDF5 files: the layout of their filament "
                   "graphs is not known.");
    return SWCP::Graph();
}
