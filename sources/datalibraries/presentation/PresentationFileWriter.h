#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "datalibraries/presentation/PresentationFile.h"

#include <cstdint>
#include <string>
#include <vector>

// The writer of new ".vep" files: "presentation/<title>.vep" below the ProgramData root,
// through the format's durable replace. A new file never replaces one of the same title (the
// library's UpdatePresentationFile re-writes an existing presentation); a title that is no
// plain file name is refused.
class VE_API PresentationFileWriter
{
public:
    // The format version written.
    static constexpr uint16_t k_formatVersion = 5;

    // A format-5 presentation, not protected, created now (UTC), with the given parts.
    static Ve::Status
    WriteFile(const std::string& title, const std::string& author, const std::string& description,
              uint32_t minBuildNumber,
              const std::vector<PresentationFile::NarrationProject>& projects,
              const std::vector<PresentationFile::SupplementaryFile>& files,
              const std::vector<PresentationFile::PresentationItemType>& presentationOrder,
              const std::vector<PresentationFile::Narration>& narrations,
              const std::vector<LearningModule>& learningModules);
    // The presentation unchanged (header, format and flag included) under its title.
    static Ve::Status WriteFile(PresentationFile file);
};
