// Project containers (".veg") as a project is opened: the header, the search for the
// last complete block index and its trailer, the index itself, and the block records
// of the blocks read (markers, sizes, frame and path, LZ4 or raw bodies, protected
// bodies); with the metadata archive (".vem") beside it when the input has a second
// part, from which the store is rebuilt and the project's values and the render
// settings of its presets read (the catalogue is the engine's own scheme file).
#include "projectfileio/Project.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "projectfileio/ProjectIO.h"
#include "support/FuzzSupport.h"
#include "support/SchemeCatalogue.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::InstallShippedSchemeCatalogue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = Fuzz::Split(data, size, 2);
    const Fuzz::TempFolder folder("project");
    folder.Write("fuzz.veg", parts[0]);
    if (parts.size() > 1)
        folder.Write("fuzz.vem", parts[1]);
    const std::filesystem::path path = folder.Path() / "fuzz.veg";
    ProjectIO::IsProjectSigned(path);
    ProjectIO::Project project = ProjectIO::OpenProject(path);
    if (project.GetStatus() == ProjectIO::PS_CLOSED)
        return 0;

    project.GetProjectDimensions();
    project.GetVoxelSize();
    project.GetVoxelUnit();
    project.GetUnpaddedImageDimensions();
    project.GetChannelNames();
    project.GetNIfTIAffine();
    project.GetDCMBiasAndScale();
    project.GetSWCTransform();
    project.GetCitation();
    project.GetMedianFilterSize();
    project.GetProjectHash();
    project.GetBlockHash();
    project.GetProjectCreationTime();
    project.GetGrayLevelDensityRatio();
    project.GetSampleWeight();
    project.GetUseDensityRatio();
    for (int channel = 0; channel < 4; ++channel)
        project.GetTotalGrayLevelEstimate(channel);
    for (const std::string& experiment : project.GetDBAccessor().GetDirectories())
    {
        project.GetPDBs(experiment);
        project.GetMaskNamesByIDs(experiment, {0, 1, 2, 3, 300});
        for (const int32_t id : project.GetRoiIDList())
        {
            project.GetMinROIPoint(experiment, id);
            project.GetMaxROIPoint(experiment, id);
        }
    }
    RenderSchemes schemes;
    for (const int preset : {0, 1})
        schemes.LoadShaderSettings(project, preset);
    const int frames = project.GetFrameCount();
    // The root and its children of the first and the last frame, as a first view reads them.
    for (const int frame : {0, frames - 1})
    {
        for (int path = 0; path <= 8; ++path)
        {
            if (project.DoesBlockExist(frame, path))
                project.GetBlockSynchronous(frame, path, MemoryReservation(), false);
        }
    }
    project.Close();
    return 0;
}
