#include "LoopbackServer.h"

#include "FuzzSupport.h"
#include "online/http/Service.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace Fuzz
{
namespace
{
// Reads the request's head; a client that sends nothing more within this time is
// answered all the same.
constexpr int kRequestWaitMs = 1000;

void ReadRequestHead(int connection)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1u << 20))
    {
        pollfd ready{connection, POLLIN, 0};
        if (::poll(&ready, 1, kRequestWaitMs) <= 0)
            return;
        const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return;
        head.append(buffer, size_t(n));
    }
}

void WriteAll(int connection, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t n =
            ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}
} // namespace

LoopbackServer::LoopbackServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the loopback server cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer()
{
    m_stop = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
}

std::string LoopbackServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void LoopbackServer::SetAnswers(std::vector<std::string> answers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.assign(std::make_move_iterator(answers.begin()),
                     std::make_move_iterator(answers.end()));
}

std::string LoopbackServer::NextAnswer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_answers.empty())
        return Answer(404, "text/plain", "");
    std::string answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

void LoopbackServer::Serve()
{
    while (!m_stop)
    {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ReadRequestHead(connection);
        WriteAll(connection, NextAnswer());
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }
}

std::string LoopbackServer::Answer(int status, std::string_view contentType, std::string_view body)
{
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " Fuzz\r\nContent-Type: ";
    answer += contentType;
    answer +=
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    answer += body;
    return answer;
}

void LoopbackServer::SetAnswersFromParts(const uint8_t* data, size_t size, size_t maxParts)
{
    std::vector<std::string> answers;
    for (const std::string_view part : Split(data, size, maxParts))
        answers.push_back(AnswerFromPart(part));
    SetAnswers(std::move(answers));
}

LoopbackServer& ServiceAnswers()
{
    static LoopbackServer* server = []
    {
        static LoopbackServer started;
        WebUtils::Service::GetInstance().Init(2, WebUtils::ConnectionSettings(1, 1));
        return &started;
    }();
    return *server;
}

std::string LoopbackServer::AnswerFromPart(std::string_view part)
{
    const size_t newline = part.find('\n');
    const std::string_view first = part.substr(0, newline);
    const size_t space = first.find(' ');
    if (newline != std::string_view::npos && space == 3)
    {
        const std::string digits(first.substr(0, 3));
        char* end = nullptr;
        const long status = std::strtol(digits.c_str(), &end, 10);
        if (end == digits.c_str() + 3 && status >= 100)
            return Answer(int(status), first.substr(4), part.substr(newline + 1));
    }
    return Answer(200, "application/json", part);
}
} // namespace Fuzz
