#include "pacs/DICOMQuery.h"

#include "configsettings/ConfigManager.h"
#include "dcmtklog/DcmtkMessages.h"
#include "logging/Print.h"
#include "pacs/detail/PacsDetail.h"
#include "pacs/detail/StudyQueryDetail.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <exception>
#include <system_error>

namespace
{
const char* const kTempFolder = "TempDCM";

// The DICOM network code must never throw into a host.
template <class Work, class Fallback> auto Guarded(const char* what, Work&& work, Fallback fallback)
{
    RouteDcmtkMessages();
    try
    {
        return work();
    }
    catch (const std::exception& e)
    {
        VE_LOG_WARNING("%s failed: %s", what, e.what());
    }
    catch (...)
    {
        VE_LOG_WARNING("%s failed.", what);
    }
    return fallback();
}
} // namespace

DicomServerList DICOMQuery::LoadServers()
{
    return Guarded(
        "Loading the archive list",
        []
        {
            Ve::Result<DicomServerList> servers =
                Pacs::ParseServerList(ConfigManager::GetStringVariable("dicomServerJsonStr"));
            if (!servers)
            {
                VE_LOG_WARNING("The stored archive list cannot be read: %s",
                               servers.Reason().c_str());
                return DicomServerList();
            }
            return std::move(servers).Value();
        },
        [] { return DicomServerList(); });
}

void DICOMQuery::SaveServers(DicomServerList servers)
{
    ConfigManager::SetStringVariable("dicomServerJsonStr", Pacs::WriteServerList(servers));
}

DicomEntryList DICOMQuery::Query(DicomServerInfo server, const DicomEntry& keys)
{
    return Guarded(
        "The study query",
        [&]
        {
            Ve::Result<uint16_t> port = Pacs::CheckedPort(server.port);
            if (!port)
            {
                VE_LOG_WARNING("Archive \"%s\" not asked: %s", server.name.c_str(),
                               port.Reason().c_str());
                return DicomEntryList();
            }
            Ve::Result<DicomEntryList> rows =
                Pacs::QueryStudies(server, *port, keys, Pacs::ReadSettings());
            return rows ? std::move(rows).Value() : DicomEntryList();
        },
        [] { return DicomEntryList(); });
}

DicomLoadResult DICOMQuery::Load(DicomServerInfo server, const std::string& patientID,
                                 const std::string& studyUID)
{
    DicomLoadResult result = Guarded(
        "The study retrieval",
        [&]
        {
            Ve::Result<uint16_t> port = Pacs::CheckedPort(server.port);
            if (!port)
                return DicomLoadResult{false, 0, port.Reason()};
            if (!Pacs::IsPlainUID(studyUID))
                return DicomLoadResult{
                    false, 0, "\"" + studyUID.substr(0, 80) + "\" is not a Study Instance UID"};
            // The folder is emptied before anything is asked, and nothing is fetched
            // into a folder that could not be prepared.
            const std::filesystem::path folder =
                Qe::FileSystem::GetAbsolutePath(kTempFolder, Qe::Location::LocalAppData);
            std::error_code error;
            std::filesystem::remove_all(folder, error);
            if (!error)
                std::filesystem::create_directories(folder, error);
            if (error)
                return DicomLoadResult{
                    false, 0, "\"" + folder.string() + "\" cannot be prepared: " + error.message()};
            Pacs::RetrieveRequest request;
            request.host = server.host;
            request.port = *port;
            request.archiveAE = server.aeTitle;
            request.useTLS = server.useTLS;
            request.caFile = server.caFile;
            request.patientID = patientID;
            request.studyUID = studyUID;
            return Pacs::Retrieve(request, Pacs::ReadSettings(), folder);
        },
        [] {
            return DicomLoadResult{false, 0, "the retrieval failed"};
        });
    if (!result.succeeded)
        VE_LOG_WARNING("Could not load study %s from %s: %s", studyUID.c_str(), server.host.c_str(),
                       result.reason.c_str());
    return result;
}
