#pragma once
#include <glm/glm.hpp>
#include <string>

// Stand-in: the library of volumes (projects) on this machine. Empty.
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
        int dataType = 0;
    };

    VolumeLibrary() = default;
    void ReloadLibrary() {}
    LibraryEntry GetEntry(const std::string& /*key*/) const { return LibraryEntry(); }
    LibraryEntry GetProjectByHash(const std::string& /*hash*/) const { return LibraryEntry(); }
    bool HasEntry(const std::string& /*name*/) const { return false; }
    // Stores the entry under its name (and the key under it); saves when asked.
    void PutEntry(const LibraryEntry& /*entry*/, const std::string& /*key*/, bool /*save*/) {}
    LibraryEntry GetEntryFromPath(const std::string& /*path*/) const { return LibraryEntry(); }
    void TriggerRemoteProjectOpenedCallback(const std::string& /*name*/) {}
};
