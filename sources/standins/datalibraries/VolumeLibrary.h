#pragma once
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <json/json.h>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// Stand-in: the library of volumes (projects) on this machine. Entries live in memory
// by name and in the file "VeltrinProjectsLibrary.json" under the ProgramData root
// (version, projects by name with their path, name, type and flags); folders, hashes,
// the older files and the mandatory folder are not handled yet.
class VolumeLibrary
{
public:
    struct LibraryEntry
    {
        std::string name;
        std::string path;
        std::string displayPath;
        glm::vec3 voxelSize{1.0f};
        std::string notes;
        std::string citation;
        int grade = 0;
        std::string thumbnail; // base64 PNG
        int isSigned = 2;
        bool local = true;
        bool mandatory = false;
        int type = 0;
        std::string creationDate;
        std::string dataType;
    };

    static constexpr const char* kFileName = "VeltrinProjectsLibrary.json";

    VolumeLibrary() = default;

    static std::filesystem::path GetFilePath()
    {
        return Qe::FileSystem::GetAbsolutePath(kFileName, Qe::Location::ProgramData);
    }

    // Loads the library file, creating it ("{}") when it is missing. A damaged file is
    // reported and leaves the library empty; it is not overwritten until the next save.
    void ReloadLibrary()
    {
        m_entries.clear();
        const std::filesystem::path path = GetFilePath();
        std::error_code error;
        if (!std::filesystem::exists(path, error))
        {
            std::filesystem::create_directories(path.parent_path(), error);
            std::ofstream(path) << "{}";
            return;
        }
        std::ifstream in(path);
        Json::CharReaderBuilder builder;
        Json::Value root;
        std::string errors;
        if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject())
        {
            VE_LOG_ERROR("The volume library %s cannot be read: %s", path.string().c_str(),
                         errors.c_str());
            return;
        }
        const Json::Value& projects = root["Projects"];
        if (!projects.isObject())
            return;
        for (const std::string& key : projects.getMemberNames())
        {
            const Json::Value& item = projects[key];
            if (!item.isObject())
                continue;
            LibraryEntry entry;
            entry.name = item.get("name", "").asString();
            entry.path = item.get("path", "").asString();
            entry.displayPath = item.get("displayPath", "").asString();
            entry.type = item.get("type", "").asString() == "sparse" ? 1 : 0;
            entry.grade = item.get("grade", 0).asInt();
            entry.notes = item.get("notes", "").asString();
            entry.thumbnail = item.get("thumbnail", "").asString();
            entry.isSigned = item.get("signed", 2).asInt();
            entry.mandatory = item.get("mandatory", false).asBool();
            entry.local = item.get("local", true).asBool();
            entry.creationDate = item.get("creationDate", "").asString();
            entry.dataType = item.get("dataType", "").asString();
            m_entries[entry.name] = entry;
        }
    }

    // Writes the whole library beside the file and renames it over the file, so that a
    // failed write never leaves a truncated library behind.
    bool SaveLibrary() const
    {
        Json::Value root(Json::objectValue);
        root["Version"] = "1.2";
        Json::Value projects(Json::nullValue);
        for (const auto& [name, entry] : m_entries)
        {
            Json::Value item(Json::objectValue);
            item["name"] = name;
            item["path"] = entry.path;
            item["displayPath"] = entry.displayPath;
            item["type"] = entry.type == 0 ? "dense" : entry.type == 1 ? "sparse" : "";
            item["grade"] = entry.grade;
            item["notes"] = entry.notes;
            item["thumbnail"] = entry.thumbnail;
            item["signed"] = entry.isSigned;
            item["mandatory"] = entry.mandatory;
            item["local"] = entry.local;
            item["creationDate"] = entry.creationDate;
            item["dataType"] = entry.dataType;
            projects[name] = item;
        }
        root["Projects"] = projects;
        root["Folders"] = Json::Value(Json::arrayValue);
        root["SyncedFolders"] = Json::Value(Json::arrayValue);

        const std::filesystem::path path = GetFilePath();
        std::filesystem::path temporary = path;
        temporary += ".tmp";
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << Json::StyledWriter().write(root);
            if (!out.flush())
            {
                VE_LOG_ERROR("The volume library %s cannot be written", path.string().c_str());
                std::filesystem::remove(temporary, error);
                return false;
            }
        }
        std::filesystem::rename(temporary, path, error);
        if (error)
        {
            VE_LOG_ERROR("The volume library %s cannot be replaced: %s", path.string().c_str(),
                         error.message().c_str());
            std::filesystem::remove(temporary, error);
            return false;
        }
        return true;
    }

    LibraryEntry GetEntry(const std::string& key) const
    {
        auto it = m_entries.find(key);
        return it == m_entries.end() ? LibraryEntry() : it->second;
    }
    std::vector<LibraryEntry> GetLibraryEntries() const
    {
        std::vector<LibraryEntry> entries;
        for (const auto& [name, entry] : m_entries)
            entries.push_back(entry);
        return entries;
    }
    LibraryEntry GetProjectByHash(const std::string& /*hash*/) const { return LibraryEntry(); }
    bool HasEntry(const std::string& name) const { return m_entries.count(name) != 0; }
    // Stores the entry under its name (and the key under it); saves when asked.
    // An entry without a name is ignored.
    void PutEntry(const LibraryEntry& entry, const std::string& /*key*/, bool save)
    {
        if (entry.name.empty())
            return;
        m_entries[entry.name] = entry;
        if (save)
            SaveLibrary();
    }
    void DeleteEntry(const std::string& name)
    {
        if (m_entries.erase(name) != 0)
            SaveLibrary();
    }
    // An empty (local) entry for a path the library does not hold.
    LibraryEntry GetEntryFromPath(const std::string& path) const
    {
        for (const auto& [name, entry] : m_entries)
            if (entry.path == path)
                return entry;
        return LibraryEntry();
    }
    void TriggerRemoteProjectOpenedCallback(const std::string& name)
    {
        m_remoteOpened.push_back(name);
    }
    const std::vector<std::string>& GetRemoteOpenedNames() const { return m_remoteOpened; }

private:
    std::map<std::string, LibraryEntry> m_entries;
    std::vector<std::string> m_remoteOpened;
};
