// Mask files (".vek") and the mask editor's index backup (".mib") beside a project:
// the editor's open with its recovery from the backup and the checked block reads,
// the project's reads of mask ids and mask blocks, and the reader of exports and
// statistics. The first input part is the mask file, the second the backup; the
// project is a small one of 4 x 4 x 4 blocks, two frames and one level below the root.
#include "projectfileio/BlockIndex.h"
#include "projectfileio/MaskOctreeFile.h"
#include "projectfileio/MaskOctreeReader.h"
#include "projectfileio/Project.h"
#include "projectfileio/ProjectIO.h"
#include "support/FuzzSupport.h"

namespace
{
const glm::ivec3 kBlockSize(4, 4, 4);
const int kFrames = 2;
const int kHeight = 1;
const int kNodes = 9;

ProjectIO::Project* g_project = nullptr;
std::filesystem::path g_folder;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = Fuzz::ProcessFolder() / "masked";
    std::filesystem::remove_all(g_folder);
    static ProjectIO::Project project =
        ProjectIO::CreateProject(Fuzz::ProcessFolder(), "masked", false);
    project.Init(ProjectIO::UINT16, ProjectIO::Channels(1), kBlockSize, kFrames, kHeight);
    for (int frame = 0; frame < kFrames; ++frame)
        for (int node = 0; node < kNodes; ++node)
            project.AddBlock(Raster::ConstructEmpty(Raster::R16, kBlockSize), frame, node,
                             MemoryReservation(), false);
    project.Wait();
    project.FinilizeConversion();
    g_project = &project;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = Fuzz::Split(data, size, 2);
    const std::filesystem::path vek = g_project->GetPathToVekFile();
    const std::filesystem::path mib = ProjectIO::MaskOctreeFile::BackupPath(vek);
    const Fuzz::TempFile maskFile(parts[0], std::filesystem::relative(vek, Fuzz::ProcessFolder()));
    std::unique_ptr<Fuzz::TempFile> backup;
    if (parts.size() > 1)
        backup = std::make_unique<Fuzz::TempFile>(
            parts[1], std::filesystem::relative(mib, Fuzz::ProcessFolder()));

    // The project's own reads, before the editor may repair the file.
    g_project->GetAllMaskIDs("");
    for (int node = 0; node < kNodes; ++node)
        g_project->GetMaskBlockRaster(0, node);
    g_project->DeleteAllMaskBlocks();

    // Exports and statistics.
    ProjectIO::MaskOctreeReader reader;
    if (reader.Init(*g_project, ProjectIO::UINT16, ProjectIO::Channels(1), kBlockSize, kFrames,
                    kHeight) &&
        reader.MatchesGeometry())
    {
        for (int node = 0; node < kNodes; ++node)
            if (reader.DoesBlockExist(1, node))
                reader.ReadBlock(1, node);
        int level = kHeight;
        reader.GetBlockByPoint(0, level, glm::vec3(5.0f, 1.0f, 6.0f));
    }

    // The editor: open (recovering from the backup), then the records of the first frame
    // when the file is this project's.
    ProjectIO::MaskOctreeFile::Header header;
    ProjectIO::BlockIndex index(ProjectIO::BlockIndex::kAbsentInMaskFile);
    std::string error;
    const auto opened = ProjectIO::MaskOctreeFile::Open(vek, header, index, error);
    if ((opened == ProjectIO::MaskOctreeFile::Opened::Intact ||
         opened == ProjectIO::MaskOctreeFile::Opened::Recovered) &&
        header.blockSize == kBlockSize && header.pyramidHeight == kHeight)
    {
        std::vector<uint8_t> body(ProjectIO::MaskOctreeFile::BodySize(kBlockSize));
        for (int node = 0; node < kNodes; ++node)
        {
            const uint64_t entry = index.GetEntry(uint64_t(node)) & ~uint64_t(1);
            if (entry > 1)
                static_cast<void>(ProjectIO::MaskOctreeFile::ReadBody(vek, entry, 0, node,
                                                                      body.data(), body.size()));
        }
    }
    std::filesystem::remove(mib);
    return 0;
}
