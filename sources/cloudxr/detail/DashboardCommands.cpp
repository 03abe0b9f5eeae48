#include "cloudxr/detail/DashboardCommands.h"

#include "ipc/IPCCommand.h"
#include "jsontext/JsonText.h"

#include <json/reader.h>
#include <json/value.h>

#include <exception>
#include <memory>

namespace Dashboard
{
bool CommandCode(std::string_view name, uint32_t& code)
{
    static constexpr struct
    {
        std::string_view name;
        IPCCommandType type;
    } kCommands[] = {
        {"-l", IPCCommandType::OpenProject},      {"-p", IPCCommandType::PlayPresentation},
        {"-m", IPCCommandType::JoinByAccessCode}, {"-t", IPCCommandType::ShootConfetti},
        {"-w", IPCCommandType::DisplayMessage},
    };
    for (const auto& command : kCommands)
    {
        if (command.name == name)
        {
            code = static_cast<uint32_t>(command.type);
            return true;
        }
    }
    return false;
}

Ve::Result<std::vector<Command>> ParseCommands(std::string_view body)
{
    std::vector<Command> commands;
    if (body.empty())
        return commands;
    if (body.size() > kMaxBodyBytes)
        return Ve::Status::Error("The dashboard's commands are longer than the limit");

    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // An array of strings nests one level; deeper text is no command list.
    builder["stackLimit"] = 4;
    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(builder, body, root, errors))
        return Ve::Status::Error("The dashboard's commands are not JSON: " + errors);
    if (!root.isArray())
        return Ve::Status::Error("The dashboard's commands are not a list");
    if (root.size() > kMaxCommands)
        return Ve::Status::Error("The dashboard sent more commands than the limit");
    for (const Json::Value& item : root)
    {
        if (!item.isString())
            return Ve::Status::Error("The dashboard's commands hold an item that is no text");
        const std::string text = item.asString();
        const size_t blank = text.find(' ');
        Command command;
        command.name = text.substr(0, blank);
        command.argument = blank == std::string::npos ? text : text.substr(blank + 1);
        if (command.argument.size() > kMaxArgumentBytes)
            return Ve::Status::Error("A dashboard command's argument is longer than the limit");
        if (CommandCode(command.name, command.code))
            commands.push_back(std::move(command));
    }
    return commands;
}
} // namespace Dashboard
