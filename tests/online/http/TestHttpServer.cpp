#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace HttpTest
{
namespace
{
constexpr int kPollMs = 20;
constexpr size_t kMaxHead = 64 * 1024;

const char* Reason(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "";
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}
} // namespace

std::vector<std::string> ReceivedRequest::HeaderValues(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
    {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            values.push_back(value);
    }
    return values;
}

std::string ReceivedRequest::Header(const std::string& name) const
{
    const std::vector<std::string> values = HeaderValues(name);
    return values.empty() ? std::string() : values.front();
}

std::string HttpResponse(int status, const std::string& body,
                         const std::vector<std::pair<std::string, std::string>>& headers)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return text + body;
}

bool Exchange::Send(std::string_view bytes)
{
    while (!bytes.empty())
    {
        if (m_server.m_stop.load())
            return false;
        pollfd entry{m_socket, POLLOUT, 0};
        if (poll(&entry, 1, kPollMs) <= 0)
            continue;
        const ssize_t sent = send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool Exchange::Respond(int status, const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& headers)
{
    return Send(HttpResponse(status, body, headers));
}

bool Exchange::Sleep(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_server.m_mutex);
    return !m_server.m_stopped.wait_for(lock, duration, [this] { return m_server.m_stop.load(); });
}

TestHttpServer::TestHttpServer(Handler handler, int receiveBuffer, std::string listenAddress)
    : m_handler(std::move(handler)), m_address(std::move(listenAddress))
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        throw std::runtime_error("socket failed");
    if (receiveBuffer > 0)
        setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, m_address.c_str(), &address.sin_addr) != 1)
    {
        close(m_listener);
        throw std::runtime_error("not an IPv4 address: " + m_address);
    }
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(m_listener);
        throw std::runtime_error("cannot listen on " + m_address);
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    Stop();
}

std::string TestHttpServer::Url(const std::string& path) const
{
    return "http://" + m_address + ":" + std::to_string(m_port) + path;
}

std::vector<ReceivedRequest> TestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void TestHttpServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop.exchange(true))
            return;
        for (int client : m_clients)
            shutdown(client, SHUT_RDWR);
    }
    m_stopped.notify_all();
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads)
        thread.join();
    close(m_listener);
}

bool TestHttpServer::WaitReadable(int socket)
{
    while (!m_stop.load())
    {
        pollfd entry{socket, POLLIN, 0};
        const int ready = poll(&entry, 1, kPollMs);
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
    }
    return false;
}

void TestHttpServer::AcceptLoop()
{
    while (WaitReadable(m_listener))
    {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        ++m_accepted;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop.load())
        {
            close(client);
            break;
        }
        m_clients.push_back(client);
        m_threads.emplace_back([this, client] { Serve(client); });
    }
}

bool TestHttpServer::ReadRequest(int socket, std::string& buffer, ReceivedRequest& request)
{
    char chunk[16384];
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
    {
        // Not a request line (a TLS hello, say): answer as plain servers do.
        if (!buffer.empty() && !std::isupper(static_cast<unsigned char>(buffer[0])))
        {
            const char kBad[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
            send(socket, kBad, sizeof(kBad) - 1, MSG_NOSIGNAL);
            return false;
        }
        if (buffer.size() > kMaxHead || !WaitReadable(socket))
            return false;
        const ssize_t got = recv(socket, chunk, sizeof(chunk), 0);
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
    const std::string head = buffer.substr(0, headEnd);
    buffer.erase(0, headEnd + 4);

    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return false;
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    while (lineEnd != std::string::npos)
    {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }

    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    const size_t length = std::stoul("0" + request.Header("Content-Length"));
#pragma GCC diagnostic pop
    if (length > 0 && strcasecmp(request.Header("Expect").c_str(), "100-continue") == 0 &&
        buffer.empty())
    {
        const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (send(socket, kContinue, sizeof(kContinue) - 1, MSG_NOSIGNAL) <= 0)
            return false;
    }
    request.bodyLength = length;
    BodySink sink;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sink = m_bodySink;
    }
    if (sink)
    {
        std::vector<char> piece(1 << 20);
        size_t left = length;
        const size_t first = std::min(left, buffer.size());
        sink(std::string_view(buffer).substr(0, first));
        buffer.erase(0, first);
        left -= first;
        while (left > 0)
        {
            if (!WaitReadable(socket))
                return false;
            const ssize_t got = recv(socket, piece.data(), std::min(piece.size(), left), 0);
            if (got <= 0)
                return false;
            sink(std::string_view(piece.data(), static_cast<size_t>(got)));
            left -= static_cast<size_t>(got);
        }
        return true;
    }
    while (buffer.size() < length)
    {
        if (!WaitReadable(socket))
            return false;
        const ssize_t got = recv(socket, chunk, sizeof(chunk), 0);
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(got));
        const long long pause = m_bodyPauseMs.load();
        if (pause > 0 && length - std::min(length, buffer.size()) > m_bodyFastTail.load())
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stopped.wait_for(lock, std::chrono::milliseconds(pause),
                                   [this] { return m_stop.load(); }))
                return false;
        }
    }
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);
    return true;
}

void TestHttpServer::Serve(int socket)
{
    std::string buffer;
    for (;;)
    {
        ReceivedRequest request;
        if (!ReadRequest(socket, buffer, request))
            break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        Exchange exchange(*this, socket);
        m_handler(request, exchange);
        if (exchange.m_close || strcasecmp(request.Header("Connection").c_str(), "close") == 0)
            break;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    shutdown(socket, SHUT_RDWR);
    close(socket);
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), socket), m_clients.end());
}
} // namespace HttpTest
