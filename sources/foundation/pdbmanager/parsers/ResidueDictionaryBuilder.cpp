#include "foundation/pdbmanager/parsers/ResidueDictionaryBuilder.h"

#include "foundation/pdbmanager/parsers/CIFTokenizer.h"

#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace
{
struct ComponentAtom
{
    char name[4];
    std::vector<std::array<char, 4>> bonded;
};

std::array<char, 4> PaddedName(const char* begin, const char* end)
{
    std::array<char, 4> name{' ', ' ', ' ', ' '};
    std::memcpy(name.data(), begin, std::min<size_t>(size_t(end - begin), 4));
    return name;
}

class BondTableReader : public CIFTokenizer
{
public:
    BondTableReader()
    {
        RegisterCategory("chem_comp_bond", [this] { ReadBonds(); });
    }

    // Per component (in byte order of the name), its atoms in order of first appearance.
    std::map<std::string,
             std::vector<std::pair<std::array<char, 4>, std::vector<std::array<char, 4>>>>>
        components;
    size_t bondCount = 0;

private:
    void ReadBonds()
    {
        std::string component;
        std::array<char, 4> first{};
        std::array<char, 4> second{};
        std::vector<CIFColumnParser> parsers(3);
        parsers[0].column = GetColumn("comp_id", true);
        parsers[0].wantsEnd = true;
        parsers[0].onRange = [&](const char* b, const char* e) { component.assign(b, e); };
        parsers[1].column = GetColumn("atom_id_1", true);
        parsers[1].wantsEnd = true;
        parsers[1].onRange = [&](const char* b, const char* e) { first = PaddedName(b, e); };
        parsers[2].column = GetColumn("atom_id_2", true);
        parsers[2].wantsEnd = true;
        parsers[2].onRange = [&](const char* b, const char* e) { second = PaddedName(b, e); };
        while (ParseRow(parsers))
        {
            if (component.empty() || component.size() > 3)
                continue;
            auto& atoms = components[component];
            auto atom = atoms.begin();
            while (atom != atoms.end() && atom->first != first)
                ++atom;
            if (atom == atoms.end())
            {
                atoms.emplace_back(first, std::vector<std::array<char, 4>>());
                atom = atoms.end() - 1;
            }
            // The count of bonded atoms is one byte.
            if (atom->second.size() < 255)
            {
                atom->second.push_back(second);
                ++bondCount;
            }
        }
    }
};

void PutUInt32(std::string& out, uint32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}
} // namespace

namespace ResidueDictionaryBuilder
{
Resources Build(const std::string& cifPath)
{
    BondTableReader reader;
    reader.ParseFile(cifPath);
    Resources resources;
    for (const auto& [name, atoms] : reader.components)
    {
        char padded[3] = {' ', ' ', ' '};
        std::memcpy(padded, name.data(), name.size());
        resources.header.append(padded, 3);
        resources.header.push_back('\0');
        PutUInt32(resources.header, uint32_t(resources.bonds.size()));
        PutUInt32(resources.header, uint32_t(atoms.size()));
        for (const auto& [atom, bonded] : atoms)
        {
            resources.bonds.append(atom.data(), 4);
            resources.bonds.push_back(char(uint8_t(bonded.size())));
            for (const auto& partner : bonded)
                resources.bonds.append(partner.data(), 4);
        }
        ++resources.residues;
    }
    resources.bondCount = reader.bondCount;
    return resources;
}

bool Write(const Resources& resources, const std::string& folder, std::string& reason)
{
    const std::pair<const char*, const std::string*> files[] = {
        {"het_dictionary_header", &resources.header}, {"het_dictionary", &resources.bonds}};
    for (const auto& [name, bytes] : files)
    {
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), std::streamsize(bytes->size()));
        if (!out.good())
        {
            reason = "cannot write " + path;
            return false;
        }
    }
    return true;
}
} // namespace ResidueDictionaryBuilder
