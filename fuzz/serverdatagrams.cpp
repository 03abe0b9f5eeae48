// Datagrams from any source reaching a session server: the input is a sequence of parts,
// each a source byte (its low two bits choose one of four hosts), a 2-byte length and
// that many bytes of datagram; every fourth part is followed by a tick, which sends every
// admitted client its world state. Nothing a peer sends may crash the server, grow it
// without bound or reach past a buffer.
#include "multiplayer/MultiplayerServer.h"
#include "network/Packet.h"
#include "support/DatagramParts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MultiplayerServer server;
    int parts = 0;
    for (const Fuzz::DatagramPart& part : Fuzz::CutDatagrams(data, size))
    {
        Network::Packet packet(part.bytes, part.length);
        packet.SetEndpoint(uint16_t(40000 + (part.source & 3)), 0x0A000001u + (part.source & 3));
        server.ReceiveDatagram(packet);
        if (++parts % 4 == 0)
        {
            server.Tick(0.02);
            server.TakeSentDatagrams();
        }
    }
    server.Tick(0.02);
    return 0;
}
