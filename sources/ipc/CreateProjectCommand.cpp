#include "ipc/detail/CreateProjectCommand.h"
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/directorydescription/DirectoryDescription.h"
#include "foundation/voxels/imageprocessing/filters/FilterFactories.h"
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "foundation/voxels/readers/slidebook/IIIReader.h"
#include "ipc/IPCServices.h"
#include "ipc/detail/IPCArguments.h"
#include "logging/Print.h"
#include "projectfileio/ProjectIO.h"
#include "taskmanager/TaskManager.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace
{
// A strictly positive finite number written whole in the C form ("0.5", "2", "1e-3").
bool ReadSize(const std::string& text, float& value)
{
    if (text.empty())
    {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0.0)
    {
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

// What is at path may be replaced: nothing, or a folder (not a link) holding name.veg.
enum class Existing
{
    Nothing,
    Project,
    Other
};

Existing WhatIsAt(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (status.type() == fs::file_type::not_found)
    {
        return Existing::Nothing;
    }
    if (status.type() != fs::file_type::directory)
    {
        return Existing::Other;
    }
    return fs::symlink_status(folder / (name + ".veg"), ec).type() == fs::file_type::regular
               ? Existing::Project
               : Existing::Other;
}
} // namespace

bool CreateProjectCommand::IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

void CreateProjectCommand::Execute(const char* data, size_t length)
{
    std::vector<std::string> fields = IPCArguments::Split(IPCArguments::Text(data, length), '\t');
    if (fields.size() < 3)
    {
        FinishWith("Project creation needs a reference file, an output folder and a project name.");
        return;
    }
    fields.resize(5);
    const std::string reference = fields[0];
    const std::string output = fields[1];
    const std::string name = fields[2];
    const bool eightBit = fields[3] == "8";

    if (!IsPlainName(name))
    {
        FinishWith("The project name \"" + name + "\" must be one plain folder name.");
        return;
    }
    std::error_code ec;
    // A missing output folder is made by the project's creation, as for any new project.
    if (output.empty())
    {
        FinishWith("Project creation needs a reference file, an output folder and a project name.");
        return;
    }
    if (!fs::is_regular_file(reference, ec))
    {
        FinishWith("The file at \"" + reference + "\" could not be found.");
        return;
    }

    DirectoryDescription description;
    description.InspectByReferenceFile(reference, false);
    const std::vector<std::string> files = description.GetFileList();
    DataProvider provider;
    switch (description.GetFileType())
    {
    case DirectoryDescription::TIFF:
        provider = OpenTIFFs(files, false);
        break;
    case DirectoryDescription::SLD:
        provider = Open3i(reference);
        if (provider.Valid())
        {
            provider.SetSelectedVolume(0);
        }
        break;
    default:
        break;
    }
    if (!provider.Valid())
    {
        FinishWith("The format of the specified files is not yet supported for project creation.");
        return;
    }

    // An existing folder is replaced only when it is a project of that name, and only now
    // that every check has passed.
    const fs::path folder = fs::path(output) / name;
    const Existing existing = WhatIsAt(folder, name);
    if (existing == Existing::Other)
    {
        FinishWith("The folder \"" + folder.string() +
                   "\" exists and is not a project of that name; it was left as it is.");
        return;
    }
    if (existing == Existing::Project)
    {
        fs::remove_all(folder, ec);
        if (ec)
        {
            // A file of an open project may hold it: close the projects and try once more.
            auto closed = std::make_shared<std::atomic<bool>>(false);
            IPCServices* core = m_core;
            TaskManager::GetInstance().AddMainThreadTask(
                [core, closed]
                {
                    core->CloseProjectsAndResetMenus();
                    closed->store(true);
                });
            IPCArguments::WaitUntil([&] { return closed->load(); }, 250ms, 60s,
                                    [this] { return StopRequested(); });
            ec.clear();
            fs::remove_all(folder, ec);
            if (ec)
            {
                FinishWith("The project folder \"" + folder.string() + "\" could not be replaced.");
                return;
            }
        }
    }

    AddResponse("Found " + std::to_string(files.size()) +
                " file(s) from which to create the project.");

    auto self = shared_from_this();
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, self, output, name, provider, eightBit, fields](TaskManager::Task::Completion& done)
        {
            ProjectIO::Project project = ProjectIO::CreateProject(fs::path(output), name, false);
            if (project.GetStatus() == ProjectIO::PS_CLOSED)
            {
                FinishWith("The project \"" + name + "\" could not be created.");
                return;
            }
            const std::string dataType = ProjectIO::GetDataTypeAsString(provider.GetDataType());
            DataProvider input = provider;
            if (eightBit)
            {
                input = ConvertTo8Bit(input);
                AddResponse("Marked for downsampling to 8-bit.");
            }
            bool failed = false;
            {
                ConversionDriver driver(false);
                driver.SetInput(input);
                driver.SetOutput(project);
                driver.StartAsynchronous();
                float last = 0.0f;
                float percentage = 0.0f;
                while ((percentage = driver.GetPercentage()) < 100.0f)
                {
                    if (percentage != last)
                    {
                        last = percentage;
                        AddResponse("Creating project: " +
                                    std::to_string(static_cast<int>(percentage)) + "% complete...");
                    }
                    std::this_thread::sleep_for(1ms);
                }
                failed = driver.HasFailed();
            }
            project.Close();
            if (failed)
            {
                FinishWith("Creating the project failed.");
                return;
            }
            AddResponse("Finished creating project.");

            const std::string path = (fs::path(output) / name / (name + ".veg")).string();
            m_core->PutVolumeEntry(name, path, dataType);
            AddResponse("Added project \"" + name + "\" to library.");

            done = [this, self, path, input, fields]
            {
                ProjectIO::Project opened = ProjectIO::OpenProject(path);
                if (!input.GetWindowString().empty())
                {
                    opened.ApplyWindowDefaults(input.GetWindowString());
                }
                if (!input.GetContrastString().empty())
                {
                    opened.ApplyContrastDefaults(input.GetContrastString());
                }
                switch (input.GetDefaultOpticalModel())
                {
                case IReader::ABSORPTION:
                    opened.ApplyAbsorptionModel();
                    break;
                case IReader::MIP:
                    opened.ApplyMIPModel();
                    break;
                default:
                    break;
                }
                if (!fields[4].empty())
                {
                    const std::vector<std::string> parts = IPCArguments::Split(fields[4], ',');
                    if (parts.size() < 3)
                    {
                        opened.Close();
                        FinishWith("Voxel size was not applied; not enough comma-separated "
                                   "dimensions were found.");
                        return;
                    }
                    float x = 0, y = 0, z = 0;
                    if (!ReadSize(parts[0], x) || !ReadSize(parts[1], y) || !ReadSize(parts[2], z))
                    {
                        opened.Close();
                        FinishWith("Voxel size was not applied; the dimensions must be positive "
                                   "numbers.");
                        return;
                    }
                    opened.SetVoxelSize(x, y, z);
                    AddResponse("Voxel size set to (" + parts[0] + ", " + parts[1] + ", " +
                                parts[2] + ").");
                }
                opened.Close();
                m_core->RefreshProjectTreeView();
                Finish();
            };
        }));
}
