#pragma once
#include "ipc/IPCCommand.h"

// Code 0: opens a library project (and attaches a second) through a card, waits for it.
class OpenProjectCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};

// Code 2: the bound project's render settings from a settings file.
class ImportShaderSettingsCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};

// Code 3: the bound project's render settings into a new file or over a settings file.
class ExportShaderSettingsCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};

// Code 4: the host's project and presentation lists and the main menu's lists.
class RefreshListsCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};

// Code 11: closes the projects, menus back to their default state.
class CloseProjectsCommand final : public IPCCommand
{
public:
    using IPCCommand::IPCCommand;
    void Execute(const char* data, size_t length) override;
};
