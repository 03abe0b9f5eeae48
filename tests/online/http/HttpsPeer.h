#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace HttpTest
{
// One answer of the HTTPS peer.
struct PeerAnswer
{
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// An HTTPS server on a loopback address (https_peer.py beside these tests) whose
// certificate is signed by a test authority this object makes in its folder with the
// openssl command: trusting CaFile() is what reaches it. The server runs under
// timeout(1) and is ended by its process id when the object goes.
class HttpsPeer
{
public:
    explicit HttpsPeer(const std::filesystem::path& folder,
                       const std::string& address = "127.0.0.1");
    ~HttpsPeer();
    HttpsPeer(const HttpsPeer&) = delete;
    HttpsPeer& operator=(const HttpsPeer&) = delete;

    // False when the authority or the server could not be made (the reason in Error()).
    bool Ready() const { return m_port > 0; }
    const std::string& Error() const { return m_error; }
    const std::filesystem::path& CaFile() const { return m_ca; }
    // "https://<address>:<port>" followed by path.
    std::string Url(const std::string& path = "/") const;

    // Answers from now on: each "METHOD /path" prefix (the longest wins) to its answer.
    void SetAnswers(const std::vector<std::pair<std::string, PeerAnswer>>& answers);
    // The requests so far, one JSON text each (method, path, headers, body_length).
    std::vector<std::string> RequestLog() const;

private:
    std::filesystem::path m_folder;
    std::string m_address;
    std::filesystem::path m_ca;
    std::string m_error;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A JSON answer with its content type.
PeerAnswer JsonAnswer(int status, const std::string& json);
} // namespace HttpTest
