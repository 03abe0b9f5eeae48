#include "foundation/swcmanager/tracing/ProofreadingFile.h"
#include "jsontext/JsonText.h"

#include <cinttypes>
#include <cstdio>
#include <json/json.h>
#include <memory>
#include <xxhash.h>

namespace SkeletonTracing
{
Ve::Result<std::filesystem::path> ProofreadingFileName(const std::string& projectName,
                                                       const std::filesystem::path& storeFolder)
{
    const std::filesystem::path plain(projectName);
    if (projectName.empty() || projectName == "." || projectName == ".." ||
        projectName.find_first_of("/\\") != std::string::npos ||
        projectName.find('\0') != std::string::npos || plain.filename() != plain)
        return Ve::Result<std::filesystem::path>::Error("the project name \"" + projectName +
                                                        "\" is no file name");
    if (storeFolder.empty())
        return std::filesystem::path(projectName + "_proofread.json");
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(storeFolder, error);
    if (error)
        folder = storeFolder;
    const std::string key = folder.lexically_normal().string();
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, uint64_t(XXH3_64bits(key.data(), key.size())));
    return std::filesystem::path(projectName + "_" + hash + "_proofread.json");
}

std::string FormatProofreadingFile(const std::vector<int64_t>& visitedIds)
{
    Json::Value root(Json::objectValue);
    Json::Value& list = root["visitedNodes"];
    for (const int64_t id : visitedIds)
    {
        Json::Value node(Json::objectValue);
        node["id"] = Json::Int64(id);
        list.append(node);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "   ";
    return Json::writeString(writer, root) + "\n";
}

Ve::Result<std::vector<int64_t>> ParseProofreadingFile(const std::string& text)
{
    using Ids = Ve::Result<std::vector<int64_t>>;
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    // A deep nest of brackets is no proof-reading file; the default limit of 1000 would
    // already stop it, a small one stops it sooner.
    builder["stackLimit"] = 64;
    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(builder, text, root, errors))
        return Ids::Error("not JSON: " + errors);
    if (!root.isObject())
        return Ids::Error("the file holds no object");
    const Json::Value& list = root["visitedNodes"];
    std::vector<int64_t> ids;
    if (list.isNull())
        return ids;
    if (!list.isArray())
        return Ids::Error("\"visitedNodes\" is no list");
    ids.reserve(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i)
    {
        const Json::Value& node = list[i];
        const Json::Value* id = node.isObject() ? node.find("id", "id" + 2) : nullptr;
        if (!id || !id->isInt64())
            return Ids::Error("entry " + std::to_string(i) +
                              " of \"visitedNodes\" has no "
                              "64-bit integer \"id\"");
        ids.push_back(id->asInt64());
    }
    return ids;
}
} // namespace SkeletonTracing
