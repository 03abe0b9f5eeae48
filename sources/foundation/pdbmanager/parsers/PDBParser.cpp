#include "foundation/pdbmanager/parsers/PDBParser.h"

#include "foundation/pdbmanager/parsers/detail/ResidueGrouping.h"
#include "platform/MappedTextFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace
{
bool IsPdbBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\t';
}

// Upper-case or lower-case hybrid-36 digits of a whole field.
bool DecodeHybrid36(std::string_view field, int64_t& value)
{
    const bool upper = field[0] >= 'A' && field[0] <= 'Z';
    int64_t decoded = 0;
    for (char c : field)
    {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (upper && c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else if (!upper && c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        if (digit < 0)
            return false;
        decoded = decoded * 36 + digit;
    }
    int64_t power36 = 1;
    int64_t power10 = 1;
    for (size_t i = 0; i + 1 < field.size(); ++i)
        power36 *= 36;
    for (size_t i = 0; i < field.size(); ++i)
        power10 *= 10;
    value = upper ? decoded - 10 * power36 + power10 : decoded + 16 * power36 + power10;
    return true;
}

// A coordinate field: optional blanks, a decimal number, optional blanks.
bool ParseCoordinateField(std::string_view field, float& value)
{
    size_t begin = 0;
    size_t end = field.size();
    while (begin < end && IsPdbBlank(field[begin]))
        ++begin;
    while (end > begin && IsPdbBlank(field[end - 1]))
        --end;
    if (begin == end)
        return false;
    const char* first = field.data() + begin;
    const char* last = field.data() + end;
    double number = 0.0;
    const auto [stop, error] = std::from_chars(first, last, number);
    if (error != std::errc() || stop != last || !std::isfinite(number) ||
        std::fabs(number) > double(std::numeric_limits<float>::max()))
        return false;
    value = float(number);
    return true;
}

bool StartsWith(const char* line, size_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(line, prefix, n) == 0;
}

// Serial lookups of CONECT records: the atom FindAtomBySerial would return (the first
// in chain order). The index is made at the first CONECT record and kept up to date from
// then on, so that files without CONECT records never pay for it.
class SerialIndex
{
public:
    bool Active() const { return m_active; }
    void Activate(const PDBMolecule& molecule)
    {
        m_active = true;
        for (uint32_t c = 0; c < molecule.chains.size(); ++c)
        {
            const std::vector<PDBAtom>& atoms = molecule.chains[c].atoms;
            for (uint32_t a = 0; a < atoms.size(); ++a)
                Add(atoms[a].serial, c, a);
        }
    }
    void Add(int64_t serial, uint32_t chain, uint32_t atom)
    {
        auto [entry, inserted] = m_index.try_emplace(serial, Position{chain, atom});
        if (!inserted && chain < entry->second.chain)
            entry->second = Position{chain, atom};
    }
    const PDBAtom* Find(const PDBMolecule& molecule, int64_t serial) const
    {
        if (serial == 0)
            return nullptr;
        const auto found = m_index.find(serial);
        if (found == m_index.end())
            return nullptr;
        return &molecule.chains[found->second.chain].atoms[found->second.atom];
    }

private:
    struct Position
    {
        uint32_t chain;
        uint32_t atom;
    };
    bool m_active = false;
    std::unordered_map<int64_t, Position> m_index;
};

struct PairHash
{
    size_t operator()(const std::pair<int64_t, int64_t>& pair) const
    {
        return std::hash<int64_t>()(pair.first * 1000003 ^ pair.second);
    }
};
} // namespace

int64_t PDBParser::ParseColumnInteger(std::string_view field, bool* valid)
{
    if (valid)
        *valid = true;
    if (field.empty())
        return 0;
    const char lead = field[0];
    if ((lead >= 'A' && lead <= 'Z') || (lead >= 'a' && lead <= 'z'))
    {
        int64_t value = 0;
        if (DecodeHybrid36(field, value))
            return value;
        if (valid)
            *valid = false;
        return 0;
    }
    int64_t sum = 0;
    int64_t place = 1;
    for (size_t i = field.size(); i-- > 0;)
    {
        const char c = field[i];
        if (c == ' ')
            break;
        if (c == '-')
            return -sum;
        if (c < '0' || c > '9')
        {
            if (valid)
                *valid = false;
            return 0;
        }
        sum += int64_t(c - '0') * place;
        place *= 10;
    }
    return sum;
}

PDBMolecule* PDBParser::Parse(const std::string& path)
{
    if (IsCancelled())
        return nullptr;
    Platform::MappedTextFile file;
    if (!file.Open(path) || file.Size() == 0)
    {
        ReportFailure("Error parsing \"%s\". File size is 0.", path.c_str());
        return nullptr;
    }
    StartMolecule();
    if (!ReadLines(path, file.Data(), file.Size()))
        return nullptr;
    if (IsCancelled())
        return nullptr;
    // A file of no atom record (another kind of file, or no structure) is no molecule.
    if (m_molecule->chains.empty())
    {
        ReportFailure("Error parsing \"%s\". It holds no ATOM or HETATM record.", path.c_str());
        return nullptr;
    }
    return m_molecule.get();
}

bool PDBParser::ReadLines(const std::string& path, const char* data, size_t size)
{
    PDBMolecule& molecule = *m_molecule;
    ResidueGrouping grouping(*this, molecule, m_residueMutex);
    SerialIndex serials;
    std::unordered_set<std::pair<int64_t, int64_t>, PairHash> bonded;
    // Lines end at LF; a file without any LF is read as CR-delimited.
    const char delimiter = std::memchr(data, '\n', size) ? '\n' : '\r';
    const char* end = data + size;
    const char* line = data;
    int32_t lineNumber = 0;
    bool firstModelRead = false;
    while (line < end && !IsCancelled())
    {
        const char* stop =
            static_cast<const char*>(std::memchr(line, delimiter, size_t(end - line)));
        const char* lineEnd = stop ? stop : end;
        const size_t length = size_t(lineEnd - line);
        ++lineNumber;
        const char* next = stop ? stop + 1 : end;

        if (length >= 6 && (StartsWith(line, length, "ATOM") || StartsWith(line, length, "HETATM")))
        {
            if (firstModelRead)
            {
                line = next;
                continue;
            }
            PDBAtom atom;
            atom.element[0] = atom.element[1] = ' ';
            atom.red = 0;
            atom.green = 204;
            atom.blue = 0;
            atom.radius = 0.9f;
            char symbol[2] = {' ', ' '};
            if (length >= 78 && line[76] != ' ')
            {
                symbol[0] = line[76];
                symbol[1] = line[77];
            }
            else if (length >= 78 && line[77] != ' ')
            {
                symbol[0] = line[77];
            }
            else if (length >= 14)
            {
                if (line[12] == ' ')
                    symbol[0] = line[13];
                else
                {
                    symbol[0] = line[12];
                    symbol[1] = line[13];
                }
            }
            bool valid = true;
            char insertion = ' ';
            if (length >= 26)
            {
                LookUpElement(atom, symbol);
                bool serialValid = true;
                bool sequenceValid = true;
                atom.serial = ParseColumnInteger(std::string_view(line + 6, 5), &serialValid);
                atom.residueSequence =
                    ParseColumnInteger(std::string_view(line + 22, 4), &sequenceValid);
                valid = serialValid && sequenceValid;
                std::memcpy(atom.name, line + 12, 4);
                std::memcpy(atom.residueName, line + 17, 3);
                atom.chainId[0] = line[21];
                if (length >= 27)
                    insertion = line[26];
            }
            // A line that stops before its coordinates is no atom: at the origin it would
            // be drawn where nothing is.
            if (length < 54)
            {
                ReportFailure("Error parsing \"%s\".\n%s record on line %d ends at column %d, "
                              "before the end of its coordinates (columns 31-54).",
                              path.c_str(), StartsWith(line, length, "ATOM") ? "ATOM" : "HETATM",
                              lineNumber, int(length));
                return false;
            }
            if (valid)
            {
                valid = ParseCoordinateField(std::string_view(line + 30, 8), atom.x) &&
                        ParseCoordinateField(std::string_view(line + 38, 8), atom.y) &&
                        ParseCoordinateField(std::string_view(line + 46, 8), atom.z);
            }
            if (!valid)
            {
                ReportFailure("Error parsing \"%s\".\n%s record is malformed on line %d.",
                              path.c_str(), StartsWith(line, length, "ATOM") ? "ATOM" : "HETATM",
                              lineNumber);
                return false;
            }
            if (atom.residueName[0] == ' ')
            {
                if (atom.residueName[1] == ' ')
                {
                    atom.residueName[0] = atom.residueName[2];
                    atom.residueName[1] = ' ';
                    atom.residueName[2] = ' ';
                }
                else
                {
                    atom.residueName[0] = atom.residueName[1];
                    atom.residueName[1] = atom.residueName[2];
                    atom.residueName[2] = ' ';
                }
            }
            const std::string_view chainKey(atom.chainId, 1);
            const std::string_view insertionCode = insertion == ' ' || insertion == '\r'
                                                       ? std::string_view()
                                                       : std::string_view(&insertion, 1);
            const ResidueGrouping::Placed placed =
                grouping.Add(atom, chainKey, atom.chainId, insertionCode);
            if (serials.Active())
                serials.Add(atom.serial, placed.chain, placed.atom);
        }
        else if (length >= 6 && StartsWith(line, length, "ENDMDL"))
        {
            firstModelRead = true;
        }
        else if (length >= 11 && StartsWith(line, length, "CONECT"))
        {
            if (!serials.Active())
                serials.Activate(molecule);
            const PDBAtom* a =
                serials.Find(molecule, ParseColumnInteger(std::string_view(line + 6, 5)));
            if (a)
            {
                for (size_t column = 11; column + 5 <= length && column < 31; column += 5)
                {
                    bool fieldValid = true;
                    const int64_t serial =
                        ParseColumnInteger(std::string_view(line + column, 5), &fieldValid);
                    const PDBAtom* b = fieldValid ? serials.Find(molecule, serial) : nullptr;
                    if (!b)
                        continue;
                    const auto key = std::minmax(a->serial, b->serial);
                    if (bonded.insert({key.first, key.second}).second)
                        molecule.bonds.push_back(PDBBond{*a, *b});
                }
            }
        }
        SetPercentage(int32_t(std::lround(double(next - data) * 100.0 / double(size))));
        line = next;
    }
    if (!IsCancelled())
        grouping.Finish();
    return true;
}
