#include "foundation/pdbmanager/parsers/MMCIFParser.h"

#include "foundation/pdbmanager/parsers/detail/ResidueGrouping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>

namespace
{
void SetBlankAtom(PDBAtom& atom)
{
    std::memset(atom.name, ' ', 4);
    std::memset(atom.residueName, ' ', 4);
    atom.chainId[0] = atom.chainId[1] = ' ';
    atom.serial = 0;
    atom.residueSequence = 0;
    atom.x = atom.y = atom.z = 0.0f;
}

void CopyCut(char* target, size_t width, const char* begin, const char* end)
{
    const size_t length = std::min(size_t(end - begin), width);
    std::memcpy(target, begin, length);
}

CIFColumnParser RangeParser(int32_t column, std::function<void(const char*, const char*)> onRange)
{
    CIFColumnParser parser;
    parser.column = column;
    parser.wantsEnd = true;
    parser.onRange = std::move(onRange);
    return parser;
}

CIFColumnParser StartParser(int32_t column, std::function<void(const char*)> onStart)
{
    CIFColumnParser parser;
    parser.column = column;
    parser.onStart = std::move(onStart);
    return parser;
}

// The key of an atom by chain, residue sequence and name, for struct_conn partners.
struct PartnerKey
{
    uint32_t chain;
    int64_t sequence;
    uint32_t name;
    bool operator==(const PartnerKey& other) const
    {
        return chain == other.chain && sequence == other.sequence && name == other.name;
    }
};
struct PartnerKeyHash
{
    size_t operator()(const PartnerKey& key) const
    {
        return std::hash<int64_t>()(key.sequence * 31 + key.chain) ^ (size_t(key.name) << 1);
    }
};
uint32_t NameKey(const char name[4])
{
    uint32_t key;
    std::memcpy(&key, name, 4);
    return key;
}

constexpr double kPowers[] = {1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                              1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9};
} // namespace

MMCIFParser::MMCIFParser()
{
    RegisterStylingCategories();
    RegisterCategory("atom_site", [this] { ReadAtomSite(); });
    RegisterCategory("struct_conn", [this] { ReadStructConn(); });
}

MMCIFParser::~MMCIFParser() = default;

int64_t MMCIFParser::ParseInteger(const char* text)
{
    bool negative = false;
    if (*text == '-')
    {
        negative = true;
        ++text;
    }
    // Accumulated in 32 bits as the stored files expect; unsigned, so that an overlong
    // number wraps instead of overflowing.
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10u + uint32_t(*text++ - '0');
    const int32_t signedValue = int32_t(value);
    return negative ? -int64_t(signedValue) : int64_t(signedValue);
}

float MMCIFParser::ParseCoordinate(const char* text)
{
    int64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    // Digits past the 18th no longer fit the mantissa: they only move the decimal point.
    int droppedDigits = 0;
    int64_t exponent = 0;
    bool negative = false;
    bool negativeExponent = false;
    bool inFraction = false;
    bool inExponent = false;
    for (const char* p = text;; ++p)
    {
        const char c = *p;
        if (c >= '0' && c <= '9')
        {
            if (inExponent)
            {
                if (exponent < 100000)
                    exponent = exponent * 10 + (c - '0');
            }
            else
            {
                if (digits < 18)
                {
                    mantissa = mantissa * 10 + (c - '0');
                    if (inFraction)
                        ++fractionDigits;
                }
                else if (!inFraction)
                {
                    ++droppedDigits;
                }
                ++digits;
            }
        }
        else if (c == '-')
        {
            if (inExponent)
                negativeExponent = true;
            else
                negative = true;
        }
        else if (c == '+')
        {
            if (!inExponent)
                break;
        }
        else if (c == '.')
        {
            inFraction = true;
        }
        else if (c == 'e' || c == 'E')
        {
            inExponent = true;
        }
        else
        {
            break;
        }
    }
    if (digits == 0)
        return std::numeric_limits<float>::quiet_NaN();
    const int64_t power =
        (negativeExponent ? -exponent : exponent) - fractionDigits + droppedDigits;
    double value = double(mantissa);
    if (power >= -9 && power <= 9)
        value *= kPowers[power + 9];
    else
        value *= std::pow(10.0, double(power));
    return float(negative ? -value : value);
}

PDBMolecule* MMCIFParser::Parse(const std::string& path)
{
    StartMolecule();
    m_pendingBonds.clear();
    m_grouping = std::make_unique<ResidueGrouping>(*this, *m_molecule, m_residueMutex);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    m_fileSize = error ? 0 : int64_t(size);
    try
    {
        ParseFile(path);
    }
    catch (const std::exception& failure)
    {
        ReportFailure("Error parsing \"%s\".\n%s.", path.c_str(), failure.what());
        m_grouping.reset();
        return nullptr;
    }
    m_grouping.reset();
    if (IsCancelled())
        return nullptr;
    // A file without atom sites (another kind of file, or no structure) is no molecule.
    if (m_molecule->chains.empty())
    {
        ReportFailure("Error parsing \"%s\".\nIt holds no atom sites.", path.c_str());
        return nullptr;
    }
    SetPercentage(100);
    return m_molecule.get();
}

void MMCIFParser::UpdateProgress()
{
    const int64_t offset = GetOffset();
    if (offset < m_fileSize)
        SetPercentage(int32_t(std::lround(double(offset) * 100.0 / double(m_fileSize))));
}

// The column of the item, or of the item that stands in for it in files without it
// (label and author forms of the same field); the first one's name when both are missing.
int32_t MMCIFParser::ColumnOr(const char* name, const char* substitute)
{
    const int32_t column = GetColumn(name, false);
    if (column >= 0)
        return column;
    const int32_t other = GetColumn(substitute, false);
    return other >= 0 ? other : GetColumn(name, true);
}

void MMCIFParser::ReadAtomSite()
{
    PDBAtom atom;
    SetBlankAtom(atom);
    std::string chainKey;
    std::string insertion;
    int64_t model = 0;
    std::vector<CIFColumnParser> parsers;
    parsers.reserve(12);
    parsers.push_back(RangeParser(GetColumn("id", true), [&](const char* begin, const char*)
                                  { atom.serial = ParseInteger(begin); }));
    parsers.push_back(
        RangeParser(GetColumn("type_symbol", true),
                    [&](const char* begin, const char* end)
                    {
                        const char symbol[2] = {begin[0], end - begin >= 2 ? begin[1] : ' '};
                        LookUpElement(atom, symbol);
                    }));
    parsers.push_back(RangeParser(ColumnOr("label_atom_id", "auth_atom_id"),
                                  [&](const char* begin, const char* end)
                                  { CopyCut(atom.name, 4, begin, end); }));
    // The fourth character of a residue name stays a blank: the stored form has three.
    parsers.push_back(RangeParser(ColumnOr("auth_comp_id", "label_comp_id"),
                                  [&](const char* begin, const char* end)
                                  { CopyCut(atom.residueName, 3, begin, end); }));
    parsers.push_back(StartParser(ColumnOr("auth_seq_id", "label_seq_id"), [&](const char* begin)
                                  { atom.residueSequence = ParseInteger(begin); }));
    // Chains by the author's ids, as the structure's PDB file and its users name them; the
    // label ids (one per entity, waters and ligands apart) where the file has no others.
    parsers.push_back(RangeParser(ColumnOr("auth_asym_id", "label_asym_id"),
                                  [&](const char* begin, const char* end)
                                  {
                                      chainKey.assign(begin, end);
                                      CopyCut(atom.chainId, 2, begin, end);
                                  }));
    parsers.push_back(StartParser(GetColumn("Cartn_x", true),
                                  [&](const char* begin) { atom.x = ParseCoordinate(begin); }));
    parsers.push_back(StartParser(GetColumn("Cartn_y", true),
                                  [&](const char* begin) { atom.y = ParseCoordinate(begin); }));
    parsers.push_back(StartParser(GetColumn("Cartn_z", true),
                                  [&](const char* begin) { atom.z = ParseCoordinate(begin); }));
    const int32_t insertionColumn = GetColumn("pdbx_PDB_ins_code", false);
    parsers.push_back(RangeParser(insertionColumn,
                                  [&](const char* begin, const char* end)
                                  {
                                      // "?" and "." stand for no insertion code.
                                      if (end - begin == 1 && (*begin == '?' || *begin == '.'))
                                          insertion.clear();
                                      else
                                          insertion.assign(begin, end);
                                  }));
    const int32_t modelColumn = GetColumn("pdbx_PDB_model_num", false);
    parsers.push_back(
        StartParser(modelColumn, [&](const char* begin) { model = ParseInteger(begin); }));

    bool firstModelKnown = false;
    int64_t firstModel = 0;
    while (!IsCancelled() && ParseRow(parsers))
    {
        bool keep = true;
        if (modelColumn >= 0)
        {
            if (!firstModelKnown)
            {
                firstModel = model;
                firstModelKnown = true;
            }
            keep = model == firstModel;
        }
        if (keep)
            m_grouping->Add(atom, chainKey, atom.chainId, insertion);
        SetBlankAtom(atom);
        insertion.clear();
        UpdateProgress();
    }
    ResolvePendingBonds();
    if (!IsCancelled())
        m_grouping->Finish();
}

void MMCIFParser::ResolvePendingBonds()
{
    if (m_pendingBonds.empty())
        return;
    PDBMolecule& molecule = *m_molecule;
    std::unordered_map<PartnerKey, const PDBAtom*, PartnerKeyHash> atoms;
    for (uint32_t c = 0; c < molecule.chains.size(); ++c)
        for (const PDBAtom& atom : molecule.chains[c].atoms)
            atoms.emplace(PartnerKey{c, atom.residueSequence, NameKey(atom.name)}, &atom);
    auto find = [&](const PDBAtom& partial, const std::string& chainKey) -> const PDBAtom*
    {
        const int64_t chain = m_grouping->FindChain(chainKey);
        if (chain < 0)
            return nullptr;
        const auto found =
            atoms.find(PartnerKey{uint32_t(chain), partial.residueSequence, NameKey(partial.name)});
        return found == atoms.end() ? nullptr : found->second;
    };
    for (const PendingBond& pending : m_pendingBonds)
    {
        const PDBAtom* first = find(pending.bond.first, pending.firstChain);
        const PDBAtom* second = find(pending.bond.second, pending.secondChain);
        if (first && second && first->serial != 0 && second->serial != 0)
            molecule.bonds.push_back(PDBBond{*first, *second});
    }
}

void MMCIFParser::ReadStructConn()
{
    PendingBond pending;
    SetBlankAtom(pending.bond.first);
    SetBlankAtom(pending.bond.second);
    std::vector<CIFColumnParser> parsers;
    parsers.reserve(10);
    for (int partner = 0; partner < 2; ++partner)
    {
        PDBAtom& atom = partner == 0 ? pending.bond.first : pending.bond.second;
        std::string& chain = partner == 0 ? pending.firstChain : pending.secondChain;
        const std::string prefix = partner == 0 ? "ptnr1_" : "ptnr2_";
        parsers.push_back(RangeParser(GetColumn(prefix + "label_atom_id", true),
                                      [&atom](const char* begin, const char* end)
                                      { CopyCut(atom.name, 4, begin, end); }));
        parsers.push_back(StartParser(GetColumn(prefix + "auth_seq_id", true),
                                      [&atom](const char* begin)
                                      { atom.residueSequence = ParseInteger(begin); }));
        // The partners' chains as the atoms' own: the author's ids first.
        parsers.push_back(RangeParser(
            ColumnOr((prefix + "auth_asym_id").c_str(), (prefix + "label_asym_id").c_str()),
            [&atom, &chain](const char* begin, const char* end)
            {
                chain.assign(begin, end);
                CopyCut(atom.chainId, 2, begin, end);
            }));
    }
    while (!IsCancelled() && ParseRow(parsers))
    {
        m_pendingBonds.push_back(pending);
        UpdateProgress();
        SetBlankAtom(pending.bond.first);
        SetBlankAtom(pending.bond.second);
        pending.firstChain.clear();
        pending.secondChain.clear();
    }
}
