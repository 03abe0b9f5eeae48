#pragma once
// An HTTP server on 127.0.0.1 for targets whose parser reads the answers of a service
// (the HTTP client itself, BossDB, DVID): the answers come from the input.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Fuzz
{
class LoopbackServer
{
public:
    // Listens on a free port of 127.0.0.1 from now on.
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:<port>".
    std::string Url() const;

    // The answers to the next requests, in turn: each is written as it is and the
    // connection closed, so that an answer ends where its bytes end. Requests
    // beyond them get an empty 404.
    void SetAnswers(std::vector<std::string> answers);

    // A whole answer of that status, content type and body (closing its connection).
    static std::string Answer(int status, std::string_view contentType, std::string_view body);
    // An input part as an answer: "<status> <content type>\n<body>", or, when the
    // first line is no such thing, the whole part as a JSON body with status 200.
    static std::string AnswerFromPart(std::string_view part);
    // The input's parts (see Split), at most maxParts, as the next answers.
    void SetAnswersFromParts(const uint8_t* data, size_t size, size_t maxParts);

private:
    void Serve();
    std::string NextAnswer();

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::deque<std::string> m_answers;
    std::thread m_thread;
};
// The server of the targets that read a service's answers through the engine's HTTP
// service: started on first use together with the process-wide service, as the
// application starts it (an answer that stalls is given up after a second).
LoopbackServer& ServiceAnswers();
} // namespace Fuzz
