#pragma once
// What the data libraries' benchmarks share: the folder their files go to and large
// in-memory files of one byte.
#include "BenchFolders.h"

#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

// VE_DATALIBRARIES_DIR, made when missing (default /tmp/veltrin-datalibraries).
inline std::filesystem::path DataLibraryBenchFolder()
{
    return SettingFolder("VE_DATALIBRARIES_DIR", "/tmp/veltrin-datalibraries");
}

// An in-memory file of `size` bytes, each `fill`.
inline Qe::FileHandle FilledMemoryFile(size_t size, char fill)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    const std::string chunk(1 << 20, fill);
    for (size_t left = size; left > 0;)
    {
        const size_t n = std::min(left, chunk.size());
        file.Write(chunk.data(), n);
        left -= n;
    }
    return file;
}
