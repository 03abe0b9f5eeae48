#pragma once
#include "common/Result.h"
#include "foundation/voxels/readers/hdf5/detail/HDF5ChunkCheck.h"
#include "foundation/voxels/readers/hdf5/detail/HDF5Handle.h"
#include "foundation/voxels/readers/hdf5/detail/HDF5Layout.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace HDF5Detail
{
// A dataset opened for reading, with the check its stored chunks need first (null
// when they need none).
struct OpenDataset
{
    Id id;
    std::unique_ptr<ChunkCheck> chunks;
};

// The checks a dataset of `file` passes before the library reads any of it: a chunked one
// whose index, fill value, stored size or chunk shape the library would read past, loop
// over or allocate gigabytes for is refused with the reason; otherwise the check its
// stored chunks need before each read (null for a dataset that is not chunked).
Ve::Result<std::unique_ptr<ChunkCheck>> ScreenDataset(hid_t file, hid_t dataset,
                                                      const std::string& path);

// One open HDF5 file with its layout and the datasets opened for reading so far.
// Shared by the reader and the reads in flight, so that a file opened anew while
// others read is closed only when the last of them is done.
class OpenedFile
{
public:
    // Opens the file read only and reads its layout; fails with the reason when it
    // cannot be used.
    static Ve::Result<std::shared_ptr<OpenedFile>> Open(const std::string& path);

    const Layout& GetLayout() const { return m_layout; }
    hid_t GetFile() const { return m_file.Get(); }
    const std::string& GetPath() const { return m_path; }

    // The dataset holding (level, frame, channel), kept open for later reads (a
    // few at a time); fails with the library's reason when it does not open.
    Ve::Result<std::shared_ptr<OpenDataset>> GetDataset(int level, int frame, int channel);

private:
    OpenedFile() = default;

    std::string m_path;
    Id m_file;
    Layout m_layout;
    std::mutex m_mutex;
    std::map<std::tuple<int, int, int>, std::shared_ptr<OpenDataset>> m_datasets;
    // Keys of m_datasets, oldest first.
    std::deque<std::tuple<int, int, int>> m_openOrder;
};
} // namespace HDF5Detail
