#include "datalibraries/detail/VolumeLibraryDocument.h"

#include "datalibraries/detail/StyledJsonText.h"
#include "jsontext/JsonText.h"

#include <json/json.h>
#include <memory>

namespace DataLibraries
{
namespace
{
const char* const kRootFolder = "Library";

// Member checks: a member that JsonCpp could not convert to the wanted type fails the
// load with its name, instead of throwing out of the reader. `where` makes the name only
// for a failure: a library holds ten thousands of members.
template <typename Where>
Ve::Status Convertible(const Json::Value& value, Json::ValueType type, Where&& where)
{
    if (value.isConvertibleTo(type))
        return Ve::Status::Ok();
    const char* wanted = type == Json::stringValue    ? "a string"
                         : type == Json::intValue     ? "an integer"
                         : type == Json::booleanValue ? "a boolean"
                                                      : "another type";
    return Ve::Status::Error(where() + " is not " + wanted);
}

std::string MemberOf(const std::string& project, const char* key)
{
    return "the project \"" + project + "\" \"" + key + "\"";
}

Ve::Status ReadString(const Json::Value& object, const char* key, std::string& out,
                      const std::string& project)
{
    const Json::Value& value = object[key];
    if (Ve::Status ok =
            Convertible(value, Json::stringValue, [&] { return MemberOf(project, key); });
        !ok)
        return ok;
    out = value.asString();
    return Ve::Status::Ok();
}

// "Library" and what lies in it lose that root: "Library\Mice" becomes "Mice", "Library"
// the top level. Other text stays.
std::string WithoutRootFolder(const std::string& path)
{
    const std::string root = kRootFolder;
    if (path.compare(0, root.size(), root) != 0)
        return path;
    if (path.size() == root.size())
        return std::string();
    if (path[root.size()] == '\\')
        return path.substr(root.size() + 1);
    return path;
}

Ve::Status ReadProject(const Json::Value& object, bool converted, const std::string& memberName,
                       VolumeLibraryDocument& document)
{
    if (!object.isObject())
        return Ve::Status::Error("the project \"" + memberName + "\" is not an object");
    VolumeLibrary::LibraryEntry entry;
    std::string citation, type;
    for (const auto& [key, field] : {std::pair{"name", &entry.name},
                                     {"path", &entry.path},
                                     {"voxelSize", &entry.voxelSize},
                                     {"displayPath", &entry.displayPath},
                                     {"notes", &entry.notes},
                                     {"thumbnail", &entry.thumbnail},
                                     {"citation", &citation},
                                     {"type", &type},
                                     {"creationDate", &entry.creationDate},
                                     {"dataType", &entry.dataType}})
        if (Ve::Status ok = ReadString(object, key, *field, memberName); !ok)
            return ok;
    if (Ve::Status named = CheckName(entry.name, "project name"); !named)
        return Ve::Status::Error("the project \"" + memberName + "\": " + named.Reason());
    if (Ve::Status ok = Convertible(object["grade"], Json::intValue,
                                    [&] { return MemberOf(memberName, "grade"); });
        !ok)
        return ok;
    entry.grade = object["grade"].asInt();
    if (converted)
        entry.displayPath = WithoutRootFolder(entry.displayPath);
    if (object.isMember("signed"))
    {
        const Json::Value& signature = object["signed"];
        if (Ve::Status ok = Convertible(signature, Json::intValue,
                                        [&] { return MemberOf(memberName, "signed"); });
            !ok)
            return ok;
        entry.isSigned = signature.asInt();
    }
    // The last object of a name is the entry; its "signed" alone counts.
    if (object.isMember("signed") && object["signed"].isIntegral() && entry.isSigned == 2)
        document.undeterminedSignatures.insert(entry.name);
    else
        document.undeterminedSignatures.erase(entry.name);
    for (const auto& [key, field] :
         {std::pair{"local", &entry.local}, {"mandatory", &entry.mandatory}})
    {
        if (!object.isMember(key))
            continue;
        if (Ve::Status ok = Convertible(object[key], Json::booleanValue,
                                        [&] { return MemberOf(memberName, key); });
            !ok)
            return ok;
        *field = object[key].asBool();
    }
    entry.type = type == "sparse" ? 1 : 0;
    if (!citation.empty())
        document.citations[entry.name] = citation;
    else
        document.citations.erase(entry.name);
    document.entries[entry.name] = std::move(entry);
    return Ve::Status::Ok();
}

Ve::Status ReadFolders(const Json::Value& list, const char* key, bool converted,
                       std::vector<std::string>& out)
{
    if (list.isNull())
        return Ve::Status::Ok();
    if (!list.isArray())
        return Ve::Status::Error(std::string("\"") + key + "\" is not an array");
    for (Json::ArrayIndex i = 0; i < list.size(); ++i)
    {
        if (Ve::Status ok =
                Convertible(list[i], Json::stringValue,
                            [&] { return std::string("an element of \"") + key + "\""; });
            !ok)
            return ok;
        std::string folder = list[i].asString();
        if (converted)
        {
            if (folder == kRootFolder)
                continue;
            folder = WithoutRootFolder(folder);
        }
        out.push_back(std::move(folder));
    }
    return Ve::Status::Ok();
}

Ve::Status ReadDocument(const Json::Value& root, bool converted, VolumeLibraryDocument& document)
{
    for (auto it = root.begin(); it != root.end(); ++it)
    {
        const std::string member = it.name();
        const Json::Value& value = *it;
        if (member == "Projects")
        {
            if (value.isNull())
                continue;
            if (!value.isObject())
                return Ve::Status::Error("\"Projects\" is not an object");
            for (auto project = value.begin(); project != value.end(); ++project)
                if (Ve::Status ok = ReadProject(*project, converted, project.name(), document); !ok)
                    return ok;
        }
        else if (member == "Folders")
        {
            if (Ve::Status ok = ReadFolders(value, "Folders", converted, document.folders); !ok)
                return ok;
        }
        else if (member == "SyncedFolders")
        {
            if (Ve::Status ok = ReadFolders(value, "SyncedFolders", false, document.syncedFolders);
                !ok)
                return ok;
        }
        else if (member == "Hashes")
        {
            if (value.isNull())
                continue;
            if (!value.isObject())
                return Ve::Status::Error("\"Hashes\" is not an object");
            for (auto hash = value.begin(); hash != value.end(); ++hash)
            {
                if (Ve::Status ok = Convertible(*hash, Json::stringValue,
                                                [&] { return "the hash \"" + hash.name() + "\""; });
                    !ok)
                    return ok;
                document.hashes[hash.name()] = hash->asString();
            }
        }
    }
    return Ve::Status::Ok();
}
} // namespace

Ve::Result<VolumeLibraryDocument> ParseVolumeLibrary(const std::string& text,
                                                     VolumeLibraryGeneration generation)
{
    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(text, root, errors))
        return Ve::Status::Error(errors);
    if (!root.isObject() && !root.isNull())
        return Ve::Status::Error("the document is not a JSON object");
    const bool oldest = generation == VolumeLibraryGeneration::Oldest;
    bool converted = oldest;
    if (oldest)
    {
        Json::Value restructured(Json::objectValue);
        restructured["Folders"] = Json::Value(Json::arrayValue);
        restructured["Projects"] = root.isNull() ? Json::Value(Json::objectValue) : root;
        restructured["Version"] = "1.0";
        root = std::move(restructured);
    }
    else
    {
        const Json::Value& version = root["Version"];
        if (!version.isNull() && !version.isConvertibleTo(Json::stringValue))
            return Ve::Status::Error("\"Version\" is not a string");
        converted = version.isNull() ? false : version.asString() == "1.1";
    }
    VolumeLibraryDocument document;
    if (Ve::Status read = ReadDocument(root, converted, document); !read)
        return read;
    return document;
}

namespace
{
void Member(StyledJsonText& out, const char* key, const std::string& value)
{
    out.Key(key);
    out.String(value);
}

void Member(StyledJsonText& out, const char* key, int32_t value)
{
    out.Key(key);
    out.Int(value);
}

void Member(StyledJsonText& out, const char* key, bool value)
{
    out.Key(key);
    out.Bool(value);
}
} // namespace

std::string WriteVolumeLibrary(const std::map<std::string, VolumeLibrary::LibraryEntry>& entries,
                               const std::map<std::string, std::string>& hashes,
                               const std::vector<std::string>& folders,
                               const std::vector<std::string>& syncedFolders,
                               const std::map<std::string, std::string>& pendingCitations)
{
    // The members in the styled writer's order: byte-wise by key, at every level.
    StyledJsonText out;
    out.BeginObject();
    out.Key("Folders");
    out.StringArray(folders);
    if (!hashes.empty())
    {
        out.Key("Hashes");
        out.BeginObject();
        for (const auto& [hash, name] : hashes)
        {
            out.Key(hash);
            out.String(name);
        }
        out.EndObject();
    }
    out.Key("Projects");
    if (entries.empty())
        out.Null();
    else
        out.BeginObject();
    for (const auto& [key, entry] : entries)
    {
        out.Key(key);
        out.BeginObject();
        if (const auto citation = pendingCitations.find(key); citation != pendingCitations.end())
        {
            Member(out, "citation", citation->second);
        }
        Member(out, "creationDate", entry.creationDate);
        Member(out, "dataType", entry.dataType);
        Member(out, "displayPath", entry.displayPath);
        Member(out, "grade", entry.grade);
        Member(out, "local", entry.local);
        Member(out, "mandatory", entry.mandatory);
        Member(out, "name", key);
        Member(out, "notes", entry.notes);
        Member(out, "path", entry.path);
        Member(out, "signed", entry.isSigned);
        Member(out, "thumbnail", entry.thumbnail);
        Member(out, "type", VolumeLibrary::LibraryEntry::GetTypeString(entry.type));
        Member(out, "voxelSize", entry.voxelSize);
        out.EndObject();
    }
    if (!entries.empty())
        out.EndObject();
    out.Key("SyncedFolders");
    out.StringArray(syncedFolders);
    out.Key("Version");
    out.String("1.2");
    out.EndObject();
    return out.Finish();
}
} // namespace DataLibraries
