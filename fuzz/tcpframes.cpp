// The server's stream as the session client reassembles it: the input is a sequence of
// chunks, each a 2-byte length (little-endian) and that many bytes, delivered in order as
// the stream would cut them. Frames may span chunks, share one or lie about their length;
// nothing may crash the client, grow it past the frame bound or reach past a buffer.
#include "multiplayer/MultiplayerClient.h"
#include "network/Packet.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    size_t at = 0;
    while (at + 2 <= size)
    {
        const size_t length =
            std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
        at += 2;
        client.ProcessTCPPacket(Network::Packet(data + at, length));
        at += length;
    }
    return 0;
}
