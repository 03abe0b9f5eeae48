#include "foundation/pdbmanager/parsers/MoleculeParser.h"

#include "foundation/pdbmanager/parsers/detail/ResidueDictionary.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "resources/ResourceArchive.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
const PDBElement kElements[] = {
    {{'C', ' '}, 35, 35, 35, 0.85f},   {{'C', 'A'}, 61, 255, 0, 0.9f},
    {{'C', 'O'}, 240, 144, 160, 0.9f}, {{'C', 'U'}, 200, 128, 51, 0.9f},
    {{'F', 'E'}, 224, 102, 51, 0.9f},  {{'H', ' '}, 255, 255, 255, 0.6f},
    {{'K', ' '}, 143, 64, 212, 0.9f},  {{'M', 'G'}, 138, 255, 0, 0.9f},
    {{'M', 'N'}, 156, 122, 199, 0.9f}, {{'N', ' '}, 135, 200, 255, 0.775f},
    {{'N', 'A'}, 171, 92, 242, 0.9f},  {{'O', ' '}, 255, 13, 13, 0.76f},
    {{'P', ' '}, 254, 128, 0, 0.9f},   {{'S', ' '}, 255, 255, 48, 0.9f},
    {{'V', ' '}, 166, 166, 171, 0.9f}, {{'Z', 'N'}, 125, 128, 176, 0.9f},
};

size_t ElementSlot(char c0, char c1)
{
    const int a = int(static_cast<signed char>(c0)) % 27;
    const int b = int(static_cast<signed char>(c1)) % 27;
    return size_t(b * 27 + a);
}

char NormalisedSymbolChar(char c)
{
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0')
        return ' ';
    if (c >= 'a' && c <= 'z')
        return char(c - 'a' + 'A');
    return c;
}

std::string ReadWhole(Qe::FileHandle file)
{
    if (!file.Valid())
        return std::string();
    std::string bytes(file.GetSize(), '\0');
    size_t read = 0;
    file.Read(bytes.data(), bytes.size(), &read);
    bytes.resize(read);
    return bytes;
}

std::string ReadResource(const char* name)
{
    return ReadWhole(Qe::FileSystem::OpenFile(name));
}

std::string ReadEntry(const Qe::ZipReader& archive, const char* name)
{
    return archive.IsValid() ? ReadWhole(archive.OpenFile(name)) : std::string();
}

// A 4-byte atom name of the dictionary matches a residue atom's name when the atom's
// name begins with a blank and its last three characters equal the first three of the
// dictionary's, or when all four are equal; a zero byte ends the dictionary's name.
bool DictionaryNameMatches(const char* atomName, const char* dictionaryName)
{
    if (atomName[0] == ' ')
    {
        bool equal = true;
        for (int i = 0; i < 3 && dictionaryName[i] != 0; ++i)
            if (atomName[i + 1] != dictionaryName[i])
            {
                equal = false;
                break;
            }
        if (equal)
            return true;
    }
    for (int i = 0; i < 4 && dictionaryName[i] != 0; ++i)
        if (atomName[i] != dictionaryName[i])
            return false;
    return true;
}

uint32_t AtomNameKey(const char* name)
{
    uint32_t key;
    std::memcpy(&key, name, 4);
    return key;
}

// The first residue atom whose name matches the dictionary name, by the rule above; with
// the names as 32-bit keys when the dictionary name has no zero byte (the byte order of
// the keys is the machine's: the first character is the low byte).
const PDBAtom* FindDictionaryAtom(const std::vector<PDBAtom>& atoms,
                                  const std::vector<uint32_t>& keys, const char* name)
{
    if (std::memchr(name, 0, 4))
    {
        for (const PDBAtom& atom : atoms)
            if (DictionaryNameMatches(atom.name, name))
                return &atom;
        return nullptr;
    }
    const uint32_t whole = AtomNameKey(name);
    const uint32_t firstThree = whole & 0x00FFFFFFu;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == whole ||
            ((keys[i] & 0xFFu) == uint32_t(' ') && (keys[i] >> 8) == firstThree))
            return &atoms[i];
    return nullptr;
}

uint32_t ReadUInt32(const char* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}
} // namespace

const ResidueDictionary& ResidueDictionary::Get()
{
    // Kept once found; until then each call looks again, so that a reader made before
    // the engine registered its resources is not left without bonds for the process.
    static const ResidueDictionary empty;
    static ResidueDictionary dictionary;
    static std::atomic<bool> found{false};
    static std::mutex loading;
    if (found.load(std::memory_order_acquire))
        return dictionary;
    const std::lock_guard<std::mutex> lock(loading);
    if (found.load(std::memory_order_relaxed))
        return dictionary;
    ResidueDictionary read;
    read.header = ReadResource("het_dictionary_header");
    read.bonds = ReadResource("het_dictionary");
    if (read.header.empty())
    {
        // No engine has registered the resource archive: the reader takes the dictionary
        // from the archive where the engine would find it, without registering it.
        const std::filesystem::path archive = Qe::FindResourceArchive();
        if (!archive.empty())
        {
            const Qe::ZipReader reader(
                Qe::FileSystem::OpenFile(archive, Qe::IFile::FILE_READ, Qe::Location::WorkingDir),
                Qe::GetResourceArchivePassword().c_str());
            read.header = ReadEntry(reader, "het_dictionary_header");
            read.bonds = ReadEntry(reader, "het_dictionary");
        }
    }
    if (read.header.empty() || read.bonds.empty())
        return empty;
    dictionary = std::move(read);
    found.store(true, std::memory_order_release);
    return dictionary;
}

MoleculeParser::MoleculeParser()
{
    ResidueDictionary::Get();
    for (const PDBElement& element : kElements)
        m_elements[ElementSlot(element.element[0], element.element[1])] = &element;
}

MoleculeParser::~MoleculeParser() = default;

size_t MoleculeParser::GetDictionarySize()
{
    return ResidueDictionary::Get().EntryCount();
}

PDBMolecule& MoleculeParser::StartMolecule()
{
    m_molecule.reset();
    m_molecule = std::make_unique<PDBMolecule>();
    m_missingResidues.clear();
    return *m_molecule;
}

void MoleculeParser::ReportFailure(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Print(LogLevel::Error, "%s", text);
}

void MoleculeParser::LookUpElement(PDBAtom& atom, const char symbol[2]) const
{
    char c0 = NormalisedSymbolChar(symbol[0]);
    char c1 = NormalisedSymbolChar(symbol[1]);
    if (c0 == ' ')
    {
        c0 = c1;
        c1 = ' ';
    }
    const PDBElement* entry = nullptr;
    if (c0 != ' ' && (c0 & 0x80) == 0 && (c1 & 0x80) == 0)
    {
        // Several symbols share a slot: only the entry's own symbol takes it.
        entry = m_elements[ElementSlot(c0, c1)];
        if (entry && (entry->element[0] != c0 || entry->element[1] != c1))
            entry = nullptr;
    }
    if (!entry)
    {
        atom.element[0] = ' ';
        atom.element[1] = ' ';
        atom.red = 0;
        atom.green = 204;
        atom.blue = 0;
        atom.radius = 0.9f;
        return;
    }
    atom.element[0] = entry->element[0];
    atom.element[1] = entry->element[1];
    atom.red = entry->red;
    atom.green = entry->green;
    atom.blue = entry->blue;
    atom.radius = entry->radius;
}

bool MoleculeParser::FindDictionaryEntry(const char name[3], DictionaryEntry& entry)
{
    const uint32_t key = uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 |
                         uint32_t(uint8_t(name[2])) << 16;
    if (const auto cached = m_dictionaryCache.find(key); cached != m_dictionaryCache.end())
    {
        entry = cached->second;
        return true;
    }
    const ResidueDictionary& dictionary = ResidueDictionary::Get();
    size_t low = 0;
    size_t high = dictionary.EntryCount();
    while (low < high)
    {
        if (IsCancelled())
            return false;
        const size_t middle = low + (high - low) / 2;
        const char* probe = dictionary.Entry(middle);
        int order = 0;
        for (int i = 0; i < 3 && order == 0; ++i)
        {
            const uint8_t a = uint8_t(name[i]);
            const uint8_t b = uint8_t(probe[i]);
            order = int(a) - int(b);
            if (a == 0 || b == 0)
                break;
        }
        if (order == 0)
        {
            std::memcpy(entry.name, probe, 3);
            entry.offset = ReadUInt32(probe + 4);
            entry.atomCount = ReadUInt32(probe + 8);
            m_dictionaryCache.emplace(key, entry);
            return true;
        }
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return false;
}

void MoleculeParser::MakeResidueBonds(PDBResidue& residue)
{
    DictionaryEntry entry;
    if (ResidueDictionary::Get().EntryCount() == 0)
    {
        // Once per parse: without the dictionary no residue gets its inner bonds.
        if (!IsCancelled() && m_missingResidues.insert(std::string()).second)
            VE_LOG_ERROR("The residue dictionary (\"het_dictionary\" of data.qe) was not found: "
                         "bonds inside residues are left out");
        return;
    }
    if (!FindDictionaryEntry(residue.name, entry))
    {
        // Once per name and parse: a large structure of unknown residues would otherwise
        // log a line per residue.
        const std::string name(residue.name, 3);
        if (!IsCancelled() && m_missingResidues.insert(name).second)
            Print(LogLevel::Info, "Residue information for \"%.3s\" not found in HET Dictionary\n",
                  residue.name);
        return;
    }
    const std::string& bonds = ResidueDictionary::Get().bonds;
    std::vector<uint32_t>& keys = m_nameKeys;
    keys.resize(residue.atoms.size());
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = AtomNameKey(residue.atoms[i].name);
    size_t position = entry.offset;
    for (uint32_t i = 0; i < entry.atomCount && !IsCancelled(); ++i)
    {
        // The resource is ours, but a damaged one must not be read past its end.
        if (position + 5 > bonds.size())
            return;
        const char* atomName = bonds.data() + position;
        const size_t bonded = uint8_t(bonds[position + 4]);
        position += 5;
        if (position + bonded * 4 > bonds.size())
            return;
        if (const PDBAtom* first = FindDictionaryAtom(residue.atoms, keys, atomName))
        {
            for (size_t b = 0; b < bonded; ++b)
            {
                const PDBAtom* second =
                    FindDictionaryAtom(residue.atoms, keys, bonds.data() + position + b * 4);
                if (second)
                    residue.bonds.push_back(PDBBond{*first, *second});
            }
        }
        position += bonded * 4;
    }
}
