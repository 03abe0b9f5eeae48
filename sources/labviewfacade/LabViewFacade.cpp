#include "labviewfacade/LabViewFacade.h"

#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "executiondriver/ExecutionDriver.h"
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/crosshair/Crosshair.h"
#include "foundation/voxels/directorydescription/DirectoryDescription.h"
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "logging/Print.h"
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/ProjectIO.h"
#include "projects/BaseProject.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "studio/CardManager.h"
#include "veapplication/veApplication.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
struct Facade
{
    // Replaced by a new driver on termination: a driver started in manual mode has no
    // worker to stop, and only its destruction frees the engine and closes the window.
    std::unique_ptr<ExecutionDriver> driver = std::make_unique<ExecutionDriver>();
    bool initialised = false;
};

// Made on the first call rather than when the library is loaded, so that programs that
// load the library for other reasons start no engine objects.
Facade& TheFacade()
{
    static Facade facade;
    return facade;
}

ExecutionDriver& Driver()
{
    return *TheFacade().driver;
}

// The bound project as a volume project; null while the engine is not running or no
// volume project is bound.
VoxelProject* BoundVoxelProject()
{
    Core* core = Driver().GetApp()->GetCorePtr();
    return core ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
}

ProjectIO::CoordinateFrame FrameOf(const VoxelProject& project)
{
    const glm::vec3 voxelSize = project.GetProjectFile().GetVoxelSize();
    return ProjectIO::CoordinateFrame(voxelSize, project.GetStackSize() / voxelSize);
}

// Voxels from the volume's corner to the project's centred physical coordinates.
glm::vec3 VoxelToProject(const VoxelProject& project, const glm::vec3& voxel)
{
    ProjectIO::CoordinateFrame frame = FrameOf(project);
    frame.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
    frame.SetUnits(ProjectIO::CoordinateFrame::Voxels);
    return frame.FromCustomFrame(voxel, ProjectIO::CoordinateFrame::Center,
                                 ProjectIO::CoordinateFrame::PhysicalUnits);
}

glm::vec3 ProjectToVoxel(const VoxelProject& project, const glm::vec3& position)
{
    ProjectIO::CoordinateFrame frame = FrameOf(project);
    return frame.FromCustomFrame(position, ProjectIO::CoordinateFrame::BottomLeft,
                                 ProjectIO::CoordinateFrame::Voxels);
}

// Truncated towards zero; 0 for what no 32-bit integer holds (a project without a voxel
// size gives no number).
int32_t ToInt(float value)
{
    if (!std::isfinite(value) || value <= -2147483648.0f || value >= 2147483648.0f)
        return 0;
    return int32_t(value);
}

int32_t CrosshairComponent(int axis)
{
    VoxelProject* project = BoundVoxelProject();
    std::shared_ptr<Crosshair> crosshair = project ? project->GetCrosshair() : nullptr;
    if (!crosshair)
        return 0;
    return ToInt(ProjectToVoxel(*project, crosshair->GetPosition())[axis]);
}

DataProvider ProviderFor(DirectoryDescription& description, const std::string& referenceFile,
                         bool stackPerFile)
{
    switch (description.GetFileType())
    {
    case DirectoryDescription::Imaris:
        return OpenHDF5(referenceFile);
    case DirectoryDescription::DICOM:
        return OpenDICOMs(description.GetFileList());
    case DirectoryDescription::TIFF:
        return OpenTIFFs(description.GetFileList(), stackPerFile);
    case DirectoryDescription::PNG:
        return OpenPNGs(description.GetFileList());
    case DirectoryDescription::JPEG:
        return OpenJPEGs(description.GetFileList());
    case DirectoryDescription::VSI:
    case DirectoryDescription::OIR:
        return OpenOlympus(referenceFile);
    case DirectoryDescription::ND2:
        return OpenNd2(referenceFile);
    case DirectoryDescription::CZI:
        return OpenCZI(referenceFile);
    default:
        return DataProvider();
    }
}
} // namespace

extern "C"
{

    void LabViewFacade_Init(void)
    {
        Facade& facade = TheFacade();
        if (facade.initialised)
            return;
        facade.driver->SetDecorated();
        facade.driver->Initialize(true, false);
        facade.initialised = true;
    }

    void LabViewFacade_Update(void)
    {
        Driver().Update();
    }

    void LabViewFacade_Terminate(void)
    {
        Facade& facade = TheFacade();
        if (!facade.initialised)
            return;
        facade.driver = std::make_unique<ExecutionDriver>();
        facade.initialised = false;
    }

    bool LabViewFacade_IsGoingToClose(void)
    {
        return Driver().IsGoingToExit();
    }

    void LabViewFacade_ToForeground(void)
    {
        Driver().BringForeground();
    }

    void LabViewFacade_ToBackground(void)
    {
        Driver().BringBackground();
    }

    void LabViewFacade_OpenProject(const char* path)
    {
        veApplication* app = Driver().GetApp();
        Core* core = app->GetCorePtr();
        if (!path || !core)
            return;
        if (CardManager* cards = core->GetCardManager())
            cards->SetIsRestoringSharedCard(true);
        app->OpenProjectByPath(path, std::string(), false);
    }

    bool LabViewFacade_CreateProject(const char* name, const char* folder,
                                     const char* referenceFile, bool stackPerFile)
    {
        if (!name || !folder || !referenceFile)
            return false;
        // The name is checked by the storage: one plain folder name inside folder.
        ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
        DirectoryDescription description;
        description.InspectByReferenceFile(referenceFile, false);
        DataProvider provider = ProviderFor(description, referenceFile, stackPerFile);
        if (!provider.Valid())
        {
            std::fputs("Unsupported file type.", stdout);
            std::fflush(stdout);
            return false;
        }
        if (project.GetStatus() == ProjectIO::PS_CLOSED)
            return false;

        ConversionDriver conversion(false);
        conversion.SetInput(provider);
        conversion.SetOutput(project);
        conversion.StartAsynchronous();
        while (conversion.GetPercentage() < 100.0f)
        {
            std::fputs("Creating project...\n", stdout);
            std::fflush(stdout);
            Driver().Update();
        }
        std::fputs("Finished creating project!\n", stdout);
        std::fflush(stdout);
        if (conversion.HasFailed())
        {
            VE_LOG_ERROR("The project %s could not be created from %s.", name, referenceFile);
            return false;
        }

        // The engine's own library when it runs, so that its next save keeps the entry;
        // else the library file as it is now.
        Core* core = Driver().GetApp() ? Driver().GetApp()->GetCorePtr() : nullptr;
        VolumeLibrary own;
        VolumeLibrary* library = core ? core->GetVolumeLibrary() : nullptr;
        if (!library)
        {
            own.ReloadLibrary();
            library = &own;
        }
        VolumeLibrary::LibraryEntry entry;
        entry.name = name;
        entry.path =
            (std::filesystem::path(folder) / name / (std::string(name) + ".veg")).generic_string();
        entry.type = 0;
        library->PutEntry(entry, std::string(), true);
        return true;
    }

    void LabViewFacade_SetCrosshair(int32_t x, int32_t y, int32_t z, bool visible)
    {
        VoxelProject* project = BoundVoxelProject();
        std::shared_ptr<Crosshair> crosshair = project ? project->GetCrosshair() : nullptr;
        if (!crosshair)
            return;
        crosshair->SetVisible(visible);
        crosshair->SetPosition(VoxelToProject(*project, glm::vec3(x, y, z)));
    }

    int32_t LabViewFacade_GetCrosshairPositionX(void)
    {
        return CrosshairComponent(0);
    }

    int32_t LabViewFacade_GetCrosshairPositionY(void)
    {
        return CrosshairComponent(1);
    }

    int32_t LabViewFacade_GetCrosshairPositionZ(void)
    {
        return CrosshairComponent(2);
    }

    void LabViewFacade_SetROI(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2,
                              int32_t z2)
    {
        VoxelProject* project = BoundVoxelProject();
        ROIManager* roi = project ? project->GetROIManager() : nullptr;
        if (!roi)
            return;
        roi->SetRoiBB(VoxelToProject(*project, glm::vec3(x1, y1, z1)),
                      VoxelToProject(*project, glm::vec3(x2, y2, z2)), true);
    }
} // extern "C"
