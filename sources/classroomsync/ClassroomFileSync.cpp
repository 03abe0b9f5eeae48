#include "classroomsync/ClassroomFileSync.h"

#include "classroomsync/detail/ClassroomFiles.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "logging/Print.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
#include "online/http/UrlUtils.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qecrypto/SHA256.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "taskmanager/TaskManager.h"

#include <json/value.h>

#include <chrono>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kMandatoryFolder = "mandatory";
constexpr uint64_t kMaxListBytes = 16u << 20;
// The largest education file taken; a longer answer fails its download.
constexpr uint64_t kMaxFileBytes = uint64_t(64) << 30;

// A request to the back end: its base URL and the client secret, from the settings.
Ve::Result<WebUtils::UrlResponsePtr> AskBackEnd(const std::string& path)
{
    Ve::Result<std::string> base = WebUtils::GetServiceBaseUrl("classroom");
    if (!base)
        return base.GetStatus();
    const std::string secret = ConfigManager::GetStringVariable("classroomClientSecret");
    if (secret.empty())
        return Ve::Status::Error("No client secret is set for the classroom files (the setting "
                                 "classroomClientSecret)");
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(base.Value() + "/" + path);
    request.AddHeader("veg-client-secret", secret);
    request.SetMaxBodySize(kMaxListBytes);
    WebUtils::UrlResponsePtr response =
        WebUtils::Service::GetInstance().AddRequestAndWait(request, std::chrono::milliseconds(10));
    if (!response || !response->IsSuccessful() || response->GetResponseCode() != 200)
        return Ve::Status::Error("The classroom service did not answer");
    return response;
}

// The local copy of a published file: the presentation library's file, or the file beside
// the volume-library entry's project with the published extension; empty when none.
fs::path LocalCopy(const Classroom::PublishedFile& file, VolumeLibrary* volumes,
                   PresentationLibrary* presentations)
{
    if (file.extension == ".vep")
    {
        if (!presentations || !presentations->HasFile(file.fileName))
            return fs::path();
        return Qe::FileSystem::GetAbsolutePath(fs::path("presentation") / file.fileName,
                                               Qe::Location::ProgramData);
    }
    if (!volumes || !volumes->HasEntry(file.stem))
        return fs::path();
    const std::string path = volumes->GetEntry(file.stem).path;
    if (path.empty())
        return fs::path();
    return fs::path(path).replace_extension(file.extension);
}

// The downloaded project as a library entry of the synced files.
void RegisterProject(const fs::path& target, const std::string& stem, VolumeLibrary* volumes)
{
    if (!volumes || !ProjectIO::IsAProjectFile(target))
        return;
    VolumeLibrary::LibraryEntry entry;
    entry.type = 0;
    entry.path = target.generic_string();
    entry.name = stem;
    entry.mandatory = true;
    entry.local = true;
    entry.grade = 0;
    entry.isSigned = 0;
    std::string hash;
    if (ProjectIO::IsProjectSigned(target))
    {
        entry.isSigned = 1;
        ProjectIO::Project project = ProjectIO::OpenProject(target);
        entry.creationDate = project.GetProjectCreationTime();
        hash = project.GetProjectHash();
        if (hash.empty())
        {
            Qe::FileHandle file =
                Qe::FileSystem::OpenFile(target, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
            std::error_code error;
            const uintmax_t size = fs::file_size(target, error);
            if (file.Valid() && !error && size <= UINT32_MAX)
                hash = sha256(file, static_cast<unsigned int>(size));
        }
        else
            hash.resize(64, '\0');
    }
    volumes->PutEntry(entry, hash);
}
} // namespace

ClassroomFileSync::ClassroomFileSync(VolumeLibrary* volumes, PresentationLibrary* presentations)
    : m_volumes(volumes), m_presentations(presentations)
{
}

ClassroomFileSync::~ClassroomFileSync()
{
    m_cancel.store(true);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Every request of a sync is bounded by the HTTP service's limits.
    m_ended.wait(lock, [this] { return !m_running.load(); });
}

void ClassroomFileSync::SyncEducationFiles()
{
    if (m_running.exchange(true))
    {
        VE_LOG_WARNING("A classroom sync is running already; no second one was started");
        return;
    }
    m_cancel.store(false);
    m_percentage.store(0.0f);
    m_downloaded.store(0);
    m_total.store(0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error.clear();
    }
    TaskManager::GetInstance().AddTask(TaskManager::Task([this] { RunSync(); }));
}

std::pair<int, int> ClassroomFileSync::GetDownloadItemizedProgress() const
{
    return {m_downloaded.load(), m_total.load()};
}

std::string ClassroomFileSync::GetDownloadName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

std::string ClassroomFileSync::GetSyncError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void ClassroomFileSync::SetName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_name = name;
}

void ClassroomFileSync::Fail(const std::string& reason)
{
    VE_LOG_ERROR("%s", reason.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_error.empty())
        m_error = reason;
}

void ClassroomFileSync::End()
{
    m_percentage.store(100.0f);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running.store(false);
    m_ended.notify_all();
}

void ClassroomFileSync::RunSync()
{
    SetName("Getting file hashes...");
    const fs::path folder =
        Qe::FileSystem::GetAbsolutePath(kMandatoryFolder, Qe::Location::ProgramData);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
    {
        Fail("The folder " + folder.string() + " cannot be made: " + error.message());
        End();
        return;
    }

    const std::string account = ConfigManager::GetStringVariable("classroomAccountKey");
    if (account.empty() || account.find('/') != std::string::npos)
    {
        Fail("No classroom account is set (the setting classroomAccountKey)");
        End();
        return;
    }
    std::string escapedAccount;
    UrlEncode(account, escapedAccount);
    Ve::Result<WebUtils::UrlResponsePtr> listed =
        AskBackEnd(JoinURLPath("getAdminFiles", escapedAccount));
    if (!listed)
    {
        Fail("The list of published files could not be read: " + listed.Reason());
        End();
        return;
    }
    std::vector<std::string> refused;
    Ve::Result<std::vector<Classroom::PublishedFile>> published =
        Classroom::ParsePublishedFiles(listed.Value()->GetJson(), refused);
    for (const std::string& reason : refused)
        Fail(reason);
    if (!published)
    {
        Fail(published.Reason());
        End();
        return;
    }

    std::vector<Classroom::PublishedFile> wanted;
    for (const Classroom::PublishedFile& file : published.Value())
    {
        const fs::path local = LocalCopy(file, m_volumes, m_presentations);
        if (!local.empty() && Classroom::FileChecksum(local) == file.checksum)
            continue;
        wanted.push_back(file);
    }
    if (wanted.empty())
    {
        End();
        return;
    }

    std::string escaped;
    UrlEncode(Classroom::DownloadList(wanted), escaped);
    m_total.store(int(wanted.size()));
    Ve::Result<WebUtils::UrlResponsePtr> answered =
        AskBackEnd(JoinURLPath("getAdminFileDownloadURLs", escaped));
    if (!answered)
    {
        Fail("Wrong number of presigned URLs. Aborting sync");
        End();
        return;
    }
    Ve::Result<std::vector<std::string>> urls =
        Classroom::ParseDownloadUrls(answered.Value()->GetJson(), wanted.size());
    if (!urls)
    {
        Fail(urls.Reason());
        End();
        return;
    }

    for (size_t i = 0; i < wanted.size(); ++i)
    {
        if (m_cancel.load())
        {
            End();
            return;
        }
        const Classroom::PublishedFile& file = wanted[i];
        SetName("Downloading " + file.fileName);
        const int number = m_downloaded.fetch_add(1) + 1;
        const int total = int(wanted.size());
        const fs::path target = folder / file.fileName;
        const fs::path part = folder / ("." + file.fileName + ".download");
        bool received = false;
        {
            Qe::FileHandle body =
                Qe::FileSystem::OpenFile(part, Qe::IFile::FILE_WRITE, Qe::Location::WorkingDir);
            if (!body.Valid())
            {
                Fail("The download of " + file.fileName + " cannot be written");
                continue;
            }
            WebUtils::UrlRequest request;
            request.SetMethod(WebUtils::UrlRequest::GET);
            request.SetUrl(urls.Value()[i]);
            request.SetMaxBodySize(kMaxFileBytes);
            request.SetOnProgress(
                [this, number, total](int percent) {
                    m_percentage.store((float(number - 1) * 100.0f + float(percent)) /
                                       float(total));
                });
            const WebUtils::UrlResponsePtr response =
                WebUtils::Service::GetInstance().AddRequestAndWait(
                    request, std::chrono::milliseconds(10), body);
            received = response && response->IsSuccessful() && response->GetResponseCode() == 200;
        }
        if (!received)
        {
            Fail("Error downloading file using presigned URL");
            fs::remove(part, error);
            continue;
        }
        if (Classroom::FileChecksum(part) != file.checksum)
        {
            Fail("The download of " + file.fileName +
                 " does not have the published checksum; the old copy is kept");
            fs::remove(part, error);
            continue;
        }
        fs::rename(part, target, error);
        if (error)
        {
            Fail("The download of " + file.fileName +
                 " could not replace the old copy: " + error.message());
            fs::remove(part, error);
            continue;
        }
        if (file.extension == ".vep")
        {
            if (m_presentations && !m_presentations->ImportFile(target))
                Fail("The presentation " + file.fileName + " could not be imported");
            fs::remove(target, error);
        }
        else if (file.extension == ".veg")
            RegisterProject(target, file.stem, m_volumes);
    }
    if (m_volumes)
        m_volumes->ReloadLibrary();
    End();
}
