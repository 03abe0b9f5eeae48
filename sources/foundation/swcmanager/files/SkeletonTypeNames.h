#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace SkeletonFiles
{
// The names of the SWC structure types, as the setting "swcTypes" lists them: items
// "number:name" separated by ";" ("0:undefined;1:soma;2:axon;..."); runs of separators
// count as one, a later item wins over an earlier one of the same number, and an item
// without a number is left out.
//
// HOC files name a section's type by a variable, which must be an identifier the
// simulator accepts: HOCName makes one of the type's name (every character other than
// a letter, a digit or "_" becomes "_", "apical dendrite" is apical_dendrite; a name
// that does not begin with a letter, or that is a word of the language, gets "type_" in
// front), and "Unknown" for a type without a name.
class TypeNames
{
public:
    // The setting's value in data/DefaultVarConfig.xml.
    static constexpr const char* kDefaultSetting = "0:undefined;1:soma;2:axon;3:dendrite;"
                                                   "4:apical dendrite;5:fork point;6:end point;"
                                                   "7:custom";

    explicit TypeNames(const std::string& setting);
    // From the setting's current value; the default names while it is empty (no engine
    // has loaded the settings).
    static TypeNames FromSettings();

    const std::map<int32_t, std::string>& Names() const { return m_names; }
    std::string HOCName(int32_t type) const;
    // The number named by a HOC variable of HOCName's form; false for another name.
    bool FindHOCName(const std::string& variable, int32_t& type) const;

private:
    std::map<int32_t, std::string> m_names;
    std::map<std::string, int32_t> m_numbersByHOCName;
};

// The HOC variable for a name (see TypeNames).
std::string HOCIdentifier(const std::string& name);
} // namespace SkeletonFiles
