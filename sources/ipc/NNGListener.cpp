#include "ipc/NNGListener.h"

#include "ipc/DDEHandler.h"
#include "ipc/IPCCommand.h"
#include "ipc/detail/IPCAddress.h"
#include "ipc/detail/IPCArguments.h"
#include "logging/Print.h"

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
constexpr char kEndMarker[2] = {'\t', '\0'};

nng_socket Socket(uint32_t id)
{
    nng_socket s = NNG_SOCKET_INITIALIZER;
    s.id = id;
    return s;
}

// Only this user's own processes may speak to the engine.
bool IsSameUser(nng_pipe pipe)
{
    uint64_t uid = 0;
    return nng_pipe_get_uint64(pipe, NNG_OPT_IPC_PEER_UID, &uid) == 0 &&
           uid == static_cast<uint64_t>(geteuid());
}

// Whether an engine answers at the address already (nng's own attempt to listen there
// would take the path away from it): a pair socket of its own dials it once and closes.
bool IsHeldByAnother(const std::string& url)
{
    nng_socket probe = NNG_SOCKET_INITIALIZER;
    if (nng_pair0_open(&probe) != 0)
    {
        return false;
    }
    const bool answered = nng_dial(probe, url.c_str(), nullptr, 0) == 0;
    nng_close(probe);
    return answered;
}

void RefuseOtherUsers(nng_pipe pipe, nng_pipe_ev /*event*/, void* /*arg*/)
{
    if (!IsSameUser(pipe))
    {
        Print(LogLevel::Warning, "Refused a command channel peer of another user.");
        nng_pipe_close(pipe);
    }
}
} // namespace

NNGListener::NNGListener(IPCServices* core) : m_core(core)
{
    nng_socket socket = NNG_SOCKET_INITIALIZER;
    if (nng_pair0_open(&socket) != 0)
    {
        Print(LogLevel::Error, "Failed to open listener NNG socket with pair protocol.");
        VE_PRINT_LOCATION();
        return;
    }
    m_socket = socket.id;

    Ve::Result<std::string> url = IPCAddress::Url();
    nng_listener listener = NNG_LISTENER_INITIALIZER;
    int rv = url ? 0 : NNG_EINVAL;
    if (rv == 0 && IsHeldByAnother(*url))
        rv = NNG_EADDRINUSE;
    if (rv == 0)
        rv = nng_pipe_notify(socket, NNG_PIPE_EV_ADD_PRE, RefuseOtherUsers, nullptr);
    if (rv == 0)
        rv = nng_listener_create(&listener, socket, url->c_str());
    if (rv == 0)
        rv = nng_listener_set_int(listener, NNG_OPT_IPC_PERMISSIONS, 0600);
    if (rv == 0)
        rv = nng_listener_start(listener, 0);
    if (rv == NNG_EADDRINUSE)
    {
        // A second engine of the same user: the first one keeps the channel.
        Print(LogLevel::Warning, "The command channel is held by another engine of this user; "
                                 "this one takes no commands.");
        return;
    }
    if (rv != 0)
    {
        Print(LogLevel::Error, "Failed to begin listening on NNG socket.%s%s", url ? "" : " ",
              url ? "" : url.Reason().c_str());
        VE_PRINT_LOCATION();
        return;
    }
    // Above the largest request, so that a longer one still arrives and is answered.
    if (nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, 100) != 0 ||
        nng_socket_set_size(socket, NNG_OPT_RECVMAXSZ, kMaxRequestBytes * 4) != 0)
    {
        Print(LogLevel::Error, "Failed to set timeout for listening NNG socket.");
        VE_PRINT_LOCATION();
        return;
    }
    m_thread = std::thread([this] { ListenLoop(); });
}

NNGListener::~NNGListener()
{
    m_stop.store(true);
    if (m_thread.joinable())
    {
        m_thread.join();
    }
    if (m_socket != 0)
    {
        nng_close(Socket(m_socket));
    }
}

void NNGListener::Send(const char* bytes, size_t size)
{
    if (nng_send(Socket(m_socket), const_cast<char*>(bytes), size, 0) != 0)
    {
        std::printf("ERROR: Failed to send message via NNG.\n");
    }
}

void NNGListener::ListenLoop()
{
    while (!m_stop.load())
    {
        nng_msg* message = nullptr;
        if (nng_recvmsg(Socket(m_socket), &message, 0) != 0)
        {
            continue;
        }
        // The pipe's peer is checked again: a message is never run for another user.
        const bool sameUser = IsSameUser(nng_msg_get_pipe(message));
        const size_t size = nng_msg_len(message);
        std::vector<char> bytes;
        if (sameUser && size <= kMaxRequestBytes)
        {
            const char* body = static_cast<const char*>(nng_msg_body(message));
            bytes.assign(body, body + size);
        }
        nng_msg_free(message);
        if (!sameUser)
        {
            Print(LogLevel::Warning, "Ignored a command channel request of another user.");
            continue;
        }
        if (size > kMaxRequestBytes)
        {
            Print(LogLevel::Warning, "Ignored a command channel request of %zu bytes.", size);
            Send(kEndMarker, sizeof(kEndMarker));
            continue;
        }
        IPCArguments::TerminateRequest(bytes);
        Serve(bytes.data(), bytes.size());
    }
}

void NNGListener::Serve(const char* bytes, size_t size)
{
    std::shared_ptr<IPCCommand> command;
    uint32_t code = 0;
    if (size >= 4)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes);
        code = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        if (code == kLaunchTextCode)
        {
            // The text without its terminating byte; the handler reads at most 255 bytes.
            const std::string text(bytes + 4, size > 4 ? size - 5 : 0);
            const bool recorded = DDEHandler::ReceiveLaunchText(text);
            const std::string line =
                recorded ? "Launch request recorded." : "Launch request ignored.";
            Send(line.c_str(), line.size() + 1);
            Send(kEndMarker, sizeof(kEndMarker));
            return;
        }
        command = CreateIPCCommand(code, m_core);
    }
    if (!command)
    {
        // No code, or one no command has: nothing runs, the script still gets its end.
        Print(LogLevel::Warning, "Ignored a command channel request without a known command.");
        Send(kEndMarker, sizeof(kEndMarker));
        return;
    }
    Print(LogLevel::Info, "Running command %u of the command channel.", code);
    command->SetStopFlag(&m_stop);
    command->Execute(size > 4 ? bytes + 4 : nullptr, size - 4);
    // Lines leave at least 10 ms apart; between them the command is looked at every
    // millisecond, so that a quick answer and the end marker do not wait for a full step.
    while (!command->IsFinished() && !m_stop.load())
    {
        if (!command->HasResponse())
        {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        const std::string line = command->PopResponse();
        Send(line.c_str(), line.size() + 1);
        if (command->IsFinished())
        {
            break;
        }
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + 10ms);
    }
    Send(kEndMarker, sizeof(kEndMarker));
}
