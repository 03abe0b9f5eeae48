#pragma once

class UserAuthenticator;

// Stand-in: remote commands.
class SSMHandler
{
public:
    explicit SSMHandler(UserAuthenticator* /*authenticator*/) {}
};
