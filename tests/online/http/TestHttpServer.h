#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace HttpTest
{
// One request as the server read it.
struct ReceivedRequest
{
    std::string method;
    std::string target; // path and query, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The body's length as announced.
    size_t bodyLength = 0;

    // Values of every header of that name (case-insensitive), in order.
    std::vector<std::string> HeaderValues(const std::string& name) const;
    // The first value, or "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const { return !HeaderValues(name).empty(); }
};

class TestHttpServer;

// The handler's side of one client connection.
class Exchange
{
public:
    // Raw bytes to the client; false once the client or the server is gone.
    bool Send(std::string_view bytes);
    // A complete response with Content-Length.
    bool Respond(int status, const std::string& body = "",
                 const std::vector<std::pair<std::string, std::string>>& headers = {});
    // Waits, returning early (false) when the server stops.
    bool Sleep(std::chrono::milliseconds duration);
    // Closes the connection once the handler returns.
    void Close() { m_close = true; }

private:
    friend class TestHttpServer;
    Exchange(TestHttpServer& server, int socket) : m_server(server), m_socket(socket) {}
    TestHttpServer& m_server;
    int m_socket;
    bool m_close = false;
};

// A small HTTP/1.1 server on 127.0.0.1 with a port the system picks, one thread
// per client connection, keep-alive, "Expect: 100-continue" and Content-Length
// request bodies. The handler writes whatever it likes through the Exchange.
// Stopping (or destruction) closes every socket and joins every thread, so a
// handler that sleeps or a client that stalls never holds a test up.
class TestHttpServer
{
public:
    using Handler = std::function<void(const ReceivedRequest&, Exchange&)>;

    // receiveBuffer: the kernel's receive buffer of every client socket in bytes
    // (0: the system's, which grows to megabytes), for throttled uploads.
    // address: the loopback address to listen on ("127.0.0.2" stands for a second host).
    explicit TestHttpServer(Handler handler, int receiveBuffer = 0,
                            std::string address = "127.0.0.1");
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://<address>:<port>" followed by path.
    std::string Url(const std::string& path = "/") const;
    std::vector<ReceivedRequest> Requests() const;
    // Client connections accepted so far.
    int Connections() const { return m_accepted.load(); }
    void Stop();
    // Sleeps this long after every piece of request body read while more than
    // fastTail bytes of the body remain (throttles the start of uploads).
    void SetBodyReadPause(std::chrono::milliseconds pause, size_t fastTail)
    {
        m_bodyFastTail.store(fastTail);
        m_bodyPauseMs.store(pause.count());
    }

    // Request bodies are then handed to the sink piece by piece as they arrive and
    // not kept (ReceivedRequest::body stays empty): uploads of any size.
    using BodySink = std::function<void(std::string_view piece)>;
    void SetBodySink(BodySink sink)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bodySink = std::move(sink);
    }

private:
    friend class Exchange;
    void AcceptLoop();
    void Serve(int socket);
    bool ReadRequest(int socket, std::string& buffer, ReceivedRequest& request);
    bool WaitReadable(int socket);

    Handler m_handler;
    std::string m_address;
    BodySink m_bodySink;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<long long> m_bodyPauseMs{0};
    std::atomic<size_t> m_bodyFastTail{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::vector<ReceivedRequest> m_requests;
    std::vector<int> m_clients;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// A status line and headers with Content-Length, and the body.
std::string HttpResponse(int status, const std::string& body,
                         const std::vector<std::pair<std::string, std::string>>& headers = {});
} // namespace HttpTest
