#include "foundation/voxels/readers/hdf5/detail/HDF5File.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace HDF5Detail
{
namespace
{
// Datasets kept open at once. Each has its own chunk cache, so this bounds the
// memory the caches take (kOpenDatasets x kChunkCacheBytes).
constexpr size_t kOpenDatasets = 16;
constexpr size_t kChunkCacheBytes = size_t(8) << 20;
constexpr size_t kChunkCacheSlots = 12421; // a prime, as the library advises
// Chunks up to this size are read even where they are larger than their dataset.
constexpr double kLargestChunkBytes = double(64 << 20);
} // namespace

Ve::Result<std::unique_ptr<ChunkCheck>> ScreenDataset(hid_t file, hid_t dataset,
                                                      const std::string& path)
{
    // The library allocates a chunk's stored size, as the chunk index gives it, before it
    // finds the bytes missing: a damaged index of a small file could claim gigabytes.
    // An index that cannot be walked to its end is damaged too, and the library would
    // look up every chunk of a box in it, each lookup failing on its own.
    const Id plist(H5Dget_create_plist(dataset));
    if (!plist.Valid() || H5Pget_layout(plist.Get()) != H5D_CHUNKED)
    {
        H5Eclear2(H5E_DEFAULT);
        return std::unique_ptr<ChunkCheck>();
    }
    hsize_t fileBytes = 0;
    hsize_t written = 0;
    const Id space(H5Dget_space(dataset));
    if (!space.Valid() || H5Dget_num_chunks(dataset, space.Get(), &written) < 0)
    {
        const std::string reason = TakeErrorText();
        return Ve::Status::Error("\"" + path + "\" has a chunk index that cannot be read" +
                                 (reason.empty() ? "" : " (" + reason + ")"));
    }
    // A fill value whose size is negative but not "undefined": the library's reads refuse
    // it, but asking for the fill value, as a read of few written chunks does, converts
    // it through a type the library never set.
    if (H5D_fill_value_t fill = H5D_FILL_VALUE_ERROR; H5Pfill_value_defined(plist.Get(), &fill) < 0)
    {
        const std::string reason = TakeErrorText();
        return Ve::Status::Error("\"" + path + "\" has a fill value that cannot be read" +
                                 (reason.empty() ? "" : " (" + reason + ")"));
    }
    if (H5Fget_filesize(file, &fileBytes) >= 0 && H5Dget_storage_size(dataset) > fileBytes)
    {
        H5Eclear2(H5E_DEFAULT);
        return Ve::Status::Error("\"" + path +
                                 "\" claims chunks of more bytes than the file holds");
    }
    // The library allocates and fills a chunk whole to read any part of it: a chunk
    // shape far beyond the dataset's extent made a few kilobytes cost half a gigabyte
    // per read. A chunk larger than the whole dataset is still taken up to a size a
    // real writer may choose.
    const int rank = H5Sget_simple_extent_ndims(space.Get());
    std::vector<hsize_t> dims(size_t(std::max(rank, 0))), largest(dims.size()), chunk(dims.size());
    const Id type(H5Dget_type(dataset));
    if (rank > 0 && type.Valid() &&
        H5Sget_simple_extent_dims(space.Get(), dims.data(), largest.data()) == rank &&
        H5Pget_chunk(plist.Get(), rank, chunk.data()) == rank)
    {
        double chunkBytes = double(H5Tget_size(type.Get()));
        double datasetBytes = chunkBytes;
        for (int a = 0; a < rank; ++a)
        {
            chunkBytes *= double(chunk[size_t(a)]);
            datasetBytes *= double(dims[size_t(a)]);
            // The library makes no such dataset: a damaged chunk shape, for which it
            // would copy each stored chunk as if it were that large.
            if (largest[size_t(a)] != H5S_UNLIMITED && chunk[size_t(a)] > largest[size_t(a)])
            {
                return Ve::Status::Error("\"" + path +
                                         "\" has chunks larger than its largest extent");
            }
        }
        if (chunkBytes > std::max(kLargestChunkBytes, datasetBytes))
        {
            return Ve::Status::Error("\"" + path + "\" has chunks of " +
                                     std::to_string(uint64_t(chunkBytes)) +
                                     " bytes, more than the whole dataset holds");
        }
    }
    H5Eclear2(H5E_DEFAULT);
    return ChunkCheck::Of(dataset, path);
}

Ve::Result<std::shared_ptr<OpenedFile>> OpenedFile::Open(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
    {
        return Ve::Status::Error("the file does not exist or is not a regular file");
    }

    Id member(H5Pcreate(H5P_FILE_ACCESS));
    // Keep the library's lock against writers, but do not fail where the file
    // system offers no locks.
    H5Pset_file_locking(member.Get(), true, true);
    Id access(H5Pcreate(H5P_FILE_ACCESS));
    // The file through the multi-file driver with every kind of data in the one file,
    // which reads as the default driver does but without its metadata accumulator: a
    // damaged group whose local heap lies at the undefined address made the accumulator
    // copy out of a buffer it did not have, crashing the first lookup of a name, where
    // the driver's own read refuses the address.
    H5FD_mem_t map[H5FD_MEM_NTYPES];
    hid_t members[H5FD_MEM_NTYPES];
    const char* names[H5FD_MEM_NTYPES];
    haddr_t starts[H5FD_MEM_NTYPES];
    for (int kind = 0; kind < H5FD_MEM_NTYPES; ++kind)
    {
        map[kind] = H5FD_MEM_SUPER;
        members[kind] = member.Get();
        names[kind] = "%s";
        starts[kind] = 0;
    }
    H5Pset_fapl_multi(access.Get(), map, members, names, starts, true);
    Id file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, access.Get()));
    if (!file.Valid())
    {
        std::string reason = TakeErrorText();
        // The multi-file driver fails without saying why. The default driver's open reads
        // the superblock and the root group alone, no name is looked up, and its reason
        // tells a truncated file or a missing signature apart; what it opens is closed
        // unread.
        if (const Id plain(H5Fopen(path.c_str(), H5F_ACC_RDONLY, member.Get())); !plain.Valid())
        {
            if (std::string plainReason = TakeErrorText(); !plainReason.empty())
            {
                reason = std::move(plainReason);
            }
        }
        H5Eclear2(H5E_DEFAULT);
        return Ve::Status::Error("not a readable HDF5 file" +
                                 (reason.empty() ? std::string() : " (" + reason + ")"));
    }

    std::shared_ptr<OpenedFile> opened(new OpenedFile());
    opened->m_path = path;
    opened->m_file = std::move(file);
    // The layout walk nests deep into groups and attributes; it throws its reason
    // from wherever the file stops making sense.
    Ve::Result<Layout> layout = Ve::Catching([&] { return ReadLayout(opened->m_file.Get()); });
    if (!layout)
    {
        return layout.GetStatus();
    }
    opened->m_layout = std::move(layout).Value();
    H5Eclear2(H5E_DEFAULT);
    return opened;
}

Ve::Result<std::shared_ptr<OpenDataset>> OpenedFile::GetDataset(int level, int frame, int channel)
{
    // A plain file's one dataset serves every frame and channel.
    const auto key =
        m_layout.imaris ? std::make_tuple(level, frame, channel) : std::make_tuple(0, 0, 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_datasets.find(key);
    if (found != m_datasets.end())
    {
        return found->second;
    }

    const std::string path =
        m_layout.imaris ? ImarisDataPath(level, frame, channel) : m_layout.datasetPath;
    Id access(H5Pcreate(H5P_DATASET_ACCESS));
    H5Pset_chunk_cache(access.Get(), kChunkCacheSlots, kChunkCacheBytes,
                       H5D_CHUNK_CACHE_W0_DEFAULT);
    auto opened = std::make_shared<OpenDataset>();
    opened->id = Id(H5Dopen2(m_file.Get(), path.c_str(), access.Get()));
    const Id* const dataset = &opened->id;
    if (!dataset->Valid())
    {
        const std::string reason = TakeErrorText();
        return Ve::Status::Error("\"" + path + "\" does not open" +
                                 (reason.empty() ? "" : " (" + reason + ")"));
    }

    Ve::Result<std::unique_ptr<ChunkCheck>> chunks =
        ScreenDataset(m_file.Get(), dataset->Get(), path);
    if (!chunks)
    {
        return chunks.GetStatus();
    }
    opened->chunks = std::move(chunks).Value();

    m_datasets.emplace(key, opened);
    m_openOrder.push_back(key);
    if (m_openOrder.size() > kOpenDatasets)
    {
        // Reads still holding the dataset keep it open until they are done.
        m_datasets.erase(m_openOrder.front());
        m_openOrder.pop_front();
    }
    return opened;
}
} // namespace HDF5Detail
