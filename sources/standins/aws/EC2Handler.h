#pragma once

class UserAuthenticator;

// Stand-in: cloud machines.
class EC2Handler
{
public:
    explicit EC2Handler(UserAuthenticator* /*authenticator*/) {}
};
