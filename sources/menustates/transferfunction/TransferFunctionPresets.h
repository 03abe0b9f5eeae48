#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/voxels/renderschemes/TransferFunction.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Json
{
class Value;
}

// The colour and opacity points of one whole transfer function.
struct TransferFunctionPreset
{
    TransferFunctionColors colors;
    TransferFunctionOpacities opacities;
};

// The named presets of the transfer-function editor. The shipped set
// "transferFunctionDefaultPresets.json" (resources) is read-only; the user's set
// "transferFunctionPresets.json" (program data) starts as a copy of it and is rewritten
// whole on every save. Both are one JSON object, a member per preset name:
//   {"Bone": {"colors": [{"step": 0.2, "color": [1, 0.9, 0.8]}, ...],
//             "opacity": [{"step": 0.2, "value": 0.5}, ...]}}
// Numbers may also be written as JSON strings holding a number. Steps, colour components
// and opacities lie in [0, 1]; colours are stored linear.
//
// A user file that cannot be read (too large, not JSON, a name given twice, not an object)
// is never written over: it stays for the user to mend, the shipped set is shown instead
// and saving is refused with the reason. A preset with a damaged point is left out of what
// is applied (with its reason) but kept in the file as it was. Main thread only.
class VE_API TransferFunctionPresets
{
public:
    static constexpr const char* k_userFileName = "transferFunctionPresets.json";
    static constexpr const char* k_defaultFileName = "transferFunctionDefaultPresets.json";
    // A preset file beyond this is damaged: the real ones are a few kilobytes.
    static constexpr size_t k_maxFileBytes = size_t(8) << 20;
    static constexpr int k_namesPerPage = 6;

    TransferFunctionPresets();
    ~TransferFunctionPresets();
    TransferFunctionPresets(const TransferFunctionPresets&) = delete;
    TransferFunctionPresets& operator=(const TransferFunctionPresets&) = delete;

    // Copies the shipped set into program data when the user has none, then reads the user
    // set. On failure (the reason is also logged) the shipped set is what GetNames lists.
    Ve::Status Load();
    // The preset names in file order (ascending byte order, as the writer keeps them).
    std::vector<std::string> GetNames() const;
    // Whether Save may write: the user set was read and parsed.
    bool CanSave() const { return m_canSave; }

    // The points of the named preset of the user set, or, fromDefaults, of the shipped file
    // read afresh. A name the set lacks gives two empty lists; a preset whose points are
    // damaged gives nothing (the reason logged), so that the function stays as it is.
    std::optional<TransferFunctionPreset> Find(const std::string& name, bool fromDefaults) const;
    // Stores the preset under the name, replacing one of that name, and writes the whole
    // user set in place of the file (all or nothing). Refused while CanSave is false, and for
    // an empty name or points outside [0, 1].
    Ve::Status Save(const std::string& name, const TransferFunctionPreset& preset);

    // The names on a page of six; empty past the last page.
    std::vector<std::string> GetPage(int page) const;
    // The highest page that has names: (n - 1) / 6, 0 without presets.
    int GetLastPage() const;

    // A preset document's presets, each checked; a damaged preset is left out and named in
    // `skipped` with its reason. Fails for text that is no preset document.
    static Ve::Result<std::map<std::string, TransferFunctionPreset>>
    ReadDocument(std::string_view text, std::vector<std::string>* skipped = nullptr);
    // The document text of presets as the user file holds them (tab indentation).
    static std::string WriteDocument(const std::map<std::string, TransferFunctionPreset>& presets);

private:
    std::unique_ptr<Json::Value> m_presets;
    bool m_canSave = false;
};
