#pragma once
#include "ipc/IPCCommand.h"

// Code 5: stops the playing presentation and plays the named one (a single space: stop only).
class PlayPresentationCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};

// Code 12: a clean state, then the presentation played and recorded; answers at its end.
class RecordPresentationVideoCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};
