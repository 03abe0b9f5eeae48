#include "foundation/pdbmanager/download/MolecularDownloader.h"
#include "foundation/pdbmanager/parsers/MoleculeTestSupport.h"
#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "online/http/HttpTestUtil.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"

#include <atomic>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>

MOLECULE_TEST_DICTIONARY();

namespace
{
const char* kCif = "data_1ABC\n"
                   "loop_\n"
                   "_atom_site.id\n"
                   "_atom_site.type_symbol\n"
                   "_atom_site.label_atom_id\n"
                   "_atom_site.label_asym_id\n"
                   "_atom_site.auth_comp_id\n"
                   "_atom_site.auth_seq_id\n"
                   "_atom_site.Cartn_x\n"
                   "_atom_site.Cartn_y\n"
                   "_atom_site.Cartn_z\n"
                   "1 N N A ALA 1 1.0 2.0 3.0\n"
                   "2 C CA A ALA 1 1.5 2.5 3.5\n";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class MolecularDownloaderTest : public ::testing::Test
{
protected:
    MolecularDownloaderTest()
        : m_server([this](const HttpTest::ReceivedRequest& request, HttpTest::Exchange& exchange)
                   { Serve(request, exchange); })
    {
        m_service.Init(1, WebUtils::ConnectionSettings(2, 2));
        MolecularDownloader::SetBaseUrl(m_server.Url("/download/"));
    }
    ~MolecularDownloaderTest() override
    {
        MolecularDownloader::SetBaseUrl("https://files.rcsb.org/download/");
    }

    void Serve(const HttpTest::ReceivedRequest& request, HttpTest::Exchange& exchange)
    {
        if (request.target == "/download/slow.pdb")
        {
            m_slowArrived = true;
            exchange.Sleep(std::chrono::seconds(30));
            exchange.Close();
            return;
        }
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        if (request.target == "/download/1abc.cif")
            exchange.Respond(200, kCif);
        else if (request.target == "/download/bad.pdb")
            exchange.Respond(200, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'A'));
        else
            exchange.Respond(404, "not found");
#pragma GCC diagnostic pop
    }

    std::filesystem::path ProgramData(const std::string& name) const
    {
        return Qe::FileSystem::GetAbsolutePath(name, Qe::Location::ProgramData);
    }
    std::filesystem::path Documents(const std::string& name) const
    {
        return Qe::FileSystem::GetAbsolutePath(name, Qe::Location::Documents);
    }
    bool StagingEmpty() const
    {
        const auto folder = ProgramData("downloads");
        return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder);
    }

    VeTest::EngineSandbox m_sandbox{""};
    HttpTest::TestHttpServer m_server;
    WebUtils::Service m_service;
    std::atomic<bool> m_slowArrived{false};
};
} // namespace

TEST_F(MolecularDownloaderTest, PdbAnswering404FallsBackToMmcifAndCachesUpperCase)
{
    MolecularDownloader downloader(m_service);
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Idle);
    EXPECT_EQ(downloader.GetParsingPercentage(), 0);
    ASSERT_TRUE(downloader.DownloadPDB("1abc"));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Cached);
    EXPECT_EQ(downloader.GetParsingPercentage(), 100);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/download/1abc.pdb");
    EXPECT_EQ(requests[1].target, "/download/1abc.cif");

    const std::string cache = ReadFile(ProgramData("1ABC.bin"));
    PDBMolecule molecule;
    MoleculeSerialisation::DecodeMolecule(cache.data(), cache.size(), molecule);
    ASSERT_EQ(molecule.chains.size(), 1u);
    EXPECT_EQ(molecule.chains[0].atoms.size(), 2u);
    EXPECT_FLOAT_EQ(molecule.chains[0].atoms[1].z, 3.5f);
    EXPECT_EQ(ReadFile(Documents("1abc.cif")), kCif);
    EXPECT_TRUE(StagingEmpty());
}

TEST_F(MolecularDownloaderTest, FailuresLeaveTheUsersFilesAlone)
{
    // The user's own files of the downloads' names.
    std::filesystem::create_directories(Documents("1abc.cif").parent_path());
    MoleculeTest::WriteText(Documents("1abc.cif"), "mine");
    MoleculeTest::WriteText(Documents("none.pdb"), "mine too");
    MolecularDownloader downloader(m_service);
    ASSERT_TRUE(downloader.DownloadPDB("1abc"));
    EXPECT_EQ(ReadFile(Documents("1abc.cif")), "mine");

    VeTest::LogCapture log;
    EXPECT_FALSE(downloader.DownloadPDB("none"));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
    EXPECT_TRUE(log.Contains("Failed to download none Response: 404")) << log.Text();
    EXPECT_EQ(ReadFile(Documents("none.pdb")), "mine too");
    EXPECT_FALSE(std::filesystem::exists(Documents("none.cif")));

    // A server that answers with something else than a structure.
    EXPECT_FALSE(downloader.DownloadPDB("bad"));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
    EXPECT_FALSE(std::filesystem::exists(ProgramData("BAD.bin")));
    EXPECT_FALSE(std::filesystem::exists(Documents("bad.pdb")));
    EXPECT_TRUE(StagingEmpty());
}

TEST_F(MolecularDownloaderTest, IdentifiersWithSeparatorsAreRefusedUnasked)
{
    MolecularDownloader downloader(m_service);
    for (const char* identifier : {"", "../1abc", "1abc/x", "a b", "1abc.cif", "x?y=1", "%2e%2e",
                                   "..\\a", "0123456789012345678901234567890123"})
    {
        VeTest::LogCapture log;
        EXPECT_FALSE(downloader.DownloadPDB(identifier)) << identifier;
        EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
        EXPECT_TRUE(log.Contains("an identifier has letters, digits and underscores only"));
    }
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(MolecularDownloader::IsValidIdentifier("pdb_00001abc"));
}

TEST_F(MolecularDownloaderTest, CancelEndsTheWaitWhileQueuedAndWhileRunning)
{
    // The service's one worker is held by a transfer that the server never finishes.
    MolecularDownloader holder(m_service);
    auto held = std::async(std::launch::async, [&] { return holder.DownloadPDB("slow"); });
    ASSERT_TRUE(HttpTest::WaitUntil([&] { return m_slowArrived.load(); }));

    // Queued behind it: Cancel drops the request, which never calls back.
    MolecularDownloader queued(m_service);
    auto waiting = std::async(std::launch::async, [&] { return queued.DownloadPDB("1abc"); });
    ASSERT_TRUE(
        HttpTest::WaitUntil([&] { return queued.GetState() == MolecularDownloader::Downloading; }));
    queued.Cancel();
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_EQ(queued.GetState(), MolecularDownloader::Failed);

    // Running: the transfer is aborted.
    holder.Cancel();
    EXPECT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(held.get());
    EXPECT_EQ(m_server.Requests().size(), 1u);
    EXPECT_TRUE(StagingEmpty());
}

TEST_F(MolecularDownloaderTest, SilentServerEndsInAClearFailure)
{
    MolecularDownloader downloader(m_service);
    VeTest::LogCapture log;
    // The server takes the request and sends nothing: the service's watchdog gives up.
    EXPECT_FALSE(downloader.DownloadPDB("slow"));
    EXPECT_TRUE(log.Contains("Failed to download slow Response: 0")) << log.Text();
    // Nobody listens at all.
    MolecularDownloader::SetBaseUrl(
        "http://127.0.0.1:" + std::to_string(HttpTest::ClosedLoopbackPort()) + "/");
    EXPECT_FALSE(downloader.DownloadPDB("1abc"));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
}

TEST_F(MolecularDownloaderTest, LoadPdbPicksTheReaderByItsExactExtension)
{
    VeTest::TempDir folder;
    const std::string atoms =
        "ATOM      1  N   ALA A   1       1.000   2.000   3.000  1.00  0.00           N\n";
    for (const char* name : {"2def.pdb", "2DEF.PDB", "2def.ent", "notes.txt"})
        MoleculeTest::WriteText(folder / name, atoms);
    MolecularDownloader downloader(m_service);
    EXPECT_TRUE(downloader.LoadPDB((folder / "2def.pdb").string()));
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Cached);
    EXPECT_TRUE(std::filesystem::exists(ProgramData("2DEF.bin")));
    EXPECT_EQ(downloader.GetParsingPercentage(), 100);
    EXPECT_TRUE(downloader.LoadPDB((folder / "2def.ent").string()));
    for (const char* name : {"2DEF.PDB", "notes.txt", "absent.pdb"})
    {
        EXPECT_FALSE(downloader.LoadPDB((folder / name).string())) << name;
        EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed) << name;
    }

    // Cancel while idle reads 5; the next download starts from idle.
    downloader.Cancel();
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Cancelled);
    EXPECT_TRUE(downloader.DownloadPDB("1abc"));
}
