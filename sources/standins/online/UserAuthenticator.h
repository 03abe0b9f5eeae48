#pragma once

// Stand-in: the user's log-in. Nobody is logged in.
class UserAuthenticator
{
public:
    UserAuthenticator() = default;
};
