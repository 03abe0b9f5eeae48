#include "ArchiveFixture.h"
#include "pacs/DICOMQuery.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
DicomServerInfo SecureServer(const PacsTest::TlsFront& front,
                             const PacsTest::TestAuthority& trusted)
{
    DicomServerInfo server =
        PacsTest::Server("Secure", "ARCHIVE", "127.0.0.1", std::to_string(front.Port()));
    server.useTLS = true;
    server.caFile = trusted.caFile.string();
    return server;
}
} // namespace

TEST(PacsTls, AnArchiveBehindTlsAnswersOnlyWithTheCertificateItsAuthoritySigned)
{
    PacsTest::PacsSandbox sandbox;
    VeTest::TempDir keys;
    const PacsTest::TestAuthority authority(keys.Path(), "archive");
    const PacsTest::TestAuthority stranger(keys.Path(), "stranger");
    ASSERT_TRUE(authority.made && stranger.made);
    PacsTest::Archive archive({PacsTest::CtStudyFiles()});
    ASSERT_TRUE(archive.Ready());
    PacsTest::TlsFront front(authority, archive.Port());
    ASSERT_GT(front.Port(), 0);

    DICOMQuery query;
    const DicomEntryList rows = query.Query(SecureServer(front, authority), DicomEntry{});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].studyID, PacsTest::CtStudyUID());
    const DicomLoadResult result =
        query.Load(SecureServer(front, authority), "", PacsTest::CtStudyUID());
    EXPECT_TRUE(result.succeeded) << result.reason;
    EXPECT_EQ(result.objectCount, 5);

    VeTest::LogCapture log;
    EXPECT_TRUE(query.Query(SecureServer(front, stranger), DicomEntry{}).empty());
    EXPECT_TRUE(log.Contains("Unable to negotiate association: ")) << log.Text();
    EXPECT_FALSE(query.Load(SecureServer(front, stranger), "", PacsTest::CtStudyUID()).succeeded);
}
