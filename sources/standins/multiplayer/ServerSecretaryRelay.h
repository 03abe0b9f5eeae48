#pragma once

// Stand-in: the room directory relay.
class ServerSecretaryRelay
{
public:
    ServerSecretaryRelay() = default;
};
