#include "foundation/voxels/imageprocessing/registration/ElastixRegistration.h"

#include "foundation/voxels/imageprocessing/registration/detail/ElastixRun.h"
#include "foundation/voxels/imageprocessing/registration/detail/SeriesVolume.h"
#include "logging/Print.h"
#include "platform/ChildProcess.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>

namespace RegistrationDetail
{
constexpr size_t kMaximumImages = 4;

// Shared by the object and its job, so that either may end first.
struct RegistrationState
{
    std::mutex mutex;
    std::vector<Volume> images;
    float progress = 0.0f;
    bool running = false;
    std::string failure;
};

namespace
{
// The steps may add up to 1.0 in float; 1.0 is kept for the end of the job (its
// files whole, its temporary folder gone), which hosts wait for.
void AddProgress(RegistrationState& state, float step)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    state.progress = std::min(state.progress + step, std::nextafter(1.0f, 0.0f));
}

// Removes the job's private folder whatever way the job leaves.
class ScratchFolder
{
public:
    explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes the fixed image, then registers and writes every moving image after it.
Ve::Status RegisterAndWrite(RegistrationState& state, const std::vector<Volume>& images,
                            const std::vector<std::string>& targets)
{
    const size_t n = images.size();
    if (n == 1)
    {
        return Ve::Status::Error("one series was given and there is nothing to register it "
                                 "to, so no file was written");
    }
    if (n == 0)
    {
        return Ve::Status::Ok();
    }
    Ve::Status written = WriteUInt16Volume(*images[0], targets[0]);
    if (!written)
    {
        return written;
    }
    AddProgress(state, 0.1f);

    std::error_code error;
    Ve::Result<std::filesystem::path> folder = Platform::CreatePrivateFolder(
        std::filesystem::temp_directory_path(error), "ve-registration-");
    if (!folder)
    {
        return folder.GetStatus();
    }
    const ScratchFolder scratch(*folder);
    const std::filesystem::path fixed = scratch.Path() / "fixed.mha";
    if (Ve::Status status = WriteFloatVolume(*images[0], fixed); !status)
    {
        return status;
    }
    for (size_t i = 1; i < n; ++i)
    {
        const std::filesystem::path run = scratch.Path() / ("moving" + std::to_string(i));
        std::filesystem::create_directory(run, error);
        const std::filesystem::path moving = run / "moving.mha";
        if (Ve::Status status = WriteFloatVolume(*images[i], moving); !status)
        {
            return status;
        }
        Ve::Result<std::filesystem::path> result = RunElastix(fixed, moving, run);
        if (!result)
        {
            return Ve::Status::Error("image " + std::to_string(i) + ": " + result.Reason());
        }
        Ve::Result<Volume> registered = ReadVolume(*result);
        if (!registered)
        {
            return registered.GetStatus();
        }
        if (Ve::Status status = WriteUInt16Volume(**registered, targets[i]); !status)
        {
            return status;
        }
        std::filesystem::remove_all(run, error);
        AddProgress(state, 0.9f / float(n - 1));
    }
    return Ve::Status::Ok();
}

void RunJob(const std::shared_ptr<RegistrationState>& state, const std::vector<Volume>& images,
            const std::vector<std::string>& targets)
{
    Ve::Status status;
    try
    {
        status = RegisterAndWrite(*state, images, targets);
    }
    catch (const std::exception& e)
    {
        status = Ve::Status::Error(e.what());
    }
    if (!status)
    {
        VE_LOG_ERROR("Image registration failed: %s", status.Reason().c_str());
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->failure = status ? std::string() : status.Reason();
    state->progress = 1.0f;
    state->running = false;
}
} // namespace
} // namespace RegistrationDetail

using namespace RegistrationDetail;

ElastixRegistration::ElastixRegistration() : m_state(std::make_shared<RegistrationState>()) {}

ElastixRegistration::~ElastixRegistration() = default;

bool ElastixRegistration::AddImageSeries(const std::vector<std::string>& fileNames)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->images.size() >= kMaximumImages)
        {
            VE_LOG_ERROR("Cannot register more than four images.");
            return false;
        }
    }
    Ve::Result<Volume> volume = ReadSeries(fileNames);
    if (!volume)
    {
        throw std::runtime_error("Cannot read the image series: " + volume.Reason());
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->images.size() >= kMaximumImages)
    {
        VE_LOG_ERROR("Cannot register more than four images.");
        return false;
    }
    m_state->images.push_back(*volume);
    return true;
}

float ElastixRegistration::GetProgress()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->progress;
}

bool ElastixRegistration::WriteRegisteredFiles(const std::vector<std::string>& targetPaths)
{
    std::vector<Volume> images;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (targetPaths.size() != m_state->images.size())
        {
            VE_LOG_ERROR("Number of target paths given for registration must match number of "
                         "images for registration.");
            return false;
        }
        if (m_state->running)
        {
            VE_LOG_ERROR("A registration job of this object is running; it was not started "
                         "again.");
            return false;
        }
        images = m_state->images;
    }
    std::set<std::filesystem::path> seen;
    for (const std::string& target : targetPaths)
    {
        if (const std::string problem = CheckWritable(target); !problem.empty())
        {
            VE_LOG_ERROR("Cannot write the registered image: %s", problem.c_str());
            return false;
        }
        std::error_code error;
        const std::filesystem::path full = std::filesystem::weakly_canonical(target, error);
        if (!seen.insert(error ? std::filesystem::path(target) : full).second)
        {
            VE_LOG_ERROR("Two images cannot be written to the same file: %s", target.c_str());
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->progress = 0.0f;
        m_state->failure.clear();
        m_state->running = true;
    }
    TaskManager::GetInstance().AddTask(
        TaskManager::Task([state = m_state, images = std::move(images), targets = targetPaths]
                          { RunJob(state, images, targets); }));
    return true;
}

bool ElastixRegistration::HasFailed()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return !m_state->failure.empty();
}

std::string ElastixRegistration::GetFailureReason()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->failure;
}
