#include "network/Packet.h"

#include <cstring>

namespace Network
{
Packet::Packet(const void* bytes, size_t length)
{
    if (length > s_maxLength || (!bytes && length > 0))
        return;
    // One allocation for the bytes and their count of owners.
    m_data = std::make_shared_for_overwrite<uint8_t[]>(length > 0 ? length : 1);
    if (length > 0)
        std::memcpy(m_data.get(), bytes, length);
    m_length = static_cast<uint16_t>(length);
}
} // namespace Network
