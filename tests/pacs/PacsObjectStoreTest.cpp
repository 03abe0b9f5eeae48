#include "ArchiveFixture.h"
#include "pacs/detail/ObjectStore.h"
#include "pacs/detail/PacsDetail.h"
#include "support/LogCapture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The engine's receiving side on one association of a loopback network, served on a
// thread until the peer releases it.
class Receiver
{
public:
    Receiver(const std::filesystem::path& folder, int port) : m_store(folder, 10)
    {
        m_ready = ASC_initializeNetwork(NET_ACCEPTOR, port, 10, &m_network).good();
        if (m_ready)
            m_thread = std::thread([this] { Serve(); });
    }
    ~Receiver()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_network)
            ASC_dropNetwork(&m_network);
    }
    bool Ready() const { return m_ready; }
    const Pacs::ObjectStore& Store() const { return m_store; }

private:
    void Serve()
    {
        T_ASC_Association* association = nullptr;
        if (ASC_receiveAssociation(m_network, &association, 16384, nullptr, nullptr, OFFalse,
                                   DUL_NOBLOCK, 10)
                .bad())
            return;
        const char* ct[] = {UID_CTImageStorage};
        ASC_acceptContextsWithPreferredTransferSyntaxes(association->params, ct, 1,
                                                        Pacs::kUncompressedSyntaxes, 3);
        ASC_acknowledgeAssociation(association);
        for (;;)
        {
            T_DIMSE_Message message{};
            T_ASC_PresentationContextID context = 0;
            OFCondition result = DIMSE_receiveCommand(association, DIMSE_NONBLOCKING, 10, &context,
                                                      &message, nullptr);
            if (result == DUL_PEERREQUESTEDRELEASE)
            {
                ASC_acknowledgeRelease(association);
                break;
            }
            if (result.bad() || m_store.Serve(association, message, context).bad())
                break;
        }
        ASC_dropSCPAssociation(association);
        ASC_destroyAssociation(&association);
    }

    Pacs::ObjectStore m_store;
    T_ASC_Network* m_network = nullptr;
    bool m_ready = false;
    std::thread m_thread;
};

// Sends one object as a peer would, under the instance UID the request announces.
Uint16 SendAnnounced(int port, DcmDataset& object, const std::string& announced)
{
    T_ASC_Network* network = nullptr;
    T_ASC_Parameters* parameters = nullptr;
    T_ASC_Association* association = nullptr;
    Uint16 status = 0xFFFF;
    ASC_initializeNetwork(NET_REQUESTOR, 0, 10, &network);
    ASC_createAssociationParameters(&parameters, 16384);
    ASC_setAPTitles(parameters, "ARCHIVE", "VELTRIN", nullptr);
    const std::string peer = "127.0.0.1:" + std::to_string(port);
    ASC_setPresentationAddresses(parameters, "localhost", peer.c_str());
    ASC_addPresentationContext(parameters, 1, UID_CTImageStorage, Pacs::kUncompressedSyntaxes, 3);
    if (ASC_requestAssociation(network, parameters, &association).good())
    {
        T_DIMSE_C_StoreRQ request{};
        request.MessageID = association->nextMsgID++;
        OFStandard::strlcpy(request.AffectedSOPClassUID, UID_CTImageStorage,
                            sizeof request.AffectedSOPClassUID);
        OFStandard::strlcpy(request.AffectedSOPInstanceUID, announced.c_str(),
                            sizeof request.AffectedSOPInstanceUID);
        request.DataSetType = DIMSE_DATASET_PRESENT;
        request.Priority = DIMSE_PRIORITY_MEDIUM;
        T_DIMSE_C_StoreRSP response{};
        DcmDataset* detail = nullptr;
        if (DIMSE_storeUser(association, 1, &request, nullptr, &object, nullptr, nullptr,
                            DIMSE_BLOCKING, 0, &response, &detail)
                .good())
            status = response.DimseStatus;
        delete detail;
        ASC_releaseAssociation(association);
        ASC_destroyAssociation(&association);
    }
    else
        ASC_destroyAssociationParameters(&parameters);
    ASC_dropNetwork(&network);
    return status;
}
} // namespace

TEST(PacsObjectStore, OnlyTheObjectAnnouncedIsKept)
{
    DcmFileFormat source;
    ASSERT_TRUE(source.loadFile(PacsTest::CtStudyFiles().front().c_str()).good());
    OFString instance;
    source.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, instance);

    struct Case
    {
        std::string announced;
        Uint16 status;
        bool kept;
    };
    const Case cases[] = {
        {instance.c_str(), 0x0000, true},
        {"1.2.3.4", 0xA900, false}, // another object than the one announced
        {"../../x", 0xC000, false}, // a name that would leave the folder
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.announced);
        VeTest::TempDir folder;
        const int port = PacsTest::FreePort();
        VeTest::LogCapture log;
        {
            Receiver receiver(folder.Path(), port);
            ASSERT_TRUE(receiver.Ready());
            EXPECT_EQ(SendAnnounced(port, *source.getDataset(), c.announced), c.status);
        }
        const std::filesystem::path stored = folder / ("CT." + std::string(instance.c_str()));
        EXPECT_EQ(std::filesystem::exists(stored), c.kept);
        // Nothing but the announced object's own file is ever written.
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder.Path()))
            ++files;
        EXPECT_EQ(files, c.kept ? 1u : 0u);
    }
}
