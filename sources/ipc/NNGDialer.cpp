#include "ipc/NNGDialer.h"

#include "ipc/detail/IPCAddress.h"

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
nng_socket DialerSocket(uint32_t id)
{
    nng_socket s = NNG_SOCKET_INITIALIZER;
    s.id = id;
    return s;
}
} // namespace

NNGDialer::NNGDialer()
{
    nng_socket socket = NNG_SOCKET_INITIALIZER;
    if (nng_pair0_open(&socket) != 0)
    {
        std::printf("ERROR: Failed to open NNG socket with pair protocol\n");
        return;
    }
    m_socket = socket.id;
}

NNGDialer::~NNGDialer()
{
    if (m_socket != 0 && nng_close(DialerSocket(m_socket)) != 0)
    {
        std::printf("ERROR: Failed to close dialing NNG socket.\n");
    }
}

bool NNGDialer::Connect()
{
    Ve::Result<std::string> url = IPCAddress::Url();
    if (m_socket == 0 || !url || nng_dial(DialerSocket(m_socket), url->c_str(), nullptr, 0) != 0)
    {
        std::printf("Attempting to connect to Veltrin, please wait...\n");
        std::fflush(stdout);
        return false;
    }
    if (nng_socket_set_ms(DialerSocket(m_socket), NNG_OPT_RECVTIMEO, 100) != 0)
    {
        std::printf("ERROR: Failed to set timeout for dialing NNG socket\n");
        std::fflush(stdout);
        return false;
    }
    m_valid = true;
    return true;
}

int NNGDialer::SendMessageNNG(int code, const std::string& text)
{
    std::vector<char> message(4 + text.size());
    const auto c = static_cast<uint32_t>(code);
    message[0] = static_cast<char>(c & 0xff);
    message[1] = static_cast<char>((c >> 8) & 0xff);
    message[2] = static_cast<char>((c >> 16) & 0xff);
    message[3] = static_cast<char>((c >> 24) & 0xff);
    std::copy(text.begin(), text.end(), message.begin() + 4);
    return SendAndDrain(message.data(), message.size());
}

int NNGDialer::SendMessageNNG(const char* data, size_t size)
{
    return SendAndDrain(data, size);
}

int NNGDialer::SendAndDrain(const void* data, size_t size)
{
    if (!m_valid)
    {
        std::printf("ERROR: Cannot send message from invalid dialer.\n");
        std::fflush(stdout);
        return -1;
    }
    if (nng_send(DialerSocket(m_socket), const_cast<void*>(data), size, 0) != 0)
    {
        std::printf("ERROR: Failed to send message via NNG.\n");
        std::fflush(stdout);
        return -1;
    }
    while (true)
    {
        char* buffer = nullptr;
        size_t length = 0;
        const int rv = nng_recv(DialerSocket(m_socket), &buffer, &length, NNG_FLAG_ALLOC);
        if (rv == NNG_ECLOSED)
        {
            return -1;
        }
        if (rv != 0)
        {
            continue;
        }
        const bool end = length >= 2 && buffer[0] == '\t' && buffer[1] == '\0';
        if (!end)
        {
            // A line without its zero is printed as far as it goes.
            std::printf("%.*s\n", static_cast<int>(strnlen(buffer, length)), buffer);
            std::fflush(stdout);
        }
        nng_free(buffer, length);
        if (end)
        {
            return 0;
        }
    }
}
