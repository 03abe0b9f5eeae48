#pragma once
// How the client and the server hand a large stream frame (a picture) to their stream:
// in chunks cut from the frame's head and its body as if they were joined, without
// joining them first, so that a picture of many megabytes is copied once, into its
// packets.
#include "network/Packet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace StreamFrame
{
// Hands the frame head + body to send as consecutive packets of at most chunkBytes each,
// from the start: the same packets as cutting the joined frame. With an owner keeping the
// body alive and unchanged, the chunks of the body share its bytes instead of copying them.
template <typename Send>
void ForEachChunk(const std::vector<uint8_t>& head, const uint8_t* body, size_t bodyBytes,
                  size_t chunkBytes, Send&& send,
                  const std::shared_ptr<const void>& bodyOwner = nullptr)
{
    const size_t total = head.size() + bodyBytes;
    std::vector<uint8_t> joined;
    for (size_t offset = 0; offset < total; offset += chunkBytes)
    {
        const size_t end = std::min(total, offset + chunkBytes);
        if (offset >= head.size())
        {
            send(bodyOwner ? Network::Packet(bodyOwner, body + (offset - head.size()), end - offset)
                           : Network::Packet(body + (offset - head.size()), end - offset));
            continue;
        }
        // A chunk holding head bytes (the first one) is joined from both parts.
        joined.assign(head.begin() + std::ptrdiff_t(offset),
                      head.begin() + std::ptrdiff_t(std::min(end, head.size())));
        if (end > head.size())
            joined.insert(joined.end(), body, body + (end - head.size()));
        send(Network::Packet(joined.data(), joined.size()));
    }
}
} // namespace StreamFrame
