#pragma once
#include "ipc/IPCCommand.h"

// Code 6: joins the server of a private room by its access code (a single space: leave).
class JoinByAccessCodeCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};

// Code 9: logs a user in with a token; an optional third field is the administrator id.
class LogInWithTokenCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};

// Code 10: asks the host to close the application.
class ShutDownCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};
