#include "multiplayer/UDPPacketHeader.h"

#include "configsettings/ConfigManager.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
constexpr char k_magic[4] = {'v', 'e', '0', '1'};
}

size_t ConstructPacketBody(std::vector<uint8_t>& buffer, UDPPacketHeader header)
{
    if (buffer.size() < Datagram::k_headerBytes)
        buffer.resize(Datagram::k_maxBytes);
    header.time = uint64_t(std::time(nullptr));
    std::memcpy(buffer.data(), k_magic, sizeof k_magic);
    std::memcpy(buffer.data() + sizeof k_magic, &header, sizeof header);
    return Datagram::k_headerBytes;
}

bool ReadPacketHeader(const uint8_t* data, size_t size, UDPPacketHeader& header)
{
    if (!data || size < Datagram::k_headerBytes || std::memcmp(data, k_magic, sizeof k_magic) != 0)
        return false;
    std::memcpy(&header, data + sizeof k_magic, sizeof header);
    return true;
}

uint32_t AckBitfield(uint32_t ack, const std::deque<uint32_t>& received)
{
    uint32_t bits = 0;
    for (uint32_t v : received)
    {
        const uint32_t d = ack - v - 1u;
        if (d <= 31u)
            bits |= 1u << d;
    }
    return bits;
}

std::string IPToString(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(address >> 24 & 0xFF),
                  int(address >> 16 & 0xFF), int(address >> 8 & 0xFF), int(address & 0xFF));
    return text;
}

uint16_t ServerUDPPort()
{
    const int32_t port = ConfigManager::GetIntVariable("multiplayerUDPPort");
    return port > 0 && port <= 65535 ? uint16_t(port) : uint16_t(80);
}

bool ByteReader::GetString(std::string& value, size_t maxLength)
{
    int32_t length = 0;
    if (!Get(length) || length < 0 || size_t(length) > maxLength || size_t(length) > Remaining())
        return false;
    value.assign(reinterpret_cast<const char*>(m_data + m_position), size_t(length));
    m_position += size_t(length);
    return true;
}

const uint8_t* ByteReader::Take(size_t count)
{
    if (Remaining() < count)
        return nullptr;
    const uint8_t* start = m_data + m_position;
    m_position += count;
    return start;
}
