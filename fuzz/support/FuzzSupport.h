#pragma once
// What several fuzz targets share: inputs that readers want as files, inputs cut
// into the several answers a target feeds an engine class, and the bounded look at
// a volume that every image reader gets.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IReader;

namespace Fuzz
{
// A folder of this process for files made from inputs: under $VE_FUZZ_TMPDIR when
// set, else under /dev/shm (memory, so that millions of runs do not wear a disk),
// else the system's temporary folder. Removed when the process exits normally.
const std::filesystem::path& ProcessFolder();

// The top of the source tree, and the bytes of a file below it ("data/..."): for
// targets that need the engine's own resources beside the input; empty when missing.
std::filesystem::path SourceRoot();
std::string SourceFile(const std::string& relative);

// The input as a file of the process folder, named `name` (its extension is what
// several readers go by); removed again when the object goes.
class TempFile
{
public:
    TempFile(const uint8_t* data, size_t size, const std::string& name);
    TempFile(std::string_view bytes, const std::string& name);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The input's parts (see Split), at most `maxFiles`, as the files <stem>0<extension>,
// <stem>1<extension>, ... of the process folder: a series or stack of files.
class TempFiles
{
public:
    TempFiles(const uint8_t* data, size_t size, size_t maxFiles, const std::string& stem,
              const std::string& extension);

    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::vector<std::unique_ptr<TempFile>> m_files;
    std::vector<std::string> m_paths;
};

// An empty folder of the process folder, named `name`, for inputs that are several
// files (a store, a project); emptied again when the object goes.
class TempFolder
{
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes `bytes` to the file `relative` below the folder, making its folders.
    void Write(const std::filesystem::path& relative, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

// What separates the parts of an input that stands for several files or answers;
// seeds are written with it, and dictionaries offer it to the mutations.
inline constexpr std::string_view kPartSeparator = "\n=ve-fuzz-part=\n";

// The input cut at every occurrence of `separator` into at most `maxParts` parts
// (the last keeps the rest). Targets that feed several answers or files take one
// part each.
std::vector<std::string_view> Split(const uint8_t* data, size_t size, size_t maxParts,
                                    std::string_view separator = kPartSeparator);

// Asks a reader everything a conversion asks and reads a few planes, rows and boxes
// of its first and last frame: whole planes while they hold at most `maxPlaneBytes`,
// else boxes where the reader reads any box, and two rows of each plane read where
// the reader reads any box or, `readsRowsAlone`, fetches rows without their plane. A
// hostile header cannot make the target itself ask for a huge raster, so whatever
// memory a read takes is the reader's own doing.
void ReadVolumeSample(IReader& reader, bool readsRowsAlone = false,
                      uint64_t maxPlaneBytes = uint64_t(4) << 20);
} // namespace Fuzz
