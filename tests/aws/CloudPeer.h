#pragma once
// The loopback peer of the machines' and remote commands' APIs (cloud_peer.py), which
// checks every signature with botocore, started under timeout(1) and ended by its id.
#include "online/http/HttpTestUtil.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include <json/reader.h>
#include <json/value.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace CloudTest
{
class CloudPeer
{
public:
    // keys: JSON object of key id to secret; expired: comma-separated key ids.
    CloudPeer(const std::string& keys, const std::string& expired)
    {
        const std::string script = (VeTest::ProjectDir() / "tests/aws/cloud_peer.py").string();
        const std::filesystem::path portFile = m_folder.Path() / "port";
        m_pid = HttpTest::SpawnQuietly({"timeout", "120", "/usr/bin/python3", script, "--port-file",
                                        portFile.string(), "--log", LogPath(), "--keys", keys,
                                        "--expired", expired});
        if (m_pid > 0 && HttpTest::WaitUntil([&] { return std::filesystem::exists(portFile); },
                                             std::chrono::seconds(30)))
            std::ifstream(portFile) >> m_port;
    }
    ~CloudPeer()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CloudPeer(const CloudPeer&) = delete;
    CloudPeer& operator=(const CloudPeer&) = delete;

    bool Ready() const { return m_port > 0; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Every request so far, as the peer logged it.
    std::vector<Json::Value> Requests() const
    {
        std::vector<Json::Value> entries;
        std::ifstream log(LogPath());
        for (std::string line; std::getline(log, line);)
        {
            Json::Value entry;
            std::istringstream in(line);
            if (Json::parseFromStream(Json::CharReaderBuilder(), in, &entry, nullptr))
                entries.push_back(entry);
        }
        return entries;
    }

private:
    std::string LogPath() const { return (m_folder.Path() / "requests.jsonl").string(); }

    VeTest::TempDir m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
};
} // namespace CloudTest
