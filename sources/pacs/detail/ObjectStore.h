#pragma once
// The receiving side of a retrieval: the C-STORE requests an archive sends on a
// C-GET's own association or on a C-MOVE's sub-associations, each object written
// as a DICOM file into the output folder, and the C-ECHO it may send.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <filesystem>
#include <string>

namespace Pacs
{
class ObjectStore
{
public:
    ObjectStore(std::filesystem::path folder, int timeoutSeconds);

    // Serves one command received on the association: a C-STORE is received and
    // stored, a C-ECHO answered; any other command is DIMSE_BADCOMMANDTYPE.
    OFCondition Serve(T_ASC_Association* association, T_DIMSE_Message& message,
                      T_ASC_PresentationContextID context);

    // Objects of a C-GET come on the association this side requested, so that the
    // archive is the called side; those of a C-MOVE on the archive's own.
    void SetArchiveCalled(bool called) { m_archiveCalled = called; }

    int Stored() const { return m_stored; }
    int Refused() const { return m_refused; }
    // The last object's problem, for the host's reason.
    const std::string& LastProblem() const { return m_lastProblem; }

private:
    struct Delivery;
    static void OnProgress(void* data, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ* request,
                           char* fileName, DcmDataset** dataset, T_DIMSE_C_StoreRSP* response,
                           DcmDataset** statusDetail);
    OFCondition Echo(T_ASC_Association* association, T_DIMSE_Message& message,
                     T_ASC_PresentationContextID context);
    OFCondition Store(T_ASC_Association* association, T_DIMSE_Message& message,
                      T_ASC_PresentationContextID context);
    void Finish(Delivery& delivery, DcmDataset* dataset, T_DIMSE_C_StoreRSP& response);

    std::filesystem::path m_folder;
    int m_timeoutSeconds;
    int m_stored = 0;
    int m_refused = 0;
    bool m_archiveCalled = false;
    std::string m_lastProblem;
};
} // namespace Pacs
