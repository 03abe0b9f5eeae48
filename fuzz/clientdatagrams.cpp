// Datagrams from any source reaching a connected session client: the input is a
// sequence of parts, each a source byte (even: the server's address and port, odd:
// another host), a 2-byte length and that many bytes of datagram; every fourth part is
// followed by a frame of the client (re-applying its pending changes). Nothing a peer
// sends may crash the client, grow it without bound or reach past a buffer.
#include "multiplayer/MultiplayerClient.h"
#include "network/Packet.h"
#include "support/DatagramParts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    ServerInfo server;
    server.address = 0x7F000001u;
    client.Connect(server, "");
    int parts = 0;
    for (const Fuzz::DatagramPart& part : Fuzz::CutDatagrams(data, size))
    {
        Network::Packet packet(part.bytes, part.length);
        packet.SetEndpoint(part.source & 1 ? 4000 : 80,
                           part.source & 1 ? 0x7F000002u : 0x7F000001u);
        client.ProcessDatagram(packet);
        if (++parts % 4 == 0)
            client.Update(0.02f);
    }
    client.UpdateShaderVariant(2);
    client.Update(0.02f);
    return 0;
}
