#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "jsontext/JsonText.h"

#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <json/json.h>
#include <memory>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace LibraryIndexFile
{
namespace
{
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == ':' || c == '/' || c == '\\')
            return false;
    }
    return true;
}

// The components of text, either separator splitting.
std::vector<std::string> Components(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char c : text)
    {
        if (c == '/' || c == '\\')
        {
            parts.push_back(current);
            current.clear();
        }
        else
            current += c;
    }
    parts.push_back(current);
    return parts;
}
} // namespace

std::optional<fs::path> ConfinedPath(const std::string& text, const std::string& topFolder)
{
    std::vector<std::string> parts = Components(text);
    // A trailing separator names the folder itself.
    if (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    if (parts.empty() || parts.front() != topFolder)
        return std::nullopt;
    fs::path path;
    for (const std::string& part : parts)
    {
        if (!IsPlainName(part))
            return std::nullopt;
        path /= part;
    }
    return path;
}

bool IsConfined(const fs::path& libraryPath, const std::string& topFolder)
{
    return ConfinedPath(libraryPath.generic_string(), topFolder).has_value();
}

std::optional<fs::path> Confine(const fs::path& path, const std::string& topFolder)
{
    std::optional<fs::path> confined = ConfinedPath(path.string(), topFolder);
    if (!confined)
        VE_LOG_WARNING("The %s library refuses the path \"%s\", which is not inside \"%s\"",
                       topFolder.c_str(), path.string().c_str(), topFolder.c_str());
    return confined;
}

std::string SafeName(const std::string& text)
{
    std::string name = text;
    for (char& c : name)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == ':' || c == '/' || c == '\\')
            c = '_';
    }
    if (name.find_first_not_of('.') == std::string::npos)
        name = std::string(std::max<size_t>(name.size(), 1), '_');
    return name;
}

Ve::Result<Entries> ParseEntries(const std::string& text, const std::string& what)
{
    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(text, root, errors))
        return Ve::Status::Error(errors);
    Entries entries;
    // A created library holds "{}"; null is an empty catalogue.
    if (root.isNull() || (root.isObject() && root.empty()))
        return entries;
    if (!root.isArray())
        return Ve::Status::Error(what + " holds no list of entries");
    for (Json::ArrayIndex i = 0; i < root.size(); ++i)
    {
        const Json::Value& entry = root[i];
        if (!entry.isObject())
        {
            VE_LOG_WARNING("%s: entry %u is not an object; skipped", what.c_str(), i);
            continue;
        }
        const Json::Value& index = entry["index"];
        const Json::Value& path = entry["path"];
        if ((!index.isNull() && !index.isInt()) || (!path.isNull() && !path.isString()))
        {
            VE_LOG_WARNING("%s: entry %u has an index or path of the wrong type; skipped",
                           what.c_str(), i);
            continue;
        }
        entries.emplace_back(path.isString() ? path.asString() : std::string(),
                             index.isInt() ? index.asInt() : 0);
    }
    return entries;
}

Ve::Result<IndexMap> Load(const std::string& fileName, const std::string& topFolder)
{
    Qe::FileHandle file = Qe::FileSystem::OpenFile(fs::path(fileName), Qe::IFile::FILE_READ,
                                                   Qe::Location::ProgramData);
    if (!file.Valid())
        return Ve::Status::Error("cannot open " + fileName);
    const std::string text = file.ReadAllText();
    file.Close();
    Ve::Result<Entries> entries = ParseEntries(text, fileName);
    if (!entries)
        return entries.GetStatus();
    IndexMap indices;
    for (const auto& [path, index] : *entries)
    {
        const std::optional<fs::path> confined = ConfinedPath(path, topFolder);
        if (!confined)
        {
            VE_LOG_WARNING("%s: \"%s\" is not inside \"%s\"; skipped", fileName.c_str(),
                           path.c_str(), topFolder.c_str());
            continue;
        }
        indices[*confined] = index;
    }
    return indices;
}

Ve::Status Save(const std::string& fileName, const IndexMap& indices)
{
    Json::Value root(Json::nullValue);
    for (const auto& [path, index] : indices)
    {
        Json::Value entry(Json::objectValue);
        entry["index"] = index;
        entry["path"] = path.generic_string();
        root.append(entry);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "   ";
    const std::string text = Json::writeString(writer, root) + "\n";
    const fs::path target = Absolute(fileName);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (Ve::Status written =
            Platform::ReplaceFileDurably(target, Platform::TempPathBeside(target), text);
        !written)
        return written;
    Qe::FileSystem::GrantAllUsersFilePermission(target);
    return Ve::Status::Ok();
}

void SetAsideDamaged(const std::string& fileName)
{
    const fs::path source = Absolute(fileName);
    const fs::path kept = Absolute(fileName + ".damaged");
    std::error_code error;
    if (fs::exists(kept, error) || !fs::is_regular_file(source, error))
        return;
    fs::copy_file(source, kept, error);
    if (error)
        VE_LOG_WARNING("cannot keep the damaged %s: %s", fileName.c_str(), error.message().c_str());
}

std::vector<std::string> ListFolder(const fs::path& absoluteFolder, bool newestFirst)
{
    std::vector<std::string> names;
    std::error_code error;
    if (!fs::is_directory(absoluteFolder, error))
        return names;
    Qe::FileSystem::GetFileList((absoluteFolder / "*").string(), names, newestFirst);
    if (newestFirst)
        std::reverse(names.begin(), names.end());
    return names;
}

fs::path Absolute(const fs::path& libraryPath)
{
    return Qe::FileSystem::GetAbsolutePath(libraryPath, Qe::Location::ProgramData);
}

fs::path ToLibraryPath(const fs::path& absolutePath)
{
    const fs::path root = Absolute(fs::path("x")).parent_path();
    const fs::path relative =
        absolutePath.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
        return {};
    return fs::path(relative.generic_string());
}
void ShiftForMove(IndexMap& indices, const std::vector<fs::path>& siblings, int32_t newIndex,
                  int32_t oldIndex)
{
    for (const fs::path& sibling : siblings)
    {
        int32_t& v = indices.try_emplace(sibling, 0).first->second;
        if (newIndex <= v && v < oldIndex)
            ++v;
        else if (oldIndex < v && v <= newIndex)
            --v;
    }
}

void CloseGap(IndexMap& indices, const std::vector<fs::path>& siblings, int32_t gap)
{
    for (const fs::path& sibling : siblings)
    {
        int32_t& v = indices.try_emplace(sibling, 0).first->second;
        if (v > gap)
            --v;
    }
}

void OpenGap(IndexMap& indices, const std::vector<fs::path>& siblings, int32_t at)
{
    for (const fs::path& sibling : siblings)
    {
        auto entry = indices.find(sibling);
        if (entry != indices.end() && entry->second >= at)
            ++entry->second;
    }
}

void MoveEntry(IndexMap& indices, const fs::path& from, const fs::path& to)
{
    auto entry = indices.find(from);
    if (entry == indices.end())
        return;
    const int32_t index = entry->second;
    indices.erase(entry);
    indices[to] = index;
}

bool SaveCatalogue(const std::string& fileName, const IndexMap& indices, bool& damaged)
{
    if (damaged)
    {
        SetAsideDamaged(fileName);
        damaged = false;
    }
    if (Ve::Status saved = Save(fileName, indices); !saved)
    {
        Print(LogLevel::Error, "Cannot save %s: %s", fileName.c_str(), saved.Reason().c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    return true;
}

void ErasePath(PathList& list, const fs::path& path)
{
    auto found = std::find(list.begin(), list.end(), path);
    if (found != list.end())
        list.erase(found);
}

bool CopyReplacing(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    const fs::path temp = Platform::TempPathBeside(target);
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(temp, target, error);
    if (error)
    {
        fs::remove(temp, error);
        return false;
    }
    Platform::SyncFolder(target.parent_path());
    return true;
}
} // namespace LibraryIndexFile
