#include "tessery/TesseryRelay.h"

#include "logging/Print.h"
#include "online/UserAuthenticator.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
#include "online/http/UrlUtils.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"
#include "qeframework/qeutils/Base64.h"
#include "tessery/detail/UploadLink.h"
#include "tessery/detail/UploadProgress.h"
#include "vrroom/RoomManager.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

namespace
{
const char* const kFailureText =
    "The automatic upload for this item has failed. Please select the proper file on the form";
// Upload-URL answers are a line of JSON.
constexpr uint64_t kMaxAnswerBytes = 64 * 1024;

// The files this upload made, deleted when it ends, whatever happened; nothing else is.
class OwnFiles
{
public:
    OwnFiles() = default;
    OwnFiles(const OwnFiles&) = delete;
    OwnFiles& operator=(const OwnFiles&) = delete;
    ~OwnFiles()
    {
        std::error_code error;
        for (const std::filesystem::path& path : m_paths)
            std::filesystem::remove(path, error);
    }
    // A new file name of the program's local folder that no other upload picks.
    std::filesystem::path Make(const std::string& name, const std::string& suffix)
    {
        std::random_device random;
        char unique[16];
        std::snprintf(unique, sizeof(unique), "%08x", unsigned(random()));
        const std::filesystem::path path = Qe::FileSystem::GetAbsolutePath(
            Tessery::PlainFileName(name) + "_" + unique + suffix, Qe::Location::LocalAppData);
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        m_paths.push_back(path);
        return path;
    }

private:
    std::vector<std::filesystem::path> m_paths;
};

bool IsKindWord(const std::string& kind)
{
    if (kind.empty() || kind.size() > 64)
        return false;
    for (const char c : kind)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

// The project's archive: the container as name + ".veg", then its metadata archive as
// name + ".vem" (or its backup as name + ".bak") when there is one.
bool ZipProject(const std::filesystem::path& container, const std::string& name,
                const std::filesystem::path& archive)
{
    Qe::FileHandle project =
        Qe::FileSystem::OpenFile(container, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
    if (!project.Valid())
    {
        VEASSERT(project.Valid(),
                 "The Upload has failed due to the project files not zipping correctly.");
        return false;
    }
    Qe::FileHandle zip =
        Qe::FileSystem::OpenFile(archive, Qe::IFile::FILE_WRITE, Qe::Location::WorkingDir);
    if (!zip.Valid())
    {
        VEASSERT(zip.Valid(), "Can not create zip file!");
        return false;
    }
    const std::filesystem::path folder = container.parent_path();
    const std::string entry = Tessery::PlainFileName(name);
    {
        Qe::ZipWriter writer(zip);
        writer.AddFile(entry + ".veg", project, 0);
        for (const char* extension : {".vem", ".bak"})
        {
            Qe::FileHandle metadata =
                Qe::FileSystem::OpenFile(folder / (container.stem().string() + extension),
                                         Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
            if (metadata.Valid())
            {
                writer.AddFile(entry + extension, metadata, 0);
                break;
            }
        }
    }
    zip.Flush();
    return zip.GetSize() > 0;
}
} // namespace

void TesseryRelay::SetRoomManager(RoomManager* room, UserAuthenticator* authenticator)
{
    m_room = room;
    m_userAuthenticator = authenticator;
}

std::string TesseryRelay::TesseryAddress()
{
    const Ve::Result<std::string> site = WebUtils::GetServiceBaseUrl("tesserySite");
    if (!site)
    {
        VE_LOG_WARNING("%s", site.Reason().c_str());
        return std::string();
    }
    if (!m_userAuthenticator || !m_userAuthenticator->IsLoggedIn())
        return site.Value();
    // The user's token goes into the page's address: only over https.
    if (Ve::Status checked = WebUtils::CheckServiceUrl(site.Value(), true); !checked)
    {
        VE_LOG_WARNING("The site's explore page is not made for a site that %s",
                       checked.Reason().c_str());
        return site.Value();
    }
    return JoinURLPath(site.Value(), "explore", m_userAuthenticator->GetUserToken(),
                       m_userAuthenticator->GetEmail());
}

std::string TesseryRelay::UploadFile(const std::string& kind, const std::filesystem::path& path)
{
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    if (error || !std::filesystem::is_regular_file(path, error))
    {
        VE_LOG_WARNING("The file to upload cannot be read: %s", path.string().c_str());
        return std::string();
    }
    const Ve::Result<std::string> service = WebUtils::GetServiceBaseUrl("tesseryUpload");
    if (!service)
    {
        VE_LOG_WARNING("%s", service.Reason().c_str());
        return std::string();
    }
    std::string encodedName;
    UrlEncode(path.filename().string(), encodedName);
    WebUtils::UrlRequest ask;
    ask.SetMethod(WebUtils::UrlRequest::GET);
    ask.SetUrl(
        JoinURLPath(service.Value(), "getUrlUpload", kind, encodedName, std::to_string(size)));
    ask.SetMaxBodySize(kMaxAnswerBytes);
    const WebUtils::UrlResponsePtr asked =
        WebUtils::Service::GetInstance().AddRequestAndWait(ask, std::chrono::milliseconds(10));
    std::string body;
    if (asked)
        ResponseBodyToString(asked, body);
    const Ve::Result<std::string> address =
        Tessery::ReadUploadUrlAnswer(asked ? asked->GetResponseCode() : 0, body);
    if (!address)
    {
        VE_LOG_WARNING("%s", address.Reason().c_str());
        return std::string();
    }

    WebUtils::UrlRequest put;
    put.SetMethod(WebUtils::UrlRequest::PUT);
    put.SetUrl(address.Value());
    put.SetBodyFile(path);
    put.SetMaxBodySize(kMaxAnswerBytes);
    // libcurl's counts arrive on the service's worker; the bar is moved from this thread,
    // which waits for the transfer, with the latest fraction a call handed over.
    auto progress = std::make_shared<Tessery::UploadProgress>();
    auto shown = std::make_shared<std::atomic<float>>(-1.0f);
    put.SetOnUploadProgress(
        [progress, shown](int64_t total, int64_t sent)
        {
            if (const std::optional<float> fraction = progress->OnCall(total, sent))
                shown->store(*fraction);
        });
    if (m_room)
        m_room->OpenProgressBar("Uploading to the Tessery ...");
    RoomManager* room = m_room;
    const WebUtils::UrlResponsePtr stored = WebUtils::Service::GetInstance().AddRequestAndWatch(
        put, std::chrono::milliseconds(10),
        [room, shown]
        {
            const float fraction = shown->exchange(-1.0f);
            if (room && fraction >= 0.0f)
                room->UpdateProgressBar(fraction);
        });
    const bool ok = stored && stored->IsSuccessful() && stored->GetResponseCode() >= 200 &&
                    stored->GetResponseCode() < 300;
    if (m_room)
        m_room->CloseProgressBar();
    if (!ok)
    {
        VE_LOG_WARNING("The storage refused the upload of %s (status %d)",
                       path.filename().string().c_str(), stored ? stored->GetResponseCode() : 0);
        return std::string();
    }
    return address.Value().substr(0, address.Value().find('?'));
}

std::string TesseryRelay::HandleUpload(const std::string& kind, const std::string& name,
                                       const std::string& thumbnail, bool thumbnailIsPath,
                                       bool zipProject, const std::string& itemPath,
                                       const std::string& notes)
{
    const Ve::Result<std::string> site = WebUtils::GetServiceBaseUrl("tesserySite");
    if (!site)
    {
        VE_LOG_WARNING("%s", site.Reason().c_str());
        return kFailureText;
    }
    if (!IsKindWord(kind))
    {
        VE_LOG_WARNING("\"%s\" is no kind of item the site takes", kind.c_str());
        return kFailureText;
    }
    OwnFiles own;
    std::string thumbnailAddress;
    if (!thumbnail.empty())
    {
        std::filesystem::path image = thumbnail;
        if (!thumbnailIsPath)
        {
            image = own.Make(name, "_thumbnailForUpload.png");
            const std::string bytes = Base64Decode(thumbnail);
            std::ofstream(image, std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
        }
        thumbnailAddress = UploadFile("thumbnails", image);
        if (thumbnailAddress.empty())
            VE_LOG_WARNING("The thumbnail could not be stored: the form goes without it");
    }
    std::filesystem::path data = itemPath;
    if (zipProject)
    {
        data = own.Make(name, "_ForUpload.zip");
        if (!ZipProject(itemPath, name, data))
            return kFailureText;
    }
    if (data.empty())
    {
        Print(LogLevel::Info, "%s was empty, returning an empty string", kind.c_str());
        return kFailureText;
    }
    const std::string dataAddress = UploadFile(kind, data);
    if (dataAddress.empty())
        return kFailureText;
    return Tessery::BuildUploadLink(site.Value(), kind.substr(0, kind.size() - 1), dataAddress,
                                    thumbnailAddress, notes, name);
}
