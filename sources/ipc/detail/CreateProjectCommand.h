#pragma once
#include "ipc/IPCCommand.h"

#include <string>

// Code 1: an image series converted into a new project of the volume library, with the
// reader's display defaults and an optional voxel size; the progress comes line by line.
class CreateProjectCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;

    // One plain folder name: not empty, no separator, not "." or "..".
    static bool IsPlainName(const std::string& name);
};
