#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "datalibraries/indexedlibrary/PathList.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The index file of a folder catalogue below the ProgramData root: a JSON array with one
// {"index": int, "path": "<top>/..."} object per file and folder, or null when empty.
// Paths are written with '/' and read with either separator. Saving is a durable replace
// (a temporary file beside it, flushed, renamed); the file is then opened to all users.
namespace LibraryIndexFile
{
using IndexMap = std::map<std::filesystem::path, int32_t>;

// The library path that text names when it stays inside topFolder: relative, beginning
// with topFolder, every component a plain name (no "..", ".", drive, control character or
// empty name). Backslashes count as separators.
VE_API std::optional<std::filesystem::path> ConfinedPath(const std::string& text,
                                                         const std::string& topFolder);
VE_API bool IsConfined(const std::filesystem::path& libraryPath, const std::string& topFolder);
// ConfinedPath of a path a caller hands a library; a refusal is logged in the library's name.
VE_API std::optional<std::filesystem::path> Confine(const std::filesystem::path& path,
                                                    const std::string& topFolder);

// A file or folder name made from user text: separators, control characters, a drive's
// colon and a name of dots only become '_'; an empty text becomes "_".
VE_API std::string SafeName(const std::string& text);

// The entries of an index document as they stand ("path" text, index): null, "{}" and an
// empty array are no entries; elements of the wrong type are skipped with a log line; text
// that is not JSON, or JSON that is not a list, gives the reason.
using Entries = std::vector<std::pair<std::string, int32_t>>;
VE_API Ve::Result<Entries> ParseEntries(const std::string& text, const std::string& what);

// The whole catalogue, or the reason it cannot be read (the file stays as it is). Entries
// of the wrong type or naming paths outside the top folder are skipped with a log line.
VE_API Ve::Result<IndexMap> Load(const std::string& fileName, const std::string& topFolder);
VE_API Ve::Status Save(const std::string& fileName, const IndexMap& indices);
// Keeps a copy of a file that did not load as "<name>.damaged" (an older copy is kept).
VE_API void SetAsideDamaged(const std::string& fileName);

// The names of an absolute folder's entries in the file system's order (empty when it is
// missing); newestFirst orders them by creation time, newest first.
VE_API std::vector<std::string> ListFolder(const std::filesystem::path& absoluteFolder,
                                           bool newestFirst = false);
// A library path below the ProgramData root as an absolute path.
VE_API std::filesystem::path Absolute(const std::filesystem::path& libraryPath);
// The absolute path as a library path (relative to the root, '/'-separated); empty when it
// is not below the root.
VE_API std::filesystem::path ToLibraryPath(const std::filesystem::path& absolutePath);
// The index arithmetic of a folder whose other entries are `siblings`: an entry moved from
// oldIndex to newIndex shifts those between by one; a removed entry at `gap` moves those
// after it up (siblings without an index get 0 first, in both); an entry inserted at `at`
// moves those with an index at or after it down. MoveEntry carries an index to a new path.
VE_API void ShiftForMove(IndexMap& indices, const std::vector<std::filesystem::path>& siblings,
                         int32_t newIndex, int32_t oldIndex);
VE_API void CloseGap(IndexMap& indices, const std::vector<std::filesystem::path>& siblings,
                     int32_t gap);
VE_API void OpenGap(IndexMap& indices, const std::vector<std::filesystem::path>& siblings,
                    int32_t at);
VE_API void MoveEntry(IndexMap& indices, const std::filesystem::path& from,
                      const std::filesystem::path& to);
// Saves a catalogue; one whose file did not load (damaged set) has that file set aside
// first. False, with the reason logged, when the file could not be written.
VE_API bool SaveCatalogue(const std::string& fileName, const IndexMap& indices, bool& damaged);

// Removes the first equal path of the list, when there is one.
VE_API void ErasePath(PathList& list, const std::filesystem::path& path);
// Copies source over target through a temporary file beside it, so an existing target is
// replaced whole or not at all; false (nothing changed) when the copy fails.
VE_API bool CopyReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

// What an archive a user imports (a slide show, a presentation bundle) may unpack to: at
// most 16 GB, and once past 64 MB at most 100 times its own size. Stored pictures and
// movies barely shrink; an archive that unpacks to far more is a decompression bomb.
constexpr uint64_t k_importMaxUnpackedBytes = uint64_t(16) << 30;
constexpr uint64_t k_importMaxRatio = 100;
constexpr uint64_t k_importRatioFloorBytes = uint64_t(64) << 20;
} // namespace LibraryIndexFile
