#include "logging/Print.h"
#include "pacs/detail/PacsDetail.h"
#include "pacs/detail/StudyQueryDetail.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/dcmtls/tlsscu.h>

#include <memory>

namespace Pacs
{
namespace
{
const size_t kMostRows = 100000;

// Counts the answers as they come, so that an archive that answers without end is
// stopped instead of filling memory.
template <class Base> class BoundedScu : public Base
{
public:
    bool overflowed = false;

    OFCondition handleFINDResponse(const T_ASC_PresentationContextID presID, QRResponse* response,
                                   OFBool& waitForNextResponse) override
    {
        const OFCondition result = Base::handleFINDResponse(presID, response, waitForNextResponse);
        if (++m_answers > kMostRows)
        {
            overflowed = true;
            waitForNextResponse = OFFalse;
        }
        return result;
    }
    void ResetCount() { m_answers = 0; }

private:
    size_t m_answers = 0;
};

using PlainScu = BoundedScu<DcmSCU>;
using TlsScu = BoundedScu<DcmTLSSCU>;

void FreeResponses(OFList<QRResponse*>& responses)
{
    for (QRResponse* response : responses)
        delete response;
    responses.clear();
}

// The session over either kind of SCU.
class QuerySession
{
public:
    QuerySession(const DicomServerInfo& server, uint16_t port, const Settings& settings)
    {
        if (server.useTLS)
        {
            auto tls = std::make_unique<TlsScu>();
            tls->addTrustedCertFile(server.caFile.c_str());
            tls->setPeerCertVerification(DCV_requireCertificate);
            m_tls = tls.get();
            m_scu = std::move(tls);
        }
        else
        {
            auto plain = std::make_unique<PlainScu>();
            m_plain = plain.get();
            m_scu = std::move(plain);
        }
        OFList<OFString> syntaxes;
        for (const char* uid : kUncompressedSyntaxes)
            syntaxes.push_back(uid);
        m_scu->setAETitle(settings.ownAE.c_str());
        m_scu->setPeerHostName(server.host.c_str());
        m_scu->setPeerPort(port);
        m_scu->setPeerAETitle(server.aeTitle.c_str());
        m_scu->setACSETimeout(Uint32(settings.timeoutSeconds));
        m_scu->setConnectionTimeout(Sint32(settings.timeoutSeconds));
        // A stalled archive must not hold the host for ever.
        m_scu->setDIMSEBlockingMode(DIMSE_NONBLOCKING);
        m_scu->setDIMSETimeout(Uint32(settings.timeoutSeconds));
        for (const char* uid :
             {UID_FINDStudyRootQueryRetrieveInformationModel,
              UID_MOVEStudyRootQueryRetrieveInformationModel,
              UID_MOVEPatientRootQueryRetrieveInformationModel, UID_VerificationSOPClass})
            m_scu->addPresentationContext(uid, syntaxes);
    }

    DcmSCU& Scu() { return *m_scu; }
    bool Overflowed() const { return m_plain ? m_plain->overflowed : m_tls->overflowed; }
    void ResetCount()
    {
        if (m_plain)
            m_plain->ResetCount();
        else
            m_tls->ResetCount();
    }
    OFCondition Connect()
    {
        OFCondition result = m_scu->initNetwork();
        if (result.bad())
        {
            VE_LOG_ERROR("Unable to set up the network: %s", result.text());
            return result;
        }
        if (m_tls)
            result = m_tls->setTLSProfile(TSP_Profile_BCP195);
        if (result.good())
            result = m_scu->negotiateAssociation();
        if (result.bad())
            VE_LOG_ERROR("Unable to negotiate association: %s", result.text());
        return result;
    }
    T_ASC_PresentationContextID FindContext()
    {
        for (const char* syntax : kUncompressedSyntaxes)
            if (const T_ASC_PresentationContextID id = m_scu->findPresentationContextID(
                    UID_FINDStudyRootQueryRetrieveInformationModel, syntax))
                return id;
        return 0;
    }

private:
    std::unique_ptr<DcmSCU> m_scu;
    PlainScu* m_plain = nullptr;
    TlsScu* m_tls = nullptr;
};

void PutKey(DcmDataset& identifier, const DcmTagKey& tag, const std::string& value)
{
    identifier.putAndInsertString(tag, value.c_str(), OFTrue);
}

// The modalities of a study from its series, for an archive that does not keep
// Modalities in Study: distinct values in the order the series came.
std::string SeriesModalities(QuerySession& session, T_ASC_PresentationContextID context,
                             const std::string& studyUID)
{
    DcmDataset identifier;
    PutKey(identifier, DCM_QueryRetrieveLevel, "SERIES");
    PutKey(identifier, DCM_StudyInstanceUID, studyUID);
    PutKey(identifier, DCM_Modality, "");
    OFList<QRResponse*> responses;
    session.ResetCount();
    const OFCondition result = session.Scu().sendFINDRequest(context, &identifier, &responses);
    std::string joined;
    if (result.good() && !session.Overflowed())
        for (QRResponse* response : responses)
        {
            OFString modality;
            if (!response->m_dataset ||
                response->m_dataset->findAndGetOFString(DCM_Modality, modality).bad() ||
                modality.empty())
                continue;
            const std::string value(modality.c_str());
            if (("\\" + joined + "\\").find("\\" + value + "\\") == std::string::npos)
                joined += (joined.empty() ? "" : "\\") + value;
        }
    FreeResponses(responses);
    return joined;
}
} // namespace

DcmDatasetPtr StudyIdentifier(const DicomEntry& keys)
{
    auto identifier = std::make_unique<DcmDataset>();
    PutKey(*identifier, DCM_QueryRetrieveLevel, "STUDY");
    PutKey(*identifier, DCM_StudyInstanceUID, "");
    PutKey(*identifier, DCM_PatientName, keys.name);
    PutKey(*identifier, DCM_PatientID, keys.id);
    PutKey(*identifier, DCM_StudyDate, keys.studyDate);
    PutKey(*identifier, DCM_StudyID, "");
    PutKey(*identifier, DCM_StudyDescription, "");
    PutKey(*identifier, DCM_ModalitiesInStudy, keys.modality);
    return identifier;
}

Ve::Result<DicomEntryList> QueryStudies(const DicomServerInfo& server, uint16_t port,
                                        const DicomEntry& keys, const Settings& settings)
{
    QuerySession session(server, port, settings);
    OFCondition result = session.Connect();
    if (result.bad())
        return Ve::Result<DicomEntryList>::Error(std::string("the archive could not be reached: ") +
                                                 result.text());
    // An archive that refuses the echo may still answer the query.
    const OFCondition echo = session.Scu().sendECHORequest(0);
    if (echo.bad())
        VE_LOG_ERROR("Could not process C-ECHO with the server: %s", echo.text());
    const T_ASC_PresentationContextID context = session.FindContext();
    if (context == 0)
    {
        VE_LOG_ERROR("There is no uncompressed presentation context for Study Root FIND");
        session.Scu().closeAssociation(DCMSCU_RELEASE_ASSOCIATION);
        return Ve::Result<DicomEntryList>::Error("the archive accepts no study query");
    }
    DcmDatasetPtr identifier = StudyIdentifier(keys);
    OFList<QRResponse*> responses;
    result = session.Scu().sendFINDRequest(context, identifier.get(), &responses);
    if (session.Overflowed())
    {
        FreeResponses(responses);
        session.Scu().closeAssociation(DCMSCU_ABORT_ASSOCIATION);
        VE_LOG_ERROR("Unable to retrieve all studies: the archive answered with more than %zu",
                     kMostRows);
        return Ve::Result<DicomEntryList>::Error("the archive answered with too many studies");
    }
    if (result.bad())
    {
        FreeResponses(responses);
        VE_LOG_ERROR("Unable to retrieve all studies: %s", result.text());
        session.Scu().closeAssociation(DCMSCU_ABORT_ASSOCIATION);
        return Ve::Result<DicomEntryList>::Error(std::string("the query failed: ") + result.text());
    }
    Print(LogLevel::Info, "There are %zu studies available", size_t(responses.size()));
    DicomEntryList rows;
    for (QRResponse* response : responses)
    {
        // The final status answer carries no identifier.
        if (!response->m_dataset)
            continue;
        rows.push_back(RowFromIdentifier(*response->m_dataset));
        Print(LogLevel::Info, "%s", rows.back().name.c_str());
    }
    FreeResponses(responses);
    // Archives may ignore the modality key; the engine applies it itself.
    if (!keys.modality.empty())
    {
        DicomEntryList kept;
        for (DicomEntry& row : rows)
        {
            if (row.modality.empty())
                row.modality = SeriesModalities(session, context, row.studyID);
            if (ModalityMatches(keys.modality, row.modality))
                kept.push_back(std::move(row));
        }
        rows = std::move(kept);
    }
    session.Scu().closeAssociation(DCMSCU_RELEASE_ASSOCIATION);
    return rows;
}
} // namespace Pacs
