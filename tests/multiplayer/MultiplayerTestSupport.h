#pragma once
// What the session tests share: datagrams built and read the way a peer written from the
// wire format does, independent of the client's and server's own builders.
#include "multiplayer/UDPPacketHeader.h"
#include "network/Packet.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace MultiplayerTest
{
using Bytes = std::vector<uint8_t>;

struct Header
{
    uint32_t sequence = 0;
    uint32_t ack = 0;
    uint32_t ackBitfield = 0;
    uint8_t type = 0;
    uint32_t clientSlots = 0;
    uint16_t groupID = 0;
    uint16_t groupSize = 1;
};

template <typename T> void Put(Bytes& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

inline void PutText(Bytes& bytes, const std::string& text)
{
    Put(bytes, int32_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

template <typename T> T At(const Bytes& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A state message: the code, then the body.
inline Bytes Message(int32_t code, const Bytes& body)
{
    Bytes bytes;
    Put(bytes, code);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Values back to back, little-endian.
template <typename... V> Bytes Values(const V&... values)
{
    Bytes bytes;
    (Put(bytes, values), ...);
    return bytes;
}

// "ve01", the 30 header bytes field by field, then the payload.
inline Bytes MakeDatagram(const Header& h, const Bytes& payload = {})
{
    Bytes bytes = {'v', 'e', '0', '1'};
    Put(bytes, h.sequence);
    Put(bytes, h.ack);
    Put(bytes, h.ackBitfield);
    Put(bytes, h.type);
    Put(bytes, uint8_t(0));
    Put(bytes, uint64_t(0));
    Put(bytes, h.clientSlots);
    Put(bytes, h.groupID);
    Put(bytes, h.groupSize);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

inline Header ReadHeader(const Bytes& bytes)
{
    Header h;
    h.sequence = At<uint32_t>(bytes, 4);
    h.ack = At<uint32_t>(bytes, 8);
    h.ackBitfield = At<uint32_t>(bytes, 12);
    h.type = bytes[16];
    h.clientSlots = At<uint32_t>(bytes, 26);
    h.groupID = At<uint16_t>(bytes, 30);
    h.groupSize = At<uint16_t>(bytes, 32);
    return h;
}

inline Network::Packet From(const Bytes& bytes, uint32_t address, uint16_t port)
{
    Network::Packet packet(bytes.data(), bytes.size());
    packet.SetEndpoint(port, address);
    return packet;
}

inline Bytes BytesOf(const Network::Packet& packet)
{
    return Bytes(packet.GetData(), packet.GetData() + packet.GetLength());
}

// A join: 'd' with the access code as its payload.
inline Bytes Join(const std::string& code, uint32_t sequence = 0)
{
    Header h;
    h.type = KeepAlive;
    h.sequence = sequence;
    Bytes payload;
    PutText(payload, code);
    return MakeDatagram(h, payload);
}

// The payload of a 'g' message merged from its datagrams in groupID order: fragment 0
// from offset 34, the others from offset 42.
inline Bytes MergeWorldState(const std::vector<Bytes>& fragments)
{
    Bytes merged;
    for (size_t i = 0; i < fragments.size(); ++i)
        merged.insert(merged.end(), fragments[i].begin() + (i == 0 ? 34 : 42), fragments[i].end());
    return merged;
}
} // namespace MultiplayerTest
