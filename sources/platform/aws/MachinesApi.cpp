#include "platform/aws/MachinesApi.h"

#include "jsontext/JsonText.h"
#include "platform/aws/CloudEndpoints.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <pugixml.hpp>

#include <memory>
#include <set>

namespace CloudApi
{
namespace
{
const char* const kMachinesVersion = "2016-11-15";
// An account has at most a few thousand machines: more pages than this is a loop.
constexpr int kMaxPages = 200;
// A page lists up to 1,000 machines in a few hundred kilobytes.
constexpr uint64_t kMaxAnswerBytes = 16u << 20;

Outcome PostQuery(const Credentials& credentials,
                  std::vector<std::pair<std::string, std::string>> parameters, std::string* body)
{
    if (credentials.Empty())
        return Outcome::Failure("No cloud credentials: the user is not signed in");
    const Ve::Result<Endpoint> endpoint = GetEndpoint("ec2");
    if (!endpoint)
        return Outcome::Failure(endpoint.Reason());
    parameters.emplace_back("Version", kMachinesVersion);
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::POST);
    request.SetUrl(endpoint->baseUrl + "/");
    request.AddHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    request.SetData(CanonicalQuery(std::move(parameters)));
    request.SetMaxBodySize(kMaxAnswerBytes);
    SignRequest(request, endpoint->region, "ec2", credentials);
    return Send(request, body);
}

Outcome ChangeInstance(const Credentials& credentials, const char* action,
                       const std::string& instanceId)
{
    return PostQuery(credentials, {{"Action", action}, {"InstanceId.1", instanceId}}, nullptr);
}
} // namespace

bool ReadInstancesPage(std::string_view xml, std::vector<MachineInstance>& instances,
                       std::string& nextToken, std::string& reason)
{
    nextToken.clear();
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default))
    {
        reason = "The machines' answer is no XML";
        return false;
    }
    const pugi::xml_node response = document.child("DescribeInstancesResponse");
    if (!response)
    {
        reason = "The machines' answer is no DescribeInstancesResponse";
        return false;
    }
    for (const pugi::xml_node reservation : response.child("reservationSet").children("item"))
    {
        for (const pugi::xml_node instance : reservation.child("instancesSet").children("item"))
        {
            MachineInstance found;
            found.instanceId = instance.child("instanceId").text().as_string();
            found.state = instance.child("instanceState").child("name").text().as_string();
            if (found.instanceId.empty())
            {
                reason = "A machine of the answer has no id";
                return false;
            }
            instances.push_back(std::move(found));
        }
    }
    nextToken = response.child("nextToken").text().as_string();
    return true;
}

Outcome DescribeInstances(const Credentials& credentials, const std::string& userId,
                          std::vector<MachineInstance>& instances)
{
    instances.clear();
    std::vector<MachineInstance> found;
    std::set<std::string> tokensSeen;
    std::string token;
    for (int page = 0; page < kMaxPages; ++page)
    {
        std::vector<std::pair<std::string, std::string>> parameters = {
            {"Action", "DescribeInstances"},
            {"Filter.1.Name", "tag:UserID"},
            {"Filter.1.Value.1", userId}};
        if (!token.empty())
            parameters.emplace_back("NextToken", token);
        std::string body;
        Outcome outcome = PostQuery(credentials, std::move(parameters), &body);
        if (!outcome.ok)
            return outcome;
        std::string reason;
        if (!ReadInstancesPage(body, found, token, reason))
            return Outcome::Failure(reason);
        if (token.empty())
        {
            instances = std::move(found);
            return outcome;
        }
        if (!tokensSeen.insert(token).second)
            return Outcome::Failure("The machines' answer repeats its continuation token");
    }
    return Outcome::Failure("The machines' answer has more pages than an account can hold");
}

Outcome StartInstance(const Credentials& credentials, const std::string& instanceId)
{
    return ChangeInstance(credentials, "StartInstances", instanceId);
}

Outcome StopInstance(const Credentials& credentials, const std::string& instanceId)
{
    return ChangeInstance(credentials, "StopInstances", instanceId);
}

bool ReadSendCommandAnswer(std::string_view json, std::string& commandId, std::string& reason)
{
    Json::Value answer;
    std::string errors;
    if (!JsonText::Parse(json, answer, errors) || !answer.isObject() ||
        !answer["Command"].isObject() || !answer["Command"]["CommandId"].isString())
    {
        reason = "The remote-commands answer names no command";
        return false;
    }
    commandId = answer["Command"]["CommandId"].asString();
    return true;
}

Outcome SendPowerShellCommand(const Credentials& credentials, const std::string& instanceId,
                              const std::string& command, const std::string& workingDirectory)
{
    if (credentials.Empty())
        return Outcome::Failure("No cloud credentials: the user is not signed in");
    const Ve::Result<Endpoint> endpoint = GetEndpoint("ssm");
    if (!endpoint)
        return Outcome::Failure(endpoint.Reason());
    Json::Value body(Json::objectValue);
    body["DocumentName"] = "AWS-RunPowerShellScript";
    body["InstanceIds"].append(instanceId);
    body["Parameters"]["commands"].append(command);
    if (!workingDirectory.empty())
        body["Parameters"]["workingDirectory"].append(workingDirectory);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::POST);
    request.SetUrl(endpoint->baseUrl + "/");
    request.AddHeader("Content-Type", "application/x-amz-json-1.1");
    request.AddHeader("X-Amz-Target", "AmazonSSM.SendCommand");
    request.SetData(Json::writeString(writer, body));
    request.SetMaxBodySize(kMaxAnswerBytes);
    SignRequest(request, endpoint->region, "ssm", credentials);
    std::string answer;
    Outcome outcome = Send(request, &answer);
    if (!outcome.ok)
        return outcome;
    std::string commandId;
    std::string reason;
    if (!ReadSendCommandAnswer(answer, commandId, reason))
        return Outcome::Failure(reason);
    return outcome;
}
} // namespace CloudApi
