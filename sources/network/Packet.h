#pragma once
#include "common/VeApi.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Network
{
// One datagram or one chunk of a stream, copied by value: copies share the bytes. The
// peer's address is an IPv4 address in host order with the first dotted octet in the most
// significant byte; the port is in host order too.
class VE_API Packet
{
public:
    // The largest datagram the peers build; the TCP manager reads its stream in chunks of
    // the same size.
    static constexpr size_t s_maxPacketSize = 1400;
    // A packet's length is 16 bits wide.
    static constexpr size_t s_maxLength = 65535;

    // No data, length 0.
    Packet() = default;
    // A copy of length bytes; address and port zero, no broadcast. More than 65,535
    // bytes do not fit a packet: the packet stays empty rather than cut.
    Packet(const void* bytes, size_t length);
    // A view of length bytes that owner keeps alive, without a copy: a large buffer cut
    // into many packets is not copied into each. The bytes must not change while the
    // packet (or a copy) lives. More than 65,535 bytes leave the packet empty, as above.
    Packet(std::shared_ptr<const void> owner, const uint8_t* bytes, size_t length);

    const uint8_t* GetData() const { return m_data.get(); }
    uint16_t GetLength() const { return m_length; }
    uint32_t GetAddress() const { return m_address; }
    uint16_t GetPort() const { return m_port; }
    void SetEndpoint(uint16_t port, uint32_t address)
    {
        m_port = port;
        m_address = address;
    }
    // The datagram is to be sent with broadcast permission.
    void SetBroadcast() { m_broadcast = true; }
    bool IsBroadcast() const { return m_broadcast; }

private:
    std::shared_ptr<uint8_t[]> m_data;
    uint32_t m_address = 0;
    uint16_t m_length = 0;
    uint16_t m_port = 0;
    bool m_broadcast = false;
};
} // namespace Network
