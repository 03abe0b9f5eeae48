#include "HttpsPeer.h"
#include "HttpTestUtil.h"
#include "support/ProjectPaths.h"

#include <json/value.h>
#include <json/writer.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace HttpTest
{
namespace
{
// Runs the command line under timeout(1), its output discarded; true on success.
bool RunQuietly(const std::string& command)
{
    return std::system(("timeout 60 " + command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const std::filesystem::path& path)
{
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    return "'" + path.string() + "'";
#pragma GCC diagnostic pop
}
} // namespace

PeerAnswer JsonAnswer(int status, const std::string& json)
{
    return PeerAnswer{status, json, {{"Content-Type", "application/json"}}};
}

HttpsPeer::HttpsPeer(const std::filesystem::path& folder, const std::string& address)
    : m_folder(folder), m_address(address), m_ca(folder / "test-ca.pem")
{
    const std::filesystem::path caKey = folder / "test-ca.key";
    const std::filesystem::path key = folder / "server.key";
    const std::filesystem::path request = folder / "server.csr";
    const std::filesystem::path cert = folder / "server.pem";
    const std::filesystem::path extensions = folder / "server.ext";
    std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1,IP:127.0.0.2,DNS:localhost\n"
                                 "basicConstraints=CA:FALSE\n";
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    if (!RunQuietly("openssl req -x509 " + ec + "-days 1 -subj /CN=Veltrin-Test-CA -keyout " +
                    Quoted(caKey) + " -out " + Quoted(m_ca) +
                    " -addext basicConstraints=critical,CA:TRUE"
                    " -addext keyUsage=critical,keyCertSign,cRLSign") ||
        !RunQuietly("openssl req " + ec + "-subj /CN=" + address + " -keyout " + Quoted(key) +
                    " -out " + Quoted(request)) ||
        !RunQuietly("openssl x509 -req -in " + Quoted(request) + " -CA " + Quoted(m_ca) +
                    " -CAkey " + Quoted(caKey) + " -CAcreateserial -days 1 -extfile " +
                    Quoted(extensions) + " -out " + Quoted(cert)))
    {
        m_error = "openssl could not make the test authority";
        return;
    }
    SetAnswers({});
    const std::filesystem::path portFile = folder / "port";
    const std::string script = (VeTest::ProjectDir() / "tests/online/http/https_peer.py").string();
    m_pid = SpawnQuietly({"timeout", "120", "python3", script, "--address", address, "--cert",
                          cert.string(), "--key", key.string(), "--answers",
                          (folder / "answers.json").string(), "--log",
                          (folder / "requests.jsonl").string(), "--port-file", portFile.string()});
    if (m_pid <= 0)
    {
        m_error = "the https peer could not be started";
        return;
    }
    if (!WaitUntil([&] { return std::filesystem::exists(portFile); }, std::chrono::seconds(30)))
    {
        m_error = "the https peer did not start listening";
        return;
    }
    std::ifstream(portFile) >> m_port;
}

HttpsPeer::~HttpsPeer()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string HttpsPeer::Url(const std::string& path) const
{
    return "https://" + m_address + ":" + std::to_string(m_port) + path;
}

void HttpsPeer::SetAnswers(const std::vector<std::pair<std::string, PeerAnswer>>& answers)
{
    Json::Value table(Json::objectValue);
    for (const auto& [prefix, answer] : answers)
    {
        Json::Value entry(Json::objectValue);
        entry["status"] = answer.status;
        entry["body"] = answer.body;
        entry["headers"] = Json::Value(Json::objectValue);
        for (const auto& [name, value] : answer.headers)
            entry["headers"][name] = value;
        table[prefix] = entry;
    }
    const std::filesystem::path target = m_folder / "answers.json";
    const std::filesystem::path part = m_folder / "answers.json.part";
    std::ofstream(part) << Json::writeString(Json::StreamWriterBuilder(), table);
    std::filesystem::rename(part, target);
}

std::vector<std::string> HttpsPeer::RequestLog() const
{
    std::vector<std::string> lines;
    std::ifstream log(m_folder / "requests.jsonl");
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}
} // namespace HttpTest
