#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "datalibraries/narration/NarrationFile.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The two writers the narration recorder and player save through, kept beside the format so
// that the library writes narrations without the player. Both write below the ProgramData
// root by the durable replace: the bytes go to a temporary file beside the target, are
// flushed and renamed over it, so a failed write leaves the old file (or none) whole.
namespace NarrationWriters
{
// Builds a version-5 narration from the parts ("recording" and "preview" shared, the audio
// file's whole content copied into a new in-memory file) and writes it to "narration/<name>.ven".
VE_API Ve::Status
WriteNewNarrationFile(uint32_t buildNumber, const std::string& narrationName,
                      const Qe::FileHandle& recording, int32_t durationSeconds,
                      const std::vector<std::string>& projectNames,
                      const std::vector<std::string>& supplementaryFilePaths,
                      const Qe::FileHandle& preview, const Qe::FileHandle& audio,
                      const std::map<double, NarrationFile::NarrationIndexEntry>& seekIndex,
                      const std::map<double, Raster>& seekThumbnails);

// Writes the file unchanged (its header and layout included) to the library path.
VE_API Ve::Status WriteNarrationFile(const NarrationFile& file,
                                     const std::filesystem::path& libraryPath);

// The file's encoding in memory.
VE_API std::string EncodeNarrationFile(const NarrationFile& file);
} // namespace NarrationWriters
