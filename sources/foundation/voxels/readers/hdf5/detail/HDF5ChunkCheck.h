#pragma once
#include "common/Result.h"

#include <hdf5.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace HDF5Detail
{
// The stored chunks of a chunked dataset, each checked once before the library reads it.
// The library copies a chunk out of what it read and its filters gave as if that were the
// chunk's whole shape: a damaged chunk that inflated to less, or an unfiltered one whose
// index claimed fewer bytes, made it read past the buffer. Unfiltered chunks are taken at
// the size their index gives; filtered ones are fetched raw and their size followed
// through the filters (deflate run through zlib, shuffle keeping the size, fletcher32
// adding its 4 bytes) to the shape's bytes they must give.
class ChunkCheck
{
public:
    // The check of a chunked dataset. Fails with the reason when a filter's output
    // cannot be known without running it.
    static Ve::Result<std::unique_ptr<ChunkCheck>> Of(hid_t dataset, const std::string& path);

    // Checks every stored chunk that the file box [start, start + extent) touches and
    // was not checked before; fails with the reason at the first that is damaged.
    Ve::Status CheckBox(hid_t dataset, const std::vector<hsize_t>& start,
                        const std::vector<hsize_t>& extent);

private:
    ChunkCheck() = default;

    Ve::Status CheckChunk(hid_t dataset, const std::vector<hsize_t>& offset);

    std::string m_path;
    // The filters in the order they were applied when the chunks were written.
    std::vector<H5Z_filter_t> m_filters;
    std::vector<hsize_t> m_chunk;
    // The extent when opened; chunks reaching past it are stored unfiltered when
    // m_edgesUnfiltered.
    std::vector<hsize_t> m_dims;
    bool m_edgesUnfiltered = false;
    // Chunks along each axis of the extent the dataset had when it was opened; empty
    // when their count does not fit a 64-bit number (nothing is remembered then).
    std::vector<uint64_t> m_grid;
    uint64_t m_chunkBytes = 0;

    std::mutex m_mutex;
    // Chunks found sound, by their number in m_grid.
    std::unordered_set<uint64_t> m_checked;
};
} // namespace HDF5Detail
