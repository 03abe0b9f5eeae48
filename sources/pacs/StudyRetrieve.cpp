#include "logging/Print.h"
#include "pacs/detail/ObjectStore.h"
#include "pacs/detail/PacsDetail.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmtls/tlslayer.h>
#include <dcmtk/ofstd/ofstd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Pacs
{
namespace
{
// A C-MOVE's archive opens one sub-association for a study, a few at most.
const int kMostSubAssociations = 16;

// What objects may arrive in, best first: compressed syntaxes are kept as the
// archive holds them, so that a file is stored unchanged.
const char* kAcceptedSyntaxes[] = {
    UID_JPEG2000TransferSyntax,
    UID_JPEG2000LosslessOnlyTransferSyntax,
    UID_JPEGProcess2_4TransferSyntax,
    UID_JPEGProcess1TransferSyntax,
    UID_JPEGProcess14SV1TransferSyntax,
    UID_JPEGLSLossyTransferSyntax,
    UID_JPEGLSLosslessTransferSyntax,
    UID_RLELosslessTransferSyntax,
    UID_MPEG2MainProfileAtMainLevelTransferSyntax,
    UID_MPEG2MainProfileAtHighLevelTransferSyntax,
    UID_MPEG4HighProfileLevel4_1TransferSyntax,
    UID_MPEG4BDcompatibleHighProfileLevel4_1TransferSyntax,
    UID_MPEG4HighProfileLevel4_2_For2DVideoTransferSyntax,
    UID_MPEG4HighProfileLevel4_2_For3DVideoTransferSyntax,
    UID_MPEG4StereoHighProfileLevel4_2TransferSyntax,
    UID_HEVCMainProfileLevel5_1TransferSyntax,
    UID_HEVCMain10ProfileLevel5_1TransferSyntax,
    UID_DeflatedExplicitVRLittleEndianTransferSyntax,
    UID_LittleEndianExplicitTransferSyntax,
    UID_BigEndianExplicitTransferSyntax,
    UID_LittleEndianImplicitTransferSyntax,
};
const int kAcceptedCount = int(sizeof kAcceptedSyntaxes / sizeof kAcceptedSyntaxes[0]);

// DCMTK's network support for one retrieval: the network, the association and
// their parameters, released in order whichever way the retrieval ends.
class Link
{
public:
    ~Link()
    {
        if (m_association)
        {
            ASC_destroyAssociation(&m_association);
        }
        else if (m_parameters)
            ASC_destroyAssociationParameters(&m_parameters);
        if (m_network)
            ASC_dropNetwork(&m_network);
    }

    Ve::Status Open(T_ASC_NetworkRole role, int port, const RetrieveRequest& request,
                    const Settings& settings)
    {
        // The numerical address of a peer is what the sub-association check compares.
        dcmDisableGethostbyaddr.set(OFTrue);
        dcmConnectionTimeout.set(Sint32(settings.timeoutSeconds));
        OFCondition result = ASC_initializeNetwork(role, port, settings.timeoutSeconds, &m_network);
        if (result.bad())
        {
            VE_LOG_ERROR("cannot create network: %s", result.text());
            return Ve::Status::Error(std::string("cannot listen for the archive: ") +
                                     result.text());
        }
        if (request.useTLS)
        {
            auto layer = std::make_unique<DcmTLSTransportLayer>(role, nullptr, OFTrue);
            result = layer->setTLSProfile(TSP_Profile_BCP195);
            if (result.good())
                result = layer->activateCipherSuites();
            if (result.good())
                result = layer->addTrustedCertificateFile(request.caFile.c_str(), DCF_Filetype_PEM);
            if (result.bad())
            {
                VE_LOG_ERROR("The archive's TLS settings cannot be used: %s", result.text());
                return Ve::Status::Error(std::string("TLS: ") + result.text());
            }
            layer->setCertificateVerification(DCV_requireCertificate);
            ASC_setTransportLayer(m_network, layer.release(), 1);
        }
        result = ASC_createAssociationParameters(&m_parameters, 16384);
        if (result.good())
            result = ASC_setAPTitles(m_parameters, settings.ownAE.c_str(),
                                     request.archiveAE.c_str(), nullptr);
        const std::string peer = request.host + ":" + std::to_string(request.port);
        if (result.good())
            result = ASC_setPresentationAddresses(m_parameters, OFStandard::getHostName().c_str(),
                                                  peer.c_str());
        if (result.good())
            result = ASC_setTransportLayerType(m_parameters, request.useTLS ? OFTrue : OFFalse);
        if (result.bad())
        {
            VE_LOG_ERROR("%s", result.text());
            return Ve::Status::Error(result.text());
        }
        return Ve::Status::Ok();
    }

    T_ASC_Parameters* Parameters() { return m_parameters; }

    Ve::Status Request(int timeoutSeconds)
    {
        Print(LogLevel::Info, "Requesting Association");
        const OFCondition result = ASC_requestAssociation(
            m_network, m_parameters, &m_association, nullptr, nullptr, DUL_NOBLOCK, timeoutSeconds);
        if (result.bad())
        {
            if (result == DUL_ASSOCIATIONREJECTED)
            {
                VE_LOG_ERROR("Association Rejected:");
                return Ve::Status::Error("the archive rejected the association");
            }
            VE_LOG_ERROR("Association Request Failed: %s", result.text());
            return Ve::Status::Error(std::string("the archive could not be reached: ") +
                                     result.text());
        }
        if (ASC_countAcceptedPresentationContexts(m_parameters) == 0)
        {
            VE_LOG_ERROR("No Acceptable Presentation Contexts");
            return Ve::Status::Error("the archive accepted no way of retrieving the study");
        }
        Print(LogLevel::Info, "Association Accepted (Max Send PDV: %lu)",
              m_association->sendPDVLength);
        return Ve::Status::Ok();
    }

    T_ASC_Network* Network() { return m_network; }
    T_ASC_Association* Association() { return m_association; }

    // Releases the association after a completed exchange, aborts it otherwise.
    void End(bool released)
    {
        if (!m_association)
            return;
        OFCondition result;
        if (released)
        {
            Print(LogLevel::Info, "Releasing Association");
            result = ASC_releaseAssociation(m_association);
            if (result.bad())
                VE_LOG_ERROR("Association Release Failed: %s", result.text());
        }
        else
        {
            Print(LogLevel::Info, "Aborting Association");
            result = ASC_abortAssociation(m_association);
            if (result.bad())
                VE_LOG_ERROR("Association Abort Failed: %s", result.text());
        }
    }

private:
    T_ASC_Network* m_network = nullptr;
    T_ASC_Parameters* m_parameters = nullptr;
    T_ASC_Association* m_association = nullptr;
};

DcmDataset StudyKeys(const RetrieveRequest& request)
{
    DcmDataset identifier;
    identifier.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    identifier.putAndInsertString(DCM_PatientID, request.patientID.c_str());
    identifier.putAndInsertString(DCM_StudyInstanceUID, request.studyUID.c_str());
    return identifier;
}

// The retrieval's end as the host sees it.
DicomLoadResult Outcome(const ObjectStore& store, Uint16 status, const char* statusText,
                        const std::string& studyUID, std::string failure)
{
    DicomLoadResult result;
    result.objectCount = store.Stored();
    if (failure.empty() && status != STATUS_Success &&
        status != STATUS_MOVE_Warning_SubOperationsCompleteOneOrMoreFailures)
        failure = std::string("the archive answered ") + statusText;
    if (failure.empty() && result.objectCount == 0)
        failure = store.LastProblem().empty() ? "the archive sent no object of study " + studyUID
                                              : "the archive sent no usable object of study " +
                                                    studyUID + " (" + store.LastProblem() + ")";
    result.succeeded = failure.empty();
    if (result.succeeded && (store.Refused() > 0 || status != STATUS_Success))
        result.reason = "some objects of the study did not arrive" +
                        (store.LastProblem().empty() ? std::string() : ": " + store.LastProblem());
    else
        result.reason = std::move(failure);
    return result;
}

// C-GET: the objects come back on the association the engine opened; nothing
// listens on this machine.
struct GetAttempt
{
    bool offered = false; // false: the archive accepted no C-GET, try C-MOVE
    DicomLoadResult result;
};

GetAttempt GetStudy(const RetrieveRequest& request, const Settings& settings, ObjectStore& store)
{
    store.SetArchiveCalled(true);
    GetAttempt attempt;
    Link link;
    if (Ve::Status opened = link.Open(NET_REQUESTOR, 0, request, settings); !opened)
    {
        attempt.offered = true;
        attempt.result.reason = opened.Reason();
        return attempt;
    }
    T_ASC_PresentationContextID id = 1;
    ASC_addPresentationContext(link.Parameters(), id, UID_GETStudyRootQueryRetrieveInformationModel,
                               kUncompressedSyntaxes, 3);
    // The storage classes the objects may come as, this side taking them as a store's
    // receiver: the image classes first in the compressed syntaxes, then every class
    // uncompressed, each a context of its own. An archive that keeps an object
    // compressed sends it unchanged where it accepted such a context (archives take
    // the first context of a class they can serve); one that does not accept them
    // sends uncompressed. The short list and its images fit the 128 contexts an
    // association can carry.
    for (int i = 0; i < numberOfDcmShortSCUStorageSOPClassUIDs && id < 253; ++i)
        if (dcmIsImageStorageSOPClassUID(dcmShortSCUStorageSOPClassUIDs[i]))
        {
            id = T_ASC_PresentationContextID(id + 2);
            ASC_addPresentationContext(link.Parameters(), id, dcmShortSCUStorageSOPClassUIDs[i],
                                       kAcceptedSyntaxes, kAcceptedCount - 3, ASC_SC_ROLE_SCP);
        }
    for (int i = 0; i < numberOfDcmShortSCUStorageSOPClassUIDs && id < 253; ++i)
    {
        id = T_ASC_PresentationContextID(id + 2);
        ASC_addPresentationContext(link.Parameters(), id, dcmShortSCUStorageSOPClassUIDs[i],
                                   kUncompressedSyntaxes, 3, ASC_SC_ROLE_SCP);
    }
    if (Ve::Status requested = link.Request(settings.timeoutSeconds); !requested)
    {
        attempt.offered = true;
        attempt.result.reason = requested.Reason();
        return attempt;
    }
    T_ASC_Association* association = link.Association();
    const T_ASC_PresentationContextID context = ASC_findAcceptedPresentationContextID(
        association, UID_GETStudyRootQueryRetrieveInformationModel);
    if (context == 0)
    {
        link.End(true);
        return attempt;
    }
    attempt.offered = true;

    T_DIMSE_Message message{};
    message.CommandField = DIMSE_C_GET_RQ;
    T_DIMSE_C_GetRQ& get = message.msg.CGetRQ;
    get.MessageID = association->nextMsgID++;
    OFStandard::strlcpy(get.AffectedSOPClassUID, UID_GETStudyRootQueryRetrieveInformationModel,
                        sizeof get.AffectedSOPClassUID);
    get.Priority = DIMSE_PRIORITY_MEDIUM;
    get.DataSetType = DIMSE_DATASET_PRESENT;
    DcmDataset identifier = StudyKeys(request);
    Print(LogLevel::Info, "Sending Get Request (MsgID %u)", unsigned(get.MessageID));
    OFCondition result = DIMSE_sendMessageUsingMemoryData(association, context, &message, nullptr,
                                                          &identifier, nullptr, nullptr);
    Uint16 status = STATUS_Pending;
    std::string failure;
    while (result.good())
    {
        T_DIMSE_Message incoming{};
        T_ASC_PresentationContextID incomingContext = 0;
        DcmDataset* statusDetail = nullptr;
        result = DIMSE_receiveCommand(association, DIMSE_NONBLOCKING, settings.timeoutSeconds,
                                      &incomingContext, &incoming, &statusDetail);
        delete statusDetail;
        if (result.bad())
            break;
        if (incoming.CommandField == DIMSE_C_GET_RSP)
        {
            const T_DIMSE_C_GetRSP& answer = incoming.msg.CGetRSP;
            if (answer.DataSetType != DIMSE_DATASET_NULL)
            {
                DcmDataset* ignored = nullptr;
                result = DIMSE_receiveDataSetInMemory(association, DIMSE_NONBLOCKING,
                                                      settings.timeoutSeconds, &incomingContext,
                                                      &ignored, nullptr, nullptr);
                delete ignored;
            }
            if (!DICOM_PENDING_STATUS(answer.DimseStatus))
            {
                status = answer.DimseStatus;
                Print(LogLevel::Info, "Received Final Get Response (%s)",
                      DU_cgetStatusString(status));
                break;
            }
        }
        else if (incoming.CommandField == DIMSE_C_STORE_RQ)
            result = store.Serve(association, incoming, incomingContext);
        else
        {
            VE_LOG_ERROR(
                "Expected C-GET response or C-STORE request but received DIMSE command 0x%04x",
                unsigned(incoming.CommandField));
            result = DIMSE_BADCOMMANDTYPE;
        }
    }
    if (result.bad())
    {
        VE_LOG_ERROR("Get SCU Failed: %s", result.text());
        failure = std::string("the retrieval broke off: ") + result.text();
    }
    link.End(result.good());
    attempt.result = Outcome(store, status, DU_cgetStatusString(status), request.studyUID, failure);
    return attempt;
}

// What a C-MOVE's sub-operation callback needs: the receiver, and who may deliver.
struct MoveContext
{
    ObjectStore* store = nullptr;
    std::set<std::string> archiveAddresses;
    std::string ownAE;
    int timeoutSeconds = 30;
    int accepted = 0;
    int refusedPeers = 0;
};

void Reject(T_ASC_Association** association, T_ASC_RejectParametersReason reason)
{
    T_ASC_RejectParameters rejection = {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER,
                                        reason};
    ASC_rejectAssociation(*association, &rejection);
    ASC_dropAssociation(*association);
    ASC_destroyAssociation(association);
}

void AcceptSubAssociation(MoveContext& move, T_ASC_Network* network,
                          T_ASC_Association** association)
{
    OFCondition result = ASC_receiveAssociation(network, association, 16384, nullptr, nullptr,
                                                OFFalse, DUL_NOBLOCK, move.timeoutSeconds);
    if (result.bad())
    {
        VE_LOG_ERROR("%s", result.text());
        if (*association)
        {
            ASC_dropAssociation(*association);
            ASC_destroyAssociation(association);
        }
        return;
    }
    const T_ASC_Parameters* parameters = (*association)->params;
    const std::string peer = parameters->DULparams.callingPresentationAddress;
    const std::string called = parameters->DULparams.calledAPTitle;
    // Only the archive asked may deliver, to this engine's title, and only a few times.
    const char* refusal = nullptr;
    if (!move.archiveAddresses.count(peer.substr(0, peer.find(':'))))
        refusal = "it does not come from the archive";
    else if (called != move.ownAE)
        refusal = "it does not call this engine's AE title";
    else if (move.accepted >= kMostSubAssociations)
        refusal = "the archive opened too many";
    if (refusal)
    {
        ++move.refusedPeers;
        Print(LogLevel::Warning, "Refused a sub-association from %s calling %s: %s.", peer.c_str(),
              called.c_str(), refusal);
        Reject(association, called != move.ownAE ? ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED
                                                 : ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED);
        return;
    }
    Print(LogLevel::Info, "Sub-Association Received");
    const char* verification[] = {UID_VerificationSOPClass};
    result = ASC_acceptContextsWithPreferredTransferSyntaxes((*association)->params, verification,
                                                             1, kAcceptedSyntaxes, kAcceptedCount);
    if (result.good())
        result = ASC_acceptContextsWithPreferredTransferSyntaxes(
            (*association)->params, dcmAllStorageSOPClassUIDs, numberOfDcmAllStorageSOPClassUIDs,
            kAcceptedSyntaxes, kAcceptedCount);
    if (result.good())
        result = ASC_acknowledgeAssociation(*association);
    if (result.bad())
    {
        VE_LOG_ERROR("%s", result.text());
        ASC_dropAssociation(*association);
        ASC_destroyAssociation(association);
        return;
    }
    ++move.accepted;
    Print(LogLevel::Info, "Sub-Association Acknowledged (Max Send PDV: %lu)",
          (*association)->sendPDVLength);
    if (ASC_countAcceptedPresentationContexts((*association)->params) == 0)
        Print(LogLevel::Info, "    (but no valid presentation contexts)");
}

void ServeSubAssociation(MoveContext& move, T_ASC_Association** association)
{
    if (!ASC_dataWaiting(*association, 0))
        return;
    T_DIMSE_Message message{};
    T_ASC_PresentationContextID context = 0;
    OFCondition result = DIMSE_receiveCommand(*association, DIMSE_NONBLOCKING, move.timeoutSeconds,
                                              &context, &message, nullptr);
    if (result.good())
        result = move.store->Serve(*association, message, context);
    if (result == DUL_PEERREQUESTEDRELEASE)
    {
        result = ASC_acknowledgeRelease(*association);
        ASC_dropSCPAssociation(*association, move.timeoutSeconds);
        ASC_destroyAssociation(association);
        return;
    }
    if (result.bad() && result != DUL_PEERABORTEDASSOCIATION)
    {
        VE_LOG_ERROR("DIMSE failure (aborting sub-association): %s", result.text());
        ASC_abortAssociation(*association);
    }
    if (result.bad())
    {
        ASC_dropAssociation(*association);
        ASC_destroyAssociation(association);
    }
}

void SubOperation(void* data, T_ASC_Network* network, T_ASC_Association** association)
{
    if (!network)
        return;
    auto& move = *static_cast<MoveContext*>(data);
    if (*association == nullptr)
        AcceptSubAssociation(move, network, association);
    else
        ServeSubAssociation(move, association);
}

void OnMoveResponse(void* /*data*/, T_DIMSE_C_MoveRQ* /*request*/, int responseCount,
                    T_DIMSE_C_MoveRSP* response)
{
    Print(LogLevel::Info, "Received Move Response %d (%s)", responseCount,
          DU_cmoveStatusString(response->DimseStatus));
}

DicomLoadResult MoveStudy(const RetrieveRequest& request, const Settings& settings,
                          ObjectStore& store)
{
    if (request.useTLS)
        return {false, 0,
                "the archive offers no C-GET, and a C-MOVE over TLS would need a certificate of "
                "this engine's own"};
    Link link;
    if (Ve::Status opened = link.Open(NET_ACCEPTORREQUESTOR, settings.movePort, request, settings);
        !opened)
        return {false, 0, opened.Reason()};
    for (const auto& [id, model] : {std::pair{1, UID_MOVEStudyRootQueryRetrieveInformationModel},
                                    std::pair{3, UID_MOVEPatientRootQueryRetrieveInformationModel}})
        ASC_addPresentationContext(link.Parameters(), T_ASC_PresentationContextID(id), model,
                                   kUncompressedSyntaxes, 3);
    if (Ve::Status requested = link.Request(settings.timeoutSeconds); !requested)
        return {false, 0, requested.Reason()};
    T_ASC_Association* association = link.Association();
    const char* model = UID_MOVEStudyRootQueryRetrieveInformationModel;
    T_ASC_PresentationContextID context = ASC_findAcceptedPresentationContextID(association, model);
    if (context == 0)
    {
        model = UID_MOVEPatientRootQueryRetrieveInformationModel;
        context = ASC_findAcceptedPresentationContextID(association, model);
    }
    if (context == 0)
    {
        link.End(true);
        return {false, 0, "the archive offers neither C-GET nor C-MOVE"};
    }
    store.SetArchiveCalled(false);
    MoveContext move;
    move.store = &store;
    move.archiveAddresses = AddressesOf(request.host);
    move.ownAE = settings.ownAE;
    move.timeoutSeconds = settings.timeoutSeconds;

    T_DIMSE_C_MoveRQ moveRequest{};
    moveRequest.MessageID = association->nextMsgID++;
    OFStandard::strlcpy(moveRequest.AffectedSOPClassUID, model,
                        sizeof moveRequest.AffectedSOPClassUID);
    moveRequest.Priority = DIMSE_PRIORITY_MEDIUM;
    moveRequest.DataSetType = DIMSE_DATASET_PRESENT;
    OFStandard::strlcpy(moveRequest.MoveDestination, settings.ownAE.c_str(),
                        sizeof moveRequest.MoveDestination);
    DcmDataset identifier = StudyKeys(request);
    Print(LogLevel::Info, "Sending Move Request (MsgID %u)", unsigned(moveRequest.MessageID));
    T_DIMSE_C_MoveRSP response{};
    DcmDataset* statusDetail = nullptr;
    DcmDataset* responseIdentifiers = nullptr;
    const OFCondition result =
        DIMSE_moveUser(association, context, &moveRequest, &identifier, &OnMoveResponse, nullptr,
                       DIMSE_NONBLOCKING, settings.timeoutSeconds, link.Network(), &SubOperation,
                       &move, &response, &statusDetail, &responseIdentifiers, OFTrue);
    delete statusDetail;
    delete responseIdentifiers;
    std::string failure;
    Uint16 status = response.DimseStatus;
    if (result.good())
    {
        if (status == STATUS_MOVE_Warning_SubOperationsCompleteOneOrMoreFailures)
            Print(LogLevel::Warning, "Move response with warning status (%s)",
                  DU_cmoveStatusString(status));
        else if (status != STATUS_Success)
            Print(LogLevel::Warning, "Move response with error status (%s)",
                  DU_cmoveStatusString(status));
        Print(LogLevel::Info, "Received Final Move Response (%s)", DU_cmoveStatusString(status));
    }
    else
    {
        VE_LOG_ERROR("Move Request Failed: %s", result.text());
        failure = std::string("the retrieval broke off: ") + result.text();
    }
    if (move.refusedPeers > 0)
        Print(LogLevel::Warning, "%d sub-associations from other peers were refused.",
              move.refusedPeers);
    link.End(result.good());
    return Outcome(store, status, DU_cmoveStatusString(status), request.studyUID, failure);
}
} // namespace

DicomLoadResult Retrieve(const RetrieveRequest& request, const Settings& settings,
                         const std::filesystem::path& folder)
{
    ObjectStore store(folder, settings.timeoutSeconds);
    GetAttempt get = GetStudy(request, settings, store);
    if (get.offered)
        return get.result;
    Print(LogLevel::Info, "The archive offers no C-GET; retrieving by C-MOVE.");
    return MoveStudy(request, settings, store);
}
} // namespace Pacs
