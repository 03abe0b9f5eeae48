#pragma once

class RoomManager;
class UserAuthenticator;

// Stand-in: the data-sharing upload relay.
class TesseryRelay
{
public:
    TesseryRelay() = default;
    void SetRoomManager(RoomManager* /*room*/, UserAuthenticator* /*authenticator*/) {}
};
