#pragma once
#include "ipc/IPCCommand.h"

#include <cstdint>
#include <string>

// Code 7: confetti bursts around the user, 1 to 50.
class ShootConfettiCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};

// Code 8: a text on the HUD for 15 seconds.
class DisplayMessageCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;

    // Every line feed preceded by a carriage return.
    static std::string WithCarriageReturns(const std::string& text);
};

// Code 13: stores the cell size, runs the cell finder on one channel, shows the mask preview.
class FindCellsCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};
