#pragma once
#include "common/VeApi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// IPv4 sockets with the behaviour the multiplayer transport relies on. Addresses are u32
// in host order with the first dotted octet in the most significant byte, ports u16 in
// host order; both become network order only in here. Failures are printed to standard
// output with the system's error number and reported through the return values; nothing
// throws.

// What both sockets share: the system descriptor (-1 when none) and whether it is bound
// to a local port.
class VE_API Socket
{
public:
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    virtual ~Socket();

    virtual void Close() = 0;
    // The local port the system reports, or 0 when the query fails.
    virtual uint16_t GetLocalPort() const;
    virtual bool IsBound() const { return m_bound; }

protected:
    Socket() = default;

    std::atomic<int> m_handle{-1};
    std::atomic<bool> m_bound{false};
};

// A datagram socket.
class VE_API UDPSocket : public Socket
{
public:
    // Port 0 leaves the socket unbound until its first send (the system binds it then).
    explicit UDPSocket(uint16_t port);
    // Releases the descriptor (Close only shuts it down, see there).
    ~UDPSocket() override;

    // Allows or withdraws broadcast; false when the system refused.
    bool SetBroadcast(bool allow);
    // One datagram into buffer, with the sender's address and port. Blocks until one
    // arrives, the socket is closed or about a fifth of a second has passed. Returns the
    // byte count, or -1: errorNumber then holds the reason (EAGAIN when nothing came,
    // EMSGSIZE for a datagram longer than size, which is dropped; the sender is filled
    // then, and the caller reports it, since any host can send such datagrams at will).
    int Receive(void* buffer, size_t size, uint32_t& address, uint16_t& port, int& errorNumber);
    // One datagram to address:port. Returns the byte count or -1. Afterwards the socket
    // counts as bound, failed or not (the system binds an unbound socket at its first
    // send).
    int Send(const void* bytes, size_t length, uint32_t address, uint16_t port);
    // Shuts the socket down, so that a receive blocked in the system returns and every
    // later receive and send fails. The descriptor itself is released by the destructor,
    // so that its number cannot be reused while another thread still uses it.
    void Close() override;
    bool IsClosed() const { return m_closed; }

private:
    std::atomic<bool> m_closed{false};
};

// A stream socket: listening with accepted clients, or connecting from a local port of a
// range.
class VE_API TCPSocket : public Socket
{
public:
    // Results of Connect beyond 0 (connected) and errno values.
    static constexpr int k_accessDenied = -1;

    // Binds the first port at once; the range [firstPort, lastPort] (lastPort 0: none) is
    // what Connect moves through when its local port is taken.
    TCPSocket(int firstPort, int lastPort);
    // Shuts down and closes everything, the own socket included.
    ~TCPSocket() override;

    // Replaces the own socket by a new one bound to port (0: none). False when the system
    // refused to create or bind it (the socket may then exist unbound).
    bool CreateAndBind(int port);
    // Listening, non-blocking. 0 on success.
    int Listen();
    // Accepts one waiting connection without blocking; the accepted socket is
    // non-blocking and joins the client sockets. 0 when one was accepted or none waited,
    // 1 on a failure.
    int Accept();
    // Connects the own socket to address:port without blocking the caller longer than
    // timeoutMs (and stops early when cancel becomes true). When the local port is taken,
    // moves to the next port of the range (after the last, the first), once through the
    // range. Returns 0 when connected, k_accessDenied when the system denied access, or
    // the error number of any other failure (refused, unreachable, ETIMEDOUT for no answer
    // in time, ECANCELED when cancelled). The connected socket is non-blocking.
    int Connect(uint32_t address, uint16_t port, int timeoutMs,
                const std::atomic<bool>* cancel = nullptr);
    // Reads what is there (at most size bytes) from an accepted socket, or from the own
    // socket when handle is -1, without blocking. Returns the byte count; 0 when the peer
    // closed; -1 when nothing is there (or the handle is no longer one of ours); -2 on a
    // failure, after which an accepted socket is closed and forgotten.
    int Receive(int handle, void* buffer, size_t size);
    // Sends without blocking on an accepted socket, or on the own one for -1: the bytes
    // taken, or -1 with errorNumber (EAGAIN when the socket is full).
    int Send(int handle, const void* bytes, size_t length, int& errorNumber);
    // Closes an accepted socket (a shutdown for sending first when asked) and forgets it.
    void CloseClient(int handle, bool shutdownFirst);
    // Shuts the own socket down for sending and ends the connection of the own socket
    // (a listening socket goes on listening); shuts down and closes every accepted socket.
    void Close() override;
    // Closes the own connection (after the peer closed it) so that Connect starts afresh.
    void CloseOwn();

    std::vector<int> GetClientSockets() const;
    // Waits until one of the sockets (the own one for -1) has bytes or up to timeoutMs.
    void WaitReadable(const std::vector<int>& handles, int timeoutMs) const;
    // Waits until a socket (the own one for -1) may take bytes or up to timeoutMs.
    void WaitWritable(int handle, int timeoutMs) const;
    int GetCurrentPort() const { return m_currentPort; }

private:
    int OwnOrClient(int handle) const; // under m_mutex
    bool Known(int handle) const;      // under m_mutex
    int CreateAndBindLocked(int port);

    mutable std::mutex m_mutex;
    std::atomic<int> m_currentPort{0};
    int m_firstPort;
    int m_lastPort;
    std::vector<int> m_clients;
};

// Dotted IPv4 text to an address: four times, the text before the first "." (all of it
// when there is none) converted with atoi's rules, its low 8 bits taken as the next octet
// from the most significant down, and it and the dot erased from the front. The argument
// is consumed (it ends as the text after the third dot): callers pass a copy.
VE_API uint32_t str2ip(std::string& text);
