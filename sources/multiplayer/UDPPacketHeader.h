#pragma once
#include "common/VeApi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// The datagram format of sessions, shared by the client and the server: the magic "ve01",
// a packed 30-byte header and a payload, at most 1,400 bytes in all.
enum PacketType : uint8_t
{
    KeepAlive = 100,        // 'd': join or keep-alive (header only, or the access code)
    DiscoveryRequest = 101, // 'e': broadcast by a client looking for servers
    ServerInfoReply = 102,  // 'f': name, access mark and processor hash of a server
    WorldStateDelta = 103,  // 'g': the world state for one client
    StateUpdate = 104,      // 'h': state messages, or one fragment of one message
};

#pragma pack(push, 1)
struct UDPPacketHeader
{
    uint32_t sequence = 0;
    uint32_t ack = 0;
    uint32_t ackBitfield = 0;
    uint8_t type = 0;
    uint8_t retries = 0;
    uint64_t time = 0;
    uint32_t clientSlots = 0;
    uint16_t groupID = 0;
    uint16_t groupSize = 1;
};
#pragma pack(pop)
static_assert(sizeof(UDPPacketHeader) == 30, "the header travels packed");

namespace Datagram
{
constexpr size_t k_headerBytes = 34; // magic and header
constexpr size_t k_maxBytes = 1400;
constexpr size_t k_maxPayload = k_maxBytes - k_headerBytes;
// Byte offset of groupSize inside a datagram.
constexpr size_t k_groupSizeOffset = 32;
// Received sequences remembered for acknowledgement, and unacknowledged datagrams kept.
constexpr size_t k_window = 33;
// The largest merged world-state message, and so the largest group of fragments.
constexpr size_t k_mergeBytes = 8u << 20;
constexpr size_t k_maxGroupSize = k_mergeBytes / (k_maxBytes - 42);
// The largest stream frame either end accepts.
constexpr uint64_t k_maxFrameBytes = 64ull << 20;
// Stream frames start at this port plus the slot.
constexpr int k_streamBasePort = 27028;
// What the server's discovery answer carries instead of a set access code.
constexpr const char* k_codeRequired = "*";
} // namespace Datagram

// Writes the magic and the header (its time stamped now) at the start of buffer, which
// must hold at least 34 bytes, and returns 34: where the payload begins.
VE_API size_t ConstructPacketBody(std::vector<uint8_t>& buffer, UDPPacketHeader header);
// The header of a datagram: false when it is shorter than 34 bytes or its magic differs.
VE_API bool ReadPacketHeader(const uint8_t* data, size_t size, UDPPacketHeader& header);
// Bit i set for every received sequence equal to ack - 1 - i (i 0 to 31).
VE_API uint32_t AckBitfield(uint32_t ack, const std::deque<uint32_t>& received);
// "a.b.c.d", the most significant octet first.
VE_API std::string IPToString(uint32_t address);
// The UDP port of session servers (setting "multiplayerUDPPort", 80 unless set).
VE_API uint16_t ServerUDPPort();

// Little-endian values read from bytes received, each read checked against the end.
class VE_API ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size, size_t position = 0)
        : m_data(data), m_size(size), m_position(position)
    {
    }
    template <typename T> bool Get(T& value)
    {
        if (Remaining() < sizeof(T))
            return false;
        __builtin_memcpy(&value, m_data + m_position, sizeof(T));
        m_position += sizeof(T);
        return true;
    }
    // A string of an i32 length and its bytes, refused beyond maxLength.
    bool GetString(std::string& value, size_t maxLength);
    // Skips count bytes and returns where they start, or null when fewer remain.
    const uint8_t* Take(size_t count);
    size_t Remaining() const { return m_position <= m_size ? m_size - m_position : 0; }
    size_t Position() const { return m_position; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position;
};

// Appends little-endian values.
template <typename T> void AppendBytes(std::vector<uint8_t>& out, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    // Grown and copied into rather than inserted: GCC 12 warns of a null source in the
    // vector's out-of-line range insert, on a path that never runs.
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, p, sizeof(T));
}
inline void AppendString(std::vector<uint8_t>& out, const std::string& value)
{
    AppendBytes(out, int32_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}
