#pragma once
#include "common/VeApi.h"
#include "datalibraries/detail/LibraryFiles.h"
#include "projectfileio/Project.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One preset of a project's rendering settings. Version 1 records have no colour switch
// matrix; every record made here is version 2.
struct VE_API ShaderSettingRecord
{
    uint32_t version = 2;
    std::string name;
    std::string activeRenderer;
    int32_t palette = 0;
    // Every value under the project's "<experiment>::renders::" keys, with its full key.
    std::vector<std::pair<std::string, std::string>> renders;
    std::vector<int32_t> colorSwitch;
};

// Named presets of rendering settings, taken from one project's metadata store and
// written into another's, kept in "shaderSettings/ShaderSettingRecords.bin" below the
// program-data root. Names may repeat (AddShaderSetting appends); every operation acts on
// the first record of a name.
class VE_API ShaderSettingLibrary
{
public:
    ShaderSettingLibrary();

    // Makes the folder when it is missing, else reads the record file (none: empty). A
    // record file that cannot be read leaves the library empty (the reason logged) and is
    // kept.
    void ReloadLibrary();
    // Captures the project's active renderer, palette, render values and colour switch
    // matrix as a new preset; always true.
    bool AddShaderSetting(const std::string& name, ProjectIO::Project project);
    // Writes a preset into the project's store under its current experiment; values of
    // the project that the preset does not hold stay.
    void LoadShaderSetting(const std::string& name, ProjectIO::Project project);
    void RemoveShaderSetting(const std::string& name);
    void IncreasePosition(const std::string& name);
    void DecreasePosition(const std::string& name);
    std::vector<std::string> GetShaderSettingNames() const;
    bool HasShaderSetting(const std::string& name) const;

private:
    void Save();
    ShaderSettingRecord* Find(const std::string& name);
    void Move(const std::string& name, int direction);

    std::vector<ShaderSettingRecord> m_records;
    DataLibraries::LibraryFile m_file;
};
