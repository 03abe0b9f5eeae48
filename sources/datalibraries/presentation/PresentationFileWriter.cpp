#include "datalibraries/presentation/PresentationFileWriter.h"

#include "datalibraries/presentation/PresentationWriters.h"
#include "qeframework/qefilesystem/FileSystem.h"

static_assert(PresentationFileWriter::k_formatVersion == PresentationFile::k_currentVersion);

namespace
{
// A presentation of the same title would be lost to a new one.
Ve::Status RefuseExisting(const std::string& title)
{
    Ve::Result<std::filesystem::path> path = PresentationWriters::PathOfTitle(title);
    if (!path)
        return path.GetStatus();
    if (Qe::FileSystem::IsFile(*path, Qe::Location::ProgramData))
        return Ve::Status::Error("a presentation titled \"" + title + "\" exists already");
    return Ve::Status::Ok();
}
} // namespace

Ve::Status PresentationFileWriter::WriteFile(
    const std::string& title, const std::string& author, const std::string& description,
    uint32_t minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
    const std::vector<PresentationFile::SupplementaryFile>& files,
    const std::vector<PresentationFile::PresentationItemType>& presentationOrder,
    const std::vector<PresentationFile::Narration>& narrations,
    const std::vector<LearningModule>& learningModules)
{
    if (Ve::Status refused = RefuseExisting(title); !refused)
        return refused;
    return PresentationWriters::WriteNewPresentationFile(title, author, description, minBuildNumber,
                                                         projects, files, presentationOrder,
                                                         narrations, learningModules);
}

Ve::Status PresentationFileWriter::WriteFile(PresentationFile file)
{
    if (Ve::Status refused = RefuseExisting(file.header.title); !refused)
        return refused;
    return PresentationWriters::WritePresentationFileByTitle(file);
}
