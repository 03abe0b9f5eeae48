#pragma once

class UserAuthenticator;

// Stand-in: cloud storage.
class S3Handler
{
public:
    explicit S3Handler(UserAuthenticator* /*authenticator*/) {}
    void Update() {}
};
