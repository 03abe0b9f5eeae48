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

Packet::Packet(std::shared_ptr<const void> owner, const uint8_t* bytes, size_t length)
{
    if (length > s_maxLength || !owner || (!bytes && length > 0))
        return;
    // The packet shares the owner's count; its bytes are never written through it.
    m_data = std::shared_ptr<uint8_t[]>(std::move(owner), const_cast<uint8_t*>(bytes));
    m_length = static_cast<uint16_t>(length);
}
} // namespace Network
