#include "aboutjsonparser/AboutJSONParser.h"

#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <json/json.h>
#include <memory>

namespace
{
const char* const k_licensesFile = "licenses.json";

// Text of a scalar value; "" for a missing key, null, an array or an object.
std::string TextOf(const Json::Value& value)
{
    switch (value.type())
    {
    case Json::stringValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
        return value.asString();
    default:
        return std::string();
    }
}
} // namespace

void AboutJSONParser::ParseAboutInfo()
{
    m_licenses.clear();
    Print(LogLevel::Info, "Reading Licenses JSON file: %s", k_licensesFile);

    Qe::FileHandle file = Qe::FileSystem::OpenFile(k_licensesFile);
    if (!file.Valid())
    {
        VE_LOG_WARNING("Missing About JSON file: %s", k_licensesFile);
        return;
    }
    const std::string text = file.ReadAllText();

    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(text, root, errors))
    {
        VE_LOG_WARNING("Failed to parse licenses.json: %s", errors.c_str());
        return;
    }
    if (!root.isObject())
        return;

    // An array of libraries, or an object whose members are the libraries.
    const Json::Value& constRoot = root;
    const Json::Value& libraries = constRoot["VeltrinLibs"];
    if (!libraries.isArray() && !libraries.isObject())
        return;
    for (const Json::Value& library : libraries)
    {
        if (!library.isObject())
            continue;
        m_licenses.push_back(
            {TextOf(library["name"]), TextOf(library["license"]), TextOf(library["website"])});
    }
}

AboutJSONParser::AboutLicenseEntry AboutJSONParser::GetLicenseEntry(const std::string& name) const
{
    for (const AboutLicenseEntry& entry : m_licenses)
    {
        if (entry.name == name)
            return entry;
    }
    return AboutLicenseEntry();
}
