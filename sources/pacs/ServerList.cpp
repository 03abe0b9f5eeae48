#include "configsettings/ConfigManager.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "pacs/detail/PacsDetail.h"

#include <json/json.h>

#include <charconv>
#include <memory>
#include <sstream>

namespace Pacs
{
namespace
{
// A member as the list keeps it: strings as they are, numbers as their decimal text
// (a port stored as 104 loads as "104"); anything else is not a server's field.
bool MemberText(const Json::Value& server, const char* name, std::string& out)
{
    const Json::Value& value = server[name];
    if (value.isNull())
        out.clear();
    else if (value.isString())
        out = value.asString();
    else if (value.isIntegral())
        out = value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
    else if (value.isNumeric() || value.isBool())
        out = value.asString();
    else
        return false;
    return true;
}
} // namespace

Settings ReadSettings()
{
    Settings settings;
    settings.ownAE = ConfigManager::GetStringVariable("aeTitle");
    const int timeout = ConfigManager::GetIntVariable("dicomTimeout");
    settings.timeoutSeconds = timeout > 0 ? timeout : 30;
    const int port = ConfigManager::GetIntVariable("dicomMovePort");
    settings.movePort = port >= 1 && port <= 65535 ? uint16_t(port) : uint16_t(1117);
    return settings;
}

Ve::Result<DicomServerList> ParseServerList(const std::string& text)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["stackLimit"] = 64;
    std::string errors;
    if (!text.empty() && !JsonText::Parse(builder, text, root, errors))
        return Ve::Result<DicomServerList>::Error("the archive list is not JSON: " + errors);
    DicomServerList servers;
    if (root.isNull())
        return servers;
    if (!root.isArray())
        return Ve::Result<DicomServerList>::Error("the archive list is not a JSON array");
    for (Json::ArrayIndex i = 0; i < root.size(); ++i)
    {
        const Json::Value& entry = root[i];
        DicomServerInfo server;
        if (!entry.isObject() || !MemberText(entry, "name", server.name) ||
            !MemberText(entry, "aeTitle", server.aeTitle) ||
            !MemberText(entry, "host", server.host) || !MemberText(entry, "port", server.port) ||
            !MemberText(entry, "caFile", server.caFile))
        {
            Print(LogLevel::Warning, "Archive %u of the stored list is not an archive; left out.",
                  unsigned(i));
            continue;
        }
        server.useTLS = entry["tls"].isBool() && entry["tls"].asBool();
        servers.push_back(std::move(server));
    }
    return servers;
}

std::string WriteServerList(const DicomServerList& servers)
{
    Json::Value root;
    for (const DicomServerInfo& server : servers)
    {
        Json::Value entry(Json::objectValue);
        entry["name"] = server.name;
        entry["aeTitle"] = server.aeTitle;
        entry["host"] = server.host;
        entry["port"] = server.port;
        // Only archives reached over TLS carry its members, so that other lists keep
        // their four.
        if (server.useTLS)
        {
            entry["tls"] = true;
            entry["caFile"] = server.caFile;
        }
        root.append(std::move(entry));
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(root);
#pragma GCC diagnostic pop
}

Ve::Result<uint16_t> CheckedPort(const std::string& text)
{
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || last != end || value < 1 || value > 65535)
        return Ve::Result<uint16_t>::Error("port \"" + text + "\" is not a number from 1 to 65535");
    return uint16_t(value);
}
} // namespace Pacs
