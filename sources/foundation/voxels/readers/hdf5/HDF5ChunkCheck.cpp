#include "foundation/voxels/readers/hdf5/detail/HDF5ChunkCheck.h"
#include "foundation/voxels/readers/hdf5/detail/HDF5Handle.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace HDF5Detail
{
namespace
{
// Indexes of up to this many written chunks are walked whole when the dataset opens.
constexpr hsize_t kWalkedEntries = 256;
// Inflated bytes are only counted, through a window of this size.
constexpr size_t kInflateWindow = size_t(64) << 10;

// The bytes the zlib stream `in` inflates to, counted up to one past `most`; -1 when it
// is no complete stream (the library's read fails on such a chunk itself).
int64_t InflatedBytes(const std::vector<uint8_t>& in, size_t inBytes, uint64_t most)
{
    z_stream stream{};
    if (inBytes > std::numeric_limits<uInt>::max() || inflateInit(&stream) != Z_OK)
    {
        return -1;
    }
    thread_local std::vector<uint8_t> window(kInflateWindow);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = uInt(inBytes);
    int status = Z_OK;
    while (status == Z_OK && stream.total_out <= most)
    {
        stream.next_out = window.data();
        stream.avail_out = uInt(std::min<uint64_t>(window.size(), most + 1 - stream.total_out));
        status = inflate(&stream, Z_SYNC_FLUSH);
    }
    const int64_t bytes = int64_t(stream.total_out);
    inflateEnd(&stream);
    return status == Z_STREAM_END || bytes > int64_t(most) ? bytes : -1;
}

std::string OffsetText(const std::vector<hsize_t>& offset)
{
    std::string text = "(";
    for (size_t a = 0; a < offset.size(); ++a)
    {
        text += (a ? ", " : "") + std::to_string(offset[a]);
    }
    return text + ")";
}
} // namespace

Ve::Result<std::unique_ptr<ChunkCheck>> ChunkCheck::Of(hid_t dataset, const std::string& path)
{
    const Id plist(H5Dget_create_plist(dataset));
    const Id space(H5Dget_space(dataset));
    const Id type(H5Dget_type(dataset));
    const int filters = plist.Valid() ? H5Pget_nfilters(plist.Get()) : -1;
    const int rank = space.Valid() ? H5Sget_simple_extent_ndims(space.Get()) : -1;
    std::unique_ptr<ChunkCheck> check(new ChunkCheck());
    check->m_path = path;
    check->m_chunk.assign(size_t(std::max(rank, 0)), 0);
    std::vector<hsize_t> dims(check->m_chunk.size());
    if (filters < 0 || rank <= 0 || !type.Valid() ||
        H5Pget_chunk(plist.Get(), rank, check->m_chunk.data()) != rank ||
        H5Sget_simple_extent_dims(space.Get(), dims.data(), nullptr) != rank)
    {
        const std::string reason = TakeErrorText();
        return Ve::Status::Error("\"" + path + "\" has filters or chunks that cannot be read" +
                                 (reason.empty() ? "" : " (" + reason + ")"));
    }
    unsigned options = 0;
    check->m_edgesUnfiltered = H5Pget_chunk_opts(plist.Get(), &options) >= 0 &&
                               (options & H5D_CHUNK_DONT_FILTER_PARTIAL_CHUNKS) != 0;
    check->m_dims = dims;
    H5Eclear2(H5E_DEFAULT);
    for (int i = 0; i < filters; ++i)
    {
        unsigned flags = 0, config = 0;
        size_t values = 0;
        char name[64] = {};
        const H5Z_filter_t filter = H5Pget_filter2(plist.Get(), unsigned(i), &flags, &values,
                                                   nullptr, sizeof(name), name, &config);
        // The size that szip, n-bit, scale-offset or a plugin decodes to is known only
        // by running it, and the library would then take that output at the chunk's size.
        if (filter != H5Z_FILTER_DEFLATE && filter != H5Z_FILTER_SHUFFLE &&
            filter != H5Z_FILTER_FLETCHER32)
        {
            H5Eclear2(H5E_DEFAULT);
            return Ve::Status::Error(
                "\"" + path + "\" is stored through the filter " + std::to_string(filter) +
                (*name ? " (" + std::string(name) + ")" : "") +
                ", whose output cannot be checked before the library reads it");
        }
        check->m_filters.push_back(filter);
    }

    double chunkBytes = double(H5Tget_size(type.Get()));
    double grid = 1.0;
    for (int a = 0; a < rank; ++a)
    {
        const hsize_t chunk = check->m_chunk[size_t(a)];
        chunkBytes *= double(chunk);
        const uint64_t along = chunk ? (dims[size_t(a)] + chunk - 1) / chunk : 0;
        grid *= double(std::max<uint64_t>(along, 1));
        check->m_grid.push_back(along);
    }
    // The library reads no chunk this large (the caller refuses it before any read).
    if (chunkBytes <= 0.0 || chunkBytes >= 0x1p62)
    {
        return Ve::Status::Error("\"" + path + "\" has chunks of no size or of an impossible one");
    }
    check->m_chunkBytes = uint64_t(chunkBytes);

    // An index that lists a chunk twice: the library's reads may find another entry than
    // the walk whose size the check takes. The library walks from the start for each entry
    // asked for, so only short indexes are walked whole.
    hsize_t written = 0;
    if (H5Dget_num_chunks(dataset, space.Get(), &written) >= 0 && written <= kWalkedEntries)
    {
        std::vector<std::vector<hsize_t>> offsets(size_t(written),
                                                  std::vector<hsize_t>(dims.size()));
        for (hsize_t i = 0; i < written; ++i)
        {
            unsigned mask = 0;
            haddr_t address = HADDR_UNDEF;
            hsize_t bytes = 0;
            if (H5Dget_chunk_info(dataset, space.Get(), i, offsets[size_t(i)].data(), &mask,
                                  &address, &bytes) < 0)
            {
                const std::string reason = TakeErrorText();
                return Ve::Status::Error("\"" + path + "\" has a chunk index that cannot be read" +
                                         (reason.empty() ? "" : " (" + reason + ")"));
            }
        }
        std::sort(offsets.begin(), offsets.end());
        if (const auto twice = std::adjacent_find(offsets.begin(), offsets.end());
            twice != offsets.end())
        {
            return Ve::Status::Error("\"" + path + "\" has a chunk index that lists the chunk at " +
                                     OffsetText(*twice) + " twice");
        }
    }
    H5Eclear2(H5E_DEFAULT);
    if (grid >= 0x1p63)
    {
        check->m_grid.clear();
    }
    return check;
}

Ve::Status ChunkCheck::CheckBox(hid_t dataset, const std::vector<hsize_t>& start,
                                const std::vector<hsize_t>& extent)
{
    const size_t rank = m_chunk.size();
    if (start.size() != rank || extent.size() != rank)
    {
        return Ve::Status::Error("the box's rank is not the dataset's");
    }
    std::vector<hsize_t> first(rank), last(rank), at(rank);
    for (size_t a = 0; a < rank; ++a)
    {
        if (m_chunk[a] == 0 || extent[a] == 0)
        {
            return Ve::Status::Ok();
        }
        first[a] = start[a] / m_chunk[a];
        last[a] = (start[a] + extent[a] - 1) / m_chunk[a];
    }
    at = first;
    std::vector<hsize_t> offset(rank);
    while (true)
    {
        uint64_t number = 0;
        bool remembered = !m_grid.empty();
        for (size_t a = 0; a < rank && remembered; ++a)
        {
            remembered = at[a] < m_grid[a];
            number = number * m_grid[a] + at[a];
        }
        bool checked = false;
        if (remembered)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            checked = m_checked.count(number) > 0;
        }
        if (!checked)
        {
            for (size_t a = 0; a < rank; ++a)
            {
                offset[a] = at[a] * m_chunk[a];
            }
            if (Ve::Status status = CheckChunk(dataset, offset); !status.IsOk())
            {
                return status;
            }
            if (remembered)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_checked.insert(number);
            }
        }
        // The next chunk, the last axis fastest.
        size_t a = rank;
        while (a > 0 && at[a - 1] == last[a - 1])
        {
            at[a - 1] = first[a - 1];
            --a;
        }
        if (a == 0)
        {
            return Ve::Status::Ok();
        }
        ++at[a - 1];
    }
}

Ve::Status ChunkCheck::CheckChunk(hid_t dataset, const std::vector<hsize_t>& offset)
{
    // The chunk as a walk of the index finds it: the library fills a chunk it does not
    // find with the fill value, and reads an unfiltered one at the size the index gives.
    unsigned listedMask = 0;
    haddr_t address = HADDR_UNDEF;
    hsize_t stored = 0;
    if (H5Dget_chunk_info_by_coord(dataset, offset.data(), &listedMask, &address, &stored) < 0)
    {
        const std::string reason = TakeErrorText();
        return Ve::Status::Error("\"" + m_path + "\" has a chunk at " + OffsetText(offset) +
                                 " that cannot be found" +
                                 (reason.empty() ? "" : " (" + reason + ")"));
    }
    if (address == HADDR_UNDEF)
    {
        return Ve::Status::Ok();
    }
    uint32_t skipped = listedMask;
    std::vector<uint8_t> raw;
    if (!m_filters.empty() && stored > 0)
    {
        // The library's reads and fetches look the chunk up instead; where the two differ,
        // the index lists the chunk more than once.
        hsize_t found = 0;
        if (H5Dget_chunk_storage_size(dataset, offset.data(), &found) < 0 || found != stored)
        {
            H5Eclear2(H5E_DEFAULT);
            return Ve::Status::Error("\"" + m_path +
                                     "\" has a chunk index that gives the chunk at " +
                                     OffsetText(offset) + " two sizes");
        }
        raw.resize(static_cast<size_t>(stored));
        if (H5Dread_chunk(dataset, H5P_DEFAULT, offset.data(), &skipped, raw.data()) < 0)
        {
            const std::string reason = TakeErrorText();
            return Ve::Status::Error("\"" + m_path + "\" has a chunk at " + OffsetText(offset) +
                                     " that cannot be read" +
                                     (reason.empty() ? "" : " (" + reason + ")"));
        }
    }
    for (size_t a = 0; a < offset.size() && m_edgesUnfiltered; ++a)
    {
        skipped = offset[a] + m_chunk[a] > m_dims[a] ? ~uint32_t(0) : skipped;
    }

    // Reading undoes the filters last first. The raw bytes are known up to the first
    // filter that changes them; only the size is followed past it.
    uint64_t bytes = stored;
    bool rawBytes = true;
    for (size_t i = m_filters.size(); i-- > 0;)
    {
        if (i < 32 && (skipped >> i) & 1u)
        {
            continue;
        }
        const H5Z_filter_t filter = m_filters[i];
        if (filter == H5Z_FILTER_FLETCHER32)
        {
            if (bytes < 4)
            {
                return Ve::Status::Error("\"" + m_path + "\" has a chunk at " + OffsetText(offset) +
                                         " too short for its checksum");
            }
            bytes -= 4;
        }
        else if (filter == H5Z_FILTER_SHUFFLE)
        {
            rawBytes = false;
        }
        else if (!rawBytes)
        {
            return Ve::Status::Error("\"" + m_path +
                                     "\" inflates shuffled or inflated chunks, which cannot be "
                                     "checked before the library reads them");
        }
        else
        {
            // What it must inflate to: the shape's bytes and the checksums still to strip.
            uint64_t expected = m_chunkBytes;
            for (size_t j = 0; j < i; ++j)
            {
                expected +=
                    m_filters[j] == H5Z_FILTER_FLETCHER32 && !(j < 32 && (skipped >> j) & 1u) ? 4
                                                                                              : 0;
            }
            const int64_t inflated = InflatedBytes(raw, size_t(bytes), expected);
            if (inflated < 0)
            {
                return Ve::Status::Error("\"" + m_path + "\" has a chunk at " + OffsetText(offset) +
                                         " that does not inflate");
            }
            bytes = uint64_t(inflated);
            rawBytes = false;
        }
    }
    if (bytes != m_chunkBytes)
    {
        return Ve::Status::Error(
            "\"" + m_path + "\" has a chunk at " + OffsetText(offset) + " that comes to " +
            (bytes > m_chunkBytes ? "more than" : std::to_string(bytes) + " bytes instead of") +
            " the " + std::to_string(m_chunkBytes) + " bytes of its shape");
    }
    return Ve::Status::Ok();
}
} // namespace HDF5Detail
