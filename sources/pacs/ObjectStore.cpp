#include "pacs/detail/ObjectStore.h"

#include "logging/Print.h"
#include "pacs/detail/PacsDetail.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmnet/diutil.h>

#include <system_error>

namespace Pacs
{
namespace
{
// C-STORE statuses this side answers with.
const Uint16 kOutOfResources = 0xA700;
const Uint16 kDoesNotMatch = 0xA900;
const Uint16 kCannotUnderstand = 0xC000;
} // namespace

struct ObjectStore::Delivery
{
    ObjectStore* store = nullptr;
    DcmFileFormat file;
    std::string name; // empty when the request's UID cannot name a file
    std::string requestClass;
    std::string requestInstance;
};

ObjectStore::ObjectStore(std::filesystem::path folder, int timeoutSeconds)
    : m_folder(std::move(folder)), m_timeoutSeconds(timeoutSeconds)
{
}

OFCondition ObjectStore::Serve(T_ASC_Association* association, T_DIMSE_Message& message,
                               T_ASC_PresentationContextID context)
{
    switch (message.CommandField)
    {
    case DIMSE_C_STORE_RQ:
        return Store(association, message, context);
    case DIMSE_C_ECHO_RQ:
        return Echo(association, message, context);
    default:
        VE_LOG_ERROR("Expected C-ECHO or C-STORE request but received DIMSE command 0x%04x",
                     unsigned(message.CommandField));
        return DIMSE_BADCOMMANDTYPE;
    }
}

OFCondition ObjectStore::Echo(T_ASC_Association* association, T_DIMSE_Message& message,
                              T_ASC_PresentationContextID context)
{
    Print(LogLevel::Info, "Received Echo Request (MsgID %u)",
          unsigned(message.msg.CEchoRQ.MessageID));
    const OFCondition result =
        DIMSE_sendEchoResponse(association, context, &message.msg.CEchoRQ, STATUS_Success, nullptr);
    if (result.bad())
        VE_LOG_ERROR("Echo SCP Failed: %s", result.text());
    return result;
}

OFCondition ObjectStore::Store(T_ASC_Association* association, T_DIMSE_Message& message,
                               T_ASC_PresentationContextID context)
{
    T_DIMSE_C_StoreRQ& request = message.msg.CStoreRQ;
    Delivery delivery;
    delivery.store = this;
    delivery.requestClass = request.AffectedSOPClassUID;
    delivery.requestInstance = request.AffectedSOPInstanceUID;
    const char* modality = dcmSOPClassUIDToModality(request.AffectedSOPClassUID, "OT");
    Print(LogLevel::Info, "Received Store Request (MsgID %u, %s)", unsigned(request.MessageID),
          modality);
    Ve::Result<std::string> name =
        StoredObjectName(delivery.requestClass, delivery.requestInstance);
    if (name)
        delivery.name = *name;
    else
        m_lastProblem = name.Reason();
    if (association->params)
        delivery.file.getMetaInfo()->putAndInsertString(
            DCM_SourceApplicationEntityTitle,
            m_archiveCalled ? association->params->DULparams.calledAPTitle
                            : association->params->DULparams.callingAPTitle,
            OFTrue);
    DcmDataset* dataset = delivery.file.getDataset();
    const OFCondition result = DIMSE_storeProvider(association, context, &request, nullptr, OFTrue,
                                                   &dataset, &ObjectStore::OnProgress, &delivery,
                                                   DIMSE_NONBLOCKING, m_timeoutSeconds);
    if (result.bad())
    {
        VE_LOG_ERROR("Store SCP Failed: %s", result.text());
        m_lastProblem = std::string("an object did not arrive whole: ") + result.text();
    }
    return result;
}

void ObjectStore::OnProgress(void* data, T_DIMSE_StoreProgress* progress,
                             T_DIMSE_C_StoreRQ* /*request*/, char* /*fileName*/,
                             DcmDataset** dataset, T_DIMSE_C_StoreRSP* response,
                             DcmDataset** statusDetail)
{
    if (progress->state != DIMSE_StoreEnd)
        return;
    *statusDetail = nullptr;
    auto& delivery = *static_cast<Delivery*>(data);
    delivery.store->Finish(delivery, dataset ? *dataset : nullptr, *response);
}

void ObjectStore::Finish(Delivery& delivery, DcmDataset* dataset, T_DIMSE_C_StoreRSP& response)
{
    if (!dataset || delivery.name.empty())
    {
        response.DimseStatus = kCannotUnderstand;
        ++m_refused;
        return;
    }
    char sopClass[128] = {};
    char sopInstance[128] = {};
    if (!DU_findSOPClassAndInstanceInDataSet(dataset, sopClass, sizeof sopClass, sopInstance,
                                             sizeof sopInstance))
    {
        Print(LogLevel::Error, "bad DICOM file: %s", delivery.name.c_str());
        response.DimseStatus = kCannotUnderstand;
        m_lastProblem = "an object carried no SOP Class or Instance UID";
        ++m_refused;
        return;
    }
    // An object that is not the one announced is not part of the study: it is
    // answered as failed and not kept.
    if (delivery.requestClass != sopClass || delivery.requestInstance != sopInstance)
    {
        Print(LogLevel::Warning, "Object %s announced as %s was refused: it is %s.",
              delivery.name.c_str(), delivery.requestInstance.c_str(), sopInstance);
        response.DimseStatus = kDoesNotMatch;
        m_lastProblem = "an object was not the one the archive announced";
        ++m_refused;
        return;
    }
    const std::filesystem::path path = m_folder / delivery.name;
    std::filesystem::path partial = path;
    partial += ".part";
    std::error_code error;
    if (std::filesystem::exists(path, error))
        Print(LogLevel::Warning, "DICOM file already exists, overwriting: %s", path.c_str());
    const OFCondition saved =
        delivery.file.saveFile(partial.c_str(), dataset->getOriginalXfer(), EET_ExplicitLength,
                               EGL_recalcGL, EPD_withoutPadding, 0, 0, EWM_fileformat);
    if (saved.bad() || (std::filesystem::rename(partial, path, error), error))
    {
        VE_LOG_ERROR("cannot write DICOM file: %s", path.c_str());
        std::filesystem::remove(partial, error);
        response.DimseStatus = kOutOfResources;
        m_lastProblem = "an object could not be written into " + m_folder.string();
        ++m_refused;
        return;
    }
    ++m_stored;
}
} // namespace Pacs
