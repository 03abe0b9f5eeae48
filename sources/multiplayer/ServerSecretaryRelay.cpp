#include "multiplayer/ServerSecretaryRelay.h"

#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "multiplayer/detail/RoomDirectory.h"
#include "network/Socket.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "statesync/StateProcessorRegister.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <unordered_set>

namespace
{
constexpr const char* kAccessCodeAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kAccessCodeLength = 6;

// A string member of at most kMaxTextBytes, else empty.
std::string TextMember(const Json::Value& object, const char* name)
{
    const Json::Value& member = object[name];
    if (!member.isString())
        return {};
    std::string text = member.asString();
    return text.size() <= RoomDirectory::kMaxTextBytes ? text : std::string();
}

// A non-negative integer member that fits 32 bits, else 0.
int32_t CountMember(const Json::Value& object, const char* name)
{
    const Json::Value& member = object[name];
    if (!member.isIntegral() || !member.isInt())
        return 0;
    const int value = member.asInt();
    return value >= 0 ? value : 0;
}

// Any integer member that fits 32 bits, else 0.
int32_t IntegerMember(const Json::Value& object, const char* name)
{
    const Json::Value& member = object[name];
    return member.isIntegral() && member.isInt() ? member.asInt() : 0;
}

// Four decimal octets of at most 255, else 0.
uint32_t AddressMember(const Json::Value& object, const char* name)
{
    std::string text = TextMember(object, name);
    int octets = 0;
    size_t digits = 0;
    int value = 0;
    for (const char c : text)
    {
        if (c >= '0' && c <= '9')
        {
            value = value * 10 + (c - '0');
            if (++digits > 3 || value > 255)
                return 0;
        }
        else if (c == '.' && digits > 0 && octets < 3)
        {
            ++octets;
            digits = 0;
            value = 0;
        }
        else
            return 0;
    }
    if (octets != 3 || digits == 0)
        return 0;
    return str2ip(text);
}

ServerInfo ServerFromJson(const Json::Value& object)
{
    ServerInfo info;
    info.name = TextMember(object, "instance_id");
    info.address = AddressMember(object, "public_ip");
    info.region = TextMember(object, "region");
    info.userCount = CountMember(object, "usercount");
    info.procHash = TextMember(object, "proc_hash");
    return info;
}

// The answer's JSON value: null without an answer, for a body not declared as JSON and
// for one that is not whole, well-formed JSON (a cut answer lists nothing).
Json::Value AnswerJson(const WebUtils::UrlResponsePtr& answer)
{
    if (!answer)
        return Json::Value();
    try
    {
        if (answer->GetJson().isNull())
            return Json::Value();
        const char* data = nullptr;
        size_t size = 0;
        answer->GetBody(data, size);
        if (data == nullptr)
            return Json::Value();
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        builder["stackLimit"] = 64;
        Json::Value value;
        std::string errors;
        if (!JsonText::Parse(builder, std::string_view(data, size), value, errors))
            return Json::Value();
        return value;
    }
    catch (const std::exception&)
    {
        return Json::Value();
    }
}

WebUtils::UrlRequest MakeRequest(int method, const std::string& url)
{
    WebUtils::UrlRequest request;
    request.SetMethod(method);
    request.SetUrl(url);
    return request;
}

// A POST with an empty body (or a GET) to the endpoint: its answer of status 200 or null.
WebUtils::UrlResponsePtr Ask(int method, const std::string& endpoint,
                             std::initializer_list<std::string> segments = {})
{
    const std::optional<std::string> url = RoomDirectory::EndpointUrl(endpoint, segments);
    if (!url)
        return nullptr;
    return RoomDirectory::Call(MakeRequest(method, *url));
}

bool RefusedCode(const std::string& code)
{
    if (ServerSecretaryRelay::IsValidAccessCode(code))
        return false;
    VE_LOG_WARNING("The access code is refused: a room's code is six characters of 0-9 and a-z");
    return true;
}
} // namespace

ServerSecretaryRelay::ServerSecretaryRelay(const std::string& schedulingKey)
    : m_schedulingKey(schedulingKey)
{
}

bool ServerSecretaryRelay::IsValidAccessCode(const std::string& code)
{
    if (code.size() != kAccessCodeLength)
        return false;
    for (const char c : code)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

std::vector<ServerInfo> ServerSecretaryRelay::GetServerInfos()
{
    std::vector<ServerInfo> servers;
    const std::optional<std::string> url = RoomDirectory::EndpointUrl("prepareAndSendRooms");
    if (!url)
        return servers;
    Json::Value body(Json::objectValue);
    body["Processor hash"] = StateProcessorRegister::GetProcessorHash();
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    WebUtils::UrlRequest request = MakeRequest(WebUtils::UrlRequest::POST, *url);
    request.SetData(Json::writeString(writer, body) + "\n");
    const Json::Value answer = AnswerJson(RoomDirectory::Call(request));
    if (!answer.isArray())
        return servers;
    for (const Json::Value& element : answer)
    {
        if (!element.isObject())
            continue;
        servers.push_back(ServerFromJson(element));
    }
    return servers;
}

ServerInfo ServerSecretaryRelay::FindPrivateRoom(const std::string& accessCode)
{
    ServerInfo info;
    info.name = "DNE";
    if (RefusedCode(accessCode))
        return info;
    const WebUtils::UrlResponsePtr answer =
        Ask(WebUtils::UrlRequest::POST, "findPrivateInstance", {accessCode});
    if (!answer)
        return info;
    const Json::Value object = AnswerJson(answer);
    if (!object.isObject())
        return ServerInfo();
    return ServerFromJson(object);
}

std::string ServerSecretaryRelay::GenerateAccessCode() const
{
    std::random_device source;
    std::uniform_int_distribution<int> pick(0, 35);
    std::string code;
    for (size_t i = 0; i < kAccessCodeLength; ++i)
        code.push_back(kAccessCodeAlphabet[pick(source)]);
    return code;
}

std::string ServerSecretaryRelay::GetAccessCode() const
{
    std::unordered_set<std::string> inUse;
    const Json::Value answer = AnswerJson(Ask(WebUtils::UrlRequest::GET, "getAccessCodes"));
    if (answer.isArray())
    {
        for (const Json::Value& code : answer)
        {
            if (code.isString())
                inUse.insert(code.asString());
        }
    }
    std::string code = GenerateAccessCode();
    while (inUse.count(code) != 0)
        code = GenerateAccessCode();
    return code;
}

std::vector<PrivateRoomInfo> ServerSecretaryRelay::GetPrivateRooms() const
{
    std::vector<PrivateRoomInfo> rooms;
    if (m_schedulingKey.empty())
    {
        VE_LOG_WARNING("The scheduled rooms are not listed: the relay has no scheduling key");
        return rooms;
    }
    const Json::Value answer =
        AnswerJson(Ask(WebUtils::UrlRequest::POST, "getScheduledRoomsForKey", {m_schedulingKey}));
    if (!answer.isArray())
        return rooms;
    for (const Json::Value& element : answer)
    {
        if (!element.isObject())
            continue;
        PrivateRoomInfo room;
        room.year = IntegerMember(element, "year");
        room.month = IntegerMember(element, "month");
        room.day = IntegerMember(element, "day");
        room.hour = IntegerMember(element, "hour");
        room.minute = IntegerMember(element, "minute");
        room.accessCode = TextMember(element, "accessCode");
        rooms.push_back(room);
    }
    return rooms;
}

bool ServerSecretaryRelay::SchedulePrivateInstance(const PrivateRoomInfo& room) const
{
    if (RefusedCode(room.accessCode))
        return false;
    if (m_schedulingKey.empty())
    {
        VE_LOG_WARNING("The room is not scheduled: the relay has no scheduling key");
        return false;
    }
    const double hours = std::ceil(room.duration);
    if (!std::isfinite(hours) || hours < std::numeric_limits<int16_t>::min() ||
        hours > std::numeric_limits<int16_t>::max())
    {
        VE_LOG_WARNING("The room is not scheduled: its duration is out of range");
        return false;
    }
    const int16_t duration = static_cast<int16_t>(hours);
    return Ask(WebUtils::UrlRequest::POST, "schedulePrivateInstance",
               {std::to_string(room.year), std::to_string(room.month), std::to_string(room.day),
                std::to_string(room.hour), std::to_string(room.minute), room.accessCode,
                m_schedulingKey, std::to_string(duration),
                StateProcessorRegister::GetProcessorHash()}) != nullptr;
}

bool ServerSecretaryRelay::DeleteScheduledRoom(const std::string& accessCode)
{
    if (RefusedCode(accessCode))
        return false;
    return Ask(WebUtils::UrlRequest::POST, "cancelScheduledRoom", {accessCode}) != nullptr;
}

bool ServerSecretaryRelay::checkValidRoomHash(const std::string& hash)
{
    const WebUtils::UrlResponsePtr answer =
        Ask(WebUtils::UrlRequest::GET, "checkValidRoomHash", {hash});
    if (!answer)
        return false;
    const char* data = nullptr;
    size_t size = 0;
    answer->GetBody(data, size);
    return data != nullptr && std::string_view(data, size) == "True";
}

void ServerSecretaryRelay::DeleteTokenPath()
{
    // Only a file of that name in the folder itself goes: a link is removed, not followed,
    // and a folder of that name stays.
    const std::filesystem::path path =
        Qe::FileSystem::GetAbsolutePath("token.json", Qe::Location::ProgramData);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (error || !(std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)))
        return;
    std::filesystem::remove(path, error);
}
