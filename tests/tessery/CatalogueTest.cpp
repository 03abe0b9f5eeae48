#include "tessery/PresentationsDataSupplier.h"
#include "tessery/ViewDataSupplier.h"

#include "online/OnlineTestSupport.h"
#include "online/UserAuthenticator.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <json/reader.h>

#include <fstream>
#include <iterator>
#include <sstream>

using HttpTest::Exchange;
using HttpTest::JsonAnswer;
using HttpTest::ReceivedRequest;
using HttpTest::TestHttpServer;

namespace
{
std::string LoginAnswer()
{
    Json::Value answer(Json::objectValue);
    answer["user_token"] = "tok-abc.123";
    answer["user_token_expiration"] = "2030-01-01T00:00:00.000Z";
    answer["user_email"] = "user@example.org";
    answer["aws_role_id"] = "a:b:c";
    return Json::writeString(Json::StreamWriterBuilder(), answer);
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files in a folder, for checking that a download leaves nothing behind.
size_t FileCount(const std::filesystem::path& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// The catalogues' back end: answers by "METHOD path" from a table the test fills.
class Catalogues : public OnlineTest::Sandboxed
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OnlineTest::Peer().Ready()) << OnlineTest::Peer().Error();
        Json::Value table(Json::objectValue);
        table["login"] = OnlineTest::Peer().Url("/api");
        table["presentationCatalogue"] = m_server.Url("/pres");
        table["projectCatalogue"] = m_server.Url("/proj");
        ConfigManager::SetStringVariable("serviceBaseUrls",
                                         Json::writeString(Json::StreamWriterBuilder(), table));
        OnlineTest::Peer().SetAnswers({{"POST /api/login/", JsonAnswer(200, LoginAnswer())}});
    }

    void SignIn() { ASSERT_EQ(m_auth.LogIn({"user@example.org", "pw", false}), 0); }

    void Answer(const std::string& key, std::function<void(const ReceivedRequest&, Exchange&)> f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[key] = std::move(f);
    }

    void Serve(const ReceivedRequest& request, Exchange& exchange)
    {
        std::function<void(const ReceivedRequest&, Exchange&)> route;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const std::string path = request.target.substr(0, request.target.find('?'));
            auto found = m_routes.find(request.method + " " + path);
            if (found != m_routes.end())
                route = found->second;
        }
        if (route)
            route(request, exchange);
        else
            exchange.Respond(404, "missing");
    }

    std::vector<ReceivedRequest> Sent(const std::string& method) const
    {
        std::vector<ReceivedRequest> out;
        for (const ReceivedRequest& r : m_server.Requests())
            if (r.method == method)
                out.push_back(r);
        return out;
    }

    std::mutex m_mutex;
    std::map<std::string, std::function<void(const ReceivedRequest&, Exchange&)>> m_routes;
    TestHttpServer m_server{[this](const ReceivedRequest& r, Exchange& e) { Serve(r, e); }};
    UserAuthenticator m_auth;
    VeTest::MessageBoxScript m_boxes;
    VeTest::TempDir m_folder;
};
} // namespace

TEST_F(Catalogues, ChangesCarryTheUsersTokenAndAreRefusedWithoutOne)
{
    PresentationsDataSupplier presentations(&m_auth);
    ViewDataSupplier projects(&m_auth);
    Answer("POST /pres/unpublishPresentation/7", [](auto&, Exchange& e) { e.Respond(200, "{}"); });
    Answer("DELETE /proj/project/-3", [](auto&, Exchange& e) { e.Respond(204); });
    Answer("POST /proj/publishProject/5", [](auto&, Exchange& e) { e.Respond(403, "no"); });

    EXPECT_FALSE(presentations.SetPublished(7, false));
    EXPECT_FALSE(projects.DeleteEntry(-3));
    EXPECT_TRUE(m_server.Requests().empty()) << "nothing goes out without a signed-in user";

    SignIn();
    EXPECT_TRUE(presentations.SetPublished(7, false));
    EXPECT_TRUE(projects.DeleteEntry(-3));
    EXPECT_FALSE(projects.SetPublished(5, true));
    const std::vector<ReceivedRequest> sent = m_server.Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].method + " " + sent[0].target, "POST /pres/unpublishPresentation/7");
    EXPECT_EQ(sent[0].bodyLength, 0u);
    EXPECT_EQ(sent[1].method + " " + sent[1].target, "DELETE /proj/project/-3");
    for (const ReceivedRequest& r : sent)
        EXPECT_EQ(r.Header("Authorization"), "Bearer tok-abc.123") << r.target;
}

TEST_F(Catalogues, SubmissionProbesTheLinkWithAHeadAndPostsItsSize)
{
    PresentationsDataSupplier presentations(&m_auth);
    Answer("HEAD /data/talk%20one.zip", [](auto&, Exchange& e)
           { e.Send("HTTP/1.1 200 OK\r\nContent-Length: 3500000\r\n\r\n"); });
    Answer("HEAD /data/missing.zip", [](auto&, Exchange& e)
           { e.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 120\r\n\r\n"); });
    Answer("POST /pres/presentation/", [](auto&, Exchange& e) { e.Respond(201, "{}"); });

    EXPECT_TRUE(presentations.CreateEntry(m_server.Url("/data/talk%20one.zip"), "T", "A", "D",
                                          "c@example.org", "http://127.0.0.1/t.png"));
    const std::vector<ReceivedRequest> posts = Sent("POST");
    ASSERT_EQ(posts.size(), 1u);
    Json::Value body;
    std::istringstream in(posts[0].body);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &body, nullptr));
    EXPECT_EQ(body["dataSize"].asString(), "3.500000");
    EXPECT_EQ(body["title"].asString(), "T");
    EXPECT_EQ(posts[0].body.back(), '\n');
    EXPECT_EQ(posts[0].body.find(' '), std::string::npos) << posts[0].body;
    EXPECT_TRUE(Sent("GET").empty()) << "the probe never asks for the body";
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_NE(m_boxes.Shown()[0].text.find("Your presentation has been submitted for review."),
              std::string::npos);

    // An error page announces a length too: it is no data, and nothing is submitted.
    EXPECT_FALSE(
        presentations.CreateEntry(m_server.Url("/data/missing.zip"), "T", "A", "D", "c", ""));
    EXPECT_EQ(Sent("POST").size(), 1u);
    ASSERT_EQ(m_boxes.Count(), 2u);
    EXPECT_NE(m_boxes.Shown()[1].text.find("No data was found at the link provided."),
              std::string::npos);
}

TEST_F(Catalogues, EntriesAreReadOnlyWhenActiveAndWellFormed)
{
    PresentationsDataSupplier presentations(&m_auth);
    ViewDataSupplier projects(&m_auth);
    const auto json = [](const std::string& body)
    {
        return [body](auto&, Exchange& e) {
            e.Respond(200, body, {{"Content-Type", "application/json"}});
        };
    };
    Answer("GET /pres/presentation/1",
           json(R"({"id": 1, "title": "Heart", "author": "Ada", "description": "d",
                   "date_submitted": "2026-01-02", "hyperlink": "http://h/x", "thumbnailUrl": "http://h/t",
                   "dataSize": "12.5MB", "is_active": true} // a comment)"));
    Answer("GET /proj/project/2", json(R"({"id": 2, "title": "Brain", "description": "cite",
                                           "dataSize": "", "is_active": true})"));

    const PresentationEntry read = presentations.GetPresentation(1);
    EXPECT_EQ(read.id, 1);
    EXPECT_EQ(read.title, "Heart");
    EXPECT_EQ(read.author, "Ada");
    EXPECT_EQ(read.creationDateString, "2026-01-02");
    EXPECT_EQ(read.dataURL, "http://h/x");
    EXPECT_FLOAT_EQ(read.dataSizeMB, 12.5f);
    EXPECT_TRUE(read.published);
    const ViewProject project = projects.GetViewProject(2);
    EXPECT_EQ(project.id, 2);
    EXPECT_EQ(project.projectName, "Brain");
    EXPECT_EQ(project.citation, "cite");
    EXPECT_EQ(project.dataSizeMB, 0.0f);

    // Each of these comes back as the value-initialised record.
    const struct
    {
        int status;
        std::string body;
    } refused[] = {
        {200, R"({"id": 3, "title": "x", "is_active": false})"},
        {200, R"({"id": 3, "title": "x"})"},
        {204, R"({"id": 3, "is_active": true})"},
        {200, R"({"id": "3", "is_active": true})"},
        {200, R"({"id": 3, "title": ["x"], "is_active": true})"},
        {200, R"({"id": 3, "is_active": "yes"})"},
        {200, R"([1, 2])"},
        {200, R"({"id": 3, )"},
        {200, R"({"id": 99999999999, "is_active": true})"},
    };
    for (const auto& c : refused)
    {
        Answer("GET /pres/presentation/3",
               [c](auto&, Exchange& e) {
                   e.Respond(c.status, c.body, {{"Content-Type", "application/json"}});
               });
        const PresentationEntry entry = presentations.GetPresentation(3);
        EXPECT_EQ(entry.id, 0) << c.body;
        EXPECT_EQ(entry.title, "") << c.body;
        EXPECT_FALSE(entry.published) << c.body;
    }
}

TEST_F(Catalogues, DownloadsStreamIntoTheTargetOnlyWhenComplete)
{
    ViewDataSupplier projects(&m_auth);
    const std::string data = HttpTest::PatternBytes(300000);
    Answer("GET /files/my%20project+1.zip", [data](auto&, Exchange& e) { e.Respond(200, data); });
    Answer("GET /files/cut.zip",
           [](auto&, Exchange& e)
           {
               e.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nonly a part");
               e.Close();
           });
    const std::filesystem::path target = m_folder.Path() / "project.zip";

    EXPECT_TRUE(projects.DownloadProject(m_server.Url("/files/my project+1.zip"), target));
    EXPECT_TRUE(ReadAll(target) == data);
    EXPECT_EQ(projects.GetDownloadPercentage(), 0);
    EXPECT_EQ(Sent("GET").back().target, "/files/my%20project+1.zip");

    // A failed download, cut short or refused, leaves the earlier file and nothing else.
    for (const char* path : {"/files/cut.zip", "/files/none.zip"})
    {
        EXPECT_FALSE(projects.DownloadProject(m_server.Url(path), target)) << path;
        EXPECT_TRUE(ReadAll(target) == data) << path;
        EXPECT_EQ(FileCount(m_folder.Path()), 1u) << path;
        EXPECT_EQ(projects.GetDownloadPercentage(), 0) << path;
    }
    const std::filesystem::path fresh = m_folder.Path() / "fresh.zip";
    EXPECT_FALSE(projects.DownloadProject(m_server.Url("/files/none.zip"), fresh));
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(Catalogues, ThumbnailsComeInBase64OrNotAtAll)
{
    PresentationsDataSupplier presentations(&m_auth);
    Answer("GET /img/a%20b.png",
           [](auto&, Exchange& e) { e.Respond(200, std::string("\x89PNG", 4)); });
    EXPECT_EQ(presentations.GetThumbnail(m_server.Url("/img/a b.png")), "iVBORw==");
    EXPECT_EQ(presentations.GetThumbnail(m_server.Url("/img/none.png")), "");
    // Only the web's schemes are fetched: a local file never becomes a thumbnail.
    EXPECT_EQ(presentations.GetThumbnail("file:///etc/hostname"), "");
}

namespace
{
long ProcStatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}
} // namespace

TEST_F(Catalogues, ALargeDownloadKeepsMemoryFlat)
{
    PresentationsDataSupplier presentations(&m_auth);
    constexpr size_t kPiece = 1u << 20;
    constexpr size_t kPieces = 256;
    Answer("GET /big.bin",
           [](auto&, Exchange& e)
           {
               static const std::string piece(kPiece, 'v');
               if (!e.Send("HTTP/1.1 200 OK\r\nContent-Length: " +
                           std::to_string(kPiece * kPieces) + "\r\n\r\n"))
                   return;
               for (size_t i = 0; i < kPieces; ++i)
                   if (!e.Send(piece))
                       return;
           });
    // The peak resident size starts again from the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = ProcStatusKiB("VmRSS");
    const std::filesystem::path target = m_folder.Path() / "big.bin";
    ASSERT_TRUE(presentations.DownloadPresentation(m_server.Url("/big.bin"), target));
    const long peak = ProcStatusKiB("VmHWM");
    EXPECT_EQ(std::filesystem::file_size(target), kPiece * kPieces);
    EXPECT_LT(peak - before, 32 * 1024) << "peak " << peak << " KiB, before " << before << " KiB";
}
