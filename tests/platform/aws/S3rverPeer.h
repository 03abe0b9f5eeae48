#pragma once
// The loopback storage peer: npm's s3rver (installed by scripts/install-deps.sh) on
// 127.0.0.1 with the user-data bucket, under timeout(1), ended by its id. It takes the
// key id "S3RVER" and does not check signatures (the signing tests compare them with
// botocore's instead). `env` starts `timeout`, which it becomes, so the id ends both.
#include "online/http/HttpTestUtil.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace CloudTest
{
// The standard output of a command line run under timeout(1), without its last line feeds.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(("timeout 120 " + command).c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

inline std::filesystem::path S3rverProgram()
{
    const char* folder = std::getenv("VE_S3RVER_DIR");
    return std::filesystem::path(folder ? folder : "/opt/veltrin-npm/s3rver") / "node_modules" /
           ".bin" / "s3rver";
}

inline bool PortOpen(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return open;
}

class S3rverPeer
{
public:
    explicit S3rverPeer(const std::string& bucket)
    {
        if (!std::filesystem::exists(S3rverProgram()))
            return;
        const int port = HttpTest::ClosedLoopbackPort();
        // Its continuation tokens are DES-sealed, which node's OpenSSL 3 offers only
        // through the legacy provider.
        m_pid = HttpTest::SpawnQuietly({"env", "NODE_OPTIONS=--openssl-legacy-provider", "timeout",
                                        "300", S3rverProgram().string(), "-d",
                                        m_folder.Path().string(), "-a", "127.0.0.1", "-p",
                                        std::to_string(port), "-s", "--configure-bucket", bucket});
        if (m_pid > 0 &&
            HttpTest::WaitUntil([port] { return PortOpen(port); }, std::chrono::seconds(30)))
            m_port = port;
    }
    ~S3rverPeer()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    S3rverPeer(const S3rverPeer&) = delete;
    S3rverPeer& operator=(const S3rverPeer&) = delete;

    bool Ready() const { return m_port > 0; }
    int Port() const { return m_port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    VeTest::TempDir m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
};
} // namespace CloudTest
