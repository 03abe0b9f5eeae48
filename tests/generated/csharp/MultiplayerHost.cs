// The session classes from the C# host, without a network: a client alone applies its
// updates to the world state and sends nothing, a stopped server keeps the access code
// the host sets and lists no clients, and a server record is a plain value.
using System;

static class MultiplayerHost
{
    public static void Check(Action<bool, string> check)
    {
        var world = new WorldState();
        world.Reset();
        using (var client = new MultiplayerClient(world))
        {
            client.UpdateShaderVariant(3);
            client.UpdateTimepointID(7u);
            var planes = new Vec4Vector();
            planes.Add(new vec4(1.0f, 0.0f, 0.0f, 2.0f));
            client.UpdateCutplanes(planes);
            check(client.GetState() == 0 && client.GetUserId() == -1 && planes.Count == 10,
                  "a client alone stays in state 0 and the cut-plane list becomes ten");
            client.SetIsNarrationPlaying(true);
            check(client.GetIsNarrationPlaying(), "the narration flag reaches the client");
            check(client.GetRecordedProjectList().Count == 0,
                  "nothing was recorded");
        }
        using (var server = new MultiplayerServer())
        {
            server.SetAccessCode("k7x2p9");
            check(!server.IsRunning() && server.GetAccessCode() == "k7x2p9" &&
                      server.GetClientInfo().Count == 0 && server.GetClientSlots() == 0,
                  "a stopped server keeps its code and lists no clients");
        }
        var info = new ServerInfo();
        info.name = "room";
        info.address = 0x7F000001u;
        var list = new ServerInfoList();
        list.Add(info);
        check(list[0].name == "room" && list[0].address == 0x7F000001u,
              "server records travel in a list");
        // Without a directory in the settings nothing is asked and nothing is found.
        var relay = new ServerSecretaryRelay("key");
        check(relay.GetSchedulingKey() == "key" && ServerSecretaryRelay.IsValidAccessCode("k7x2p9") &&
                  !ServerSecretaryRelay.IsValidAccessCode("../x"),
              "the relay keeps its key and knows a room's code");
        check(ServerSecretaryRelay.FindPrivateRoom("../x").name == "DNE",
              "a code outside the alphabet finds no room");
        var room = new PrivateRoomInfo();
        room.year = 2025;
        room.duration = 1.5;
        room.accessCode = "k7x2p9";
        var rooms = new PrivateRoomInfoList();
        rooms.Add(room);
        check(rooms[0].year == 2025 && rooms[0].accessCode == "k7x2p9",
              "scheduled rooms travel in a list");
    }
}
