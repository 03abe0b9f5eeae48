#include "usagereporter/detail/UsageReporterDetail.h"

#include "jsontext/JsonText.h"
#include "qeframework/qefilesystem/zip/Scramble.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace UsageLog
{
Ve::Result<Json::Value> ParseFile(std::string bytes, const std::string& key, std::string& plain)
{
    Qe::Scramble(bytes.data(), bytes.size(), key.c_str());
    plain = std::move(bytes);
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Deep nesting is refused before the parser's own stack runs out.
    builder["stackLimit"] = 64;
    Json::Value document;
    std::string errors;
    if (!JsonText::Parse(builder, plain, document, errors))
        return Ve::Result<Json::Value>::Error("it is not JSON: " + errors);
    if (!document.isObject())
        return Ve::Result<Json::Value>::Error("it is not a JSON object");
    if (document.isMember("sessions"))
    {
        const Json::Value& sessions = document["sessions"];
        if (!sessions.isArray())
            return Ve::Result<Json::Value>::Error("its \"sessions\" is not a list");
        for (const Json::Value& run : sessions)
        {
            if (!run.isObject())
                return Ve::Result<Json::Value>::Error("a run in its \"sessions\" is not an object");
        }
    }
    return document;
}

std::string DocumentText(const Json::Value& log, const UsageReporter::Session& session)
{
    Json::Value document = log;
    Json::Value run(Json::objectValue);
    run["build"] = session.buildNumber;
    run["timestamp"] = session.startTimeStamp;
    run["runtime"] = session.runTime;
    run["logtimes"] = Json::Value(Json::objectValue);
    for (const auto& [name, seconds] : session.logTimes)
        run["logtimes"][name] = seconds;
    run["events"] = Json::Value(Json::objectValue);
    for (const auto& [name, count] : session.events)
        run["events"][name] = count;
    if (!document["sessions"].isArray())
        document["sessions"] = Json::Value(Json::arrayValue);
    document["sessions"].append(run);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "   ";
    return Json::writeString(writer, document);
}

std::string MakeFile(const Json::Value& log, const UsageReporter::Session& session,
                     const std::string& key)
{
    std::string text = DocumentText(log, session);
    Qe::Scramble(text.data(), text.size(), key.c_str());
    return text;
}
} // namespace UsageLog
