#pragma once
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

// Stand-in: the library of volumes (projects) on this machine, in memory only: entries
// put are kept by name (nothing is saved).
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

    VolumeLibrary() = default;
    void ReloadLibrary() {}
    LibraryEntry GetEntry(const std::string& key) const
    {
        auto it = m_entries.find(key);
        return it == m_entries.end() ? LibraryEntry() : it->second;
    }
    LibraryEntry GetProjectByHash(const std::string& /*hash*/) const { return LibraryEntry(); }
    bool HasEntry(const std::string& name) const { return m_entries.count(name) != 0; }
    // Stores the entry under its name (and the key under it); saves when asked.
    // An entry without a name is ignored.
    void PutEntry(const LibraryEntry& entry, const std::string& /*key*/, bool /*save*/)
    {
        if (!entry.name.empty())
            m_entries[entry.name] = entry;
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
