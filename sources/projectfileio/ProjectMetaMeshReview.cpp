#include "jsontext/JsonText.h"
#include "projectfileio/detail/ProjectMeta.h"

#include "logging/Print.h"

#include <fstream>
#include <iterator>
#include <json/json.h>
#include <memory>

namespace ProjectIO
{
namespace
{
constexpr const char* kMeshReviewKey = "meshReview";

bool ParseReview(const std::string& text, Json::Value& root, std::string& errors)
{
    return JsonText::Parse(text, root, errors);
}
} // namespace

bool ProjectMeta::ExportMeshReviewJSON(const std::string& experiment, const std::string& path)
{
    if (!UseExperiment(experiment))
        return false;
    const std::string stored = GetDBAccessor().GetNamedValue<std::string>(kMeshReviewKey, "");
    Json::Value root;
    std::string errors;
    if (stored.empty() || !ParseReview(stored, root, errors))
    {
        VE_LOG_ERROR("The project holds no readable mesh review to export");
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out << root.toStyledString();
    if (!out.flush())
    {
        VE_LOG_ERROR("The mesh review could not be written to %s", path.c_str());
        return false;
    }
    return true;
}

bool ProjectMeta::ImportMeshReviewJSON(const std::string& experiment, const std::string& path)
{
    if (!UseExperiment(experiment))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        VE_LOG_ERROR("The mesh review %s cannot be opened", path.c_str());
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json::Value root;
    std::string errors;
    if (!ParseReview(text, root, errors))
    {
        VE_LOG_ERROR("Error parsing json file\n%s", errors.c_str());
        return false;
    }
    if (!root.isObject() || !root.isMember("meshReview"))
    {
        VE_LOG_ERROR("The mesh review %s has no member \"meshReview\"", path.c_str());
        return false;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return GetDBAccessor().SetNamedValue<std::string>(kMeshReviewKey,
                                                      Json::writeString(writer, root) + "\n");
}

int32_t ProjectMeta::GetNumberOfReviewedMeshes(const std::string& experiment)
{
    if (!UseExperiment(experiment))
        return 0;
    Json::Value root;
    std::string errors;
    const std::string stored = GetDBAccessor().GetNamedValue<std::string>(kMeshReviewKey, "");
    if (stored.empty() || !ParseReview(stored, root, errors) || !root.isObject())
        return 0;
    int32_t graded = 0;
    for (const Json::Value& entry : root["meshReview"])
    {
        const Json::Value& grade = entry.isObject() ? entry["grade"] : Json::Value();
        graded += grade.isString() && (grade.asString() == "Good" || grade.asString() == "Bad");
    }
    return graded;
}

bool ProjectMeta::DeleteMeshReview(const std::string& experiment)
{
    return UseExperiment(experiment) && GetDBAccessor().Delete(kMeshReviewKey);
}
} // namespace ProjectIO
