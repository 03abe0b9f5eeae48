#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "datalibraries/presentation/PresentationFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The two writers the presentation creator and updater save through, kept beside the
// format so that the library writes presentations without the presentation player. Both
// write "presentation/<title>.vep" below the ProgramData root by the durable replace (the
// bytes go to a temporary file beside the target, are flushed and renamed over it), so a
// failed write leaves the old file (or none) whole. The file is named by the title as
// SafeFileName makes it (separators, "..", drive colons and control characters become "_");
// an empty title is refused.
namespace PresentationWriters
{
// A name the engine makes from user text as one plain file name: separators, "..", drive
// colons and control characters become "_"; the empty name becomes "_".
VE_API std::string SafeFileName(const std::string& name);

// The library path of the title's file ("presentation/<SafeFileName(title)>.vep"), or the
// reason the title cannot name one.
VE_API Ve::Result<std::filesystem::path> PathOfTitle(const std::string& title);

// Builds a format-5 presentation, not protected, created now (UTC, "%Y-%m-%dT%TZ"), with an
// empty preview and the given parts, and writes it under its title.
VE_API Ve::Status WriteNewPresentationFile(
    const std::string& title, const std::string& author, const std::string& description,
    uint32_t minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
    const std::vector<PresentationFile::SupplementaryFile>& files,
    const std::vector<PresentationFile::PresentationItemType>& presentationOrder,
    const std::vector<PresentationFile::Narration>& narrations,
    const std::vector<LearningModule>& learningModules);

// Writes the presentation unchanged (header, format and flag included) under its title.
VE_API Ve::Status WritePresentationFileByTitle(const PresentationFile& file);

// Writes the presentation's bytes to an absolute path by the durable replace.
VE_API Ve::Status WritePresentationFileTo(const PresentationFile& file,
                                          const std::filesystem::path& absolutePath);

// The presentation's encoding in memory; throws std::runtime_error when it cannot be
// encoded (a learning-module record without an exercise, say).
VE_API std::string EncodePresentationFile(const PresentationFile& file);
} // namespace PresentationWriters
