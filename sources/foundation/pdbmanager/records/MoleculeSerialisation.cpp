#include "foundation/pdbmanager/records/MoleculeSerialisation.h"

#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <cstring>
#include <vector>

namespace
{
// Appends the little-endian bytes of values to one buffer; the form is written at once.
class MoleculeWriter
{
public:
    explicit MoleculeWriter(std::string& out) : m_out(out) {}

    template <typename T> void Put(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        m_out.append(bytes, sizeof(T));
    }
    void PutChars(const char* chars, size_t count) { m_out.append(chars, count); }
    void Marker() { Put<uint32_t>(1); }
    void Count(size_t count) { Put<int32_t>(int32_t(count)); }

    void Atom(const PDBAtom& atom)
    {
        Marker();
        PutChars(atom.name, 4);
        PutChars(atom.residueName, 3);
        Put<int64_t>(atom.serial);
        Put<int64_t>(atom.residueSequence);
        Put<float>(atom.x);
        Put<float>(atom.y);
        Put<float>(atom.z);
        PutChars(atom.chainId, 2);
        Marker();
        PutChars(atom.element, 2);
        Put<uint32_t>(atom.red);
        Put<uint32_t>(atom.green);
        Put<uint32_t>(atom.blue);
        Put<float>(atom.radius);
    }
    void Bonds(const std::vector<PDBBond>& bonds)
    {
        Count(bonds.size());
        for (const PDBBond& bond : bonds)
        {
            Marker();
            Atom(bond.first);
            Atom(bond.second);
        }
    }
    void Atoms(const std::vector<PDBAtom>& atoms)
    {
        Count(atoms.size());
        for (const PDBAtom& atom : atoms)
            Atom(atom);
    }

private:
    std::string& m_out;
};

// Reads values from a byte range; running out throws the serialisation error of the
// value that did not fit, and counts are held to what the remaining bytes could hold
// before anything is allocated for them.
class MoleculeReader
{
public:
    MoleculeReader(const char* data, size_t size) : m_data(data), m_size(size) {}

    size_t Consumed() const { return m_position; }

    template <typename T> T Get(const char* operation, int line)
    {
        if (m_size - m_position < sizeof(T))
            QeSerialisation::ThrowIOError(operation, line);
        T value;
        std::memcpy(&value, m_data + m_position, sizeof(T));
        m_position += sizeof(T);
        return value;
    }
    void GetChars(char* chars, size_t count)
    {
        if (m_size - m_position < count)
            QeSerialisation::ThrowIOError("ReadByte", __LINE__);
        std::memcpy(chars, m_data + m_position, count);
        m_position += count;
    }
    void Marker() { Get<uint32_t>("ReadUInt", __LINE__); }
    // A count of records that take at least minimumSize bytes each.
    size_t Count(size_t minimumSize)
    {
        const int32_t count = Get<int32_t>("ReadInt", __LINE__);
        if (count < 0 || size_t(count) > (m_size - m_position) / minimumSize)
            QeSerialisation::ThrowIOError("ReadInt", __LINE__);
        return size_t(count);
    }

    void Atom(PDBAtom& atom)
    {
        Marker();
        GetChars(atom.name, 4);
        GetChars(atom.residueName, 3);
        atom.residueName[3] = ' ';
        atom.serial = Get<int64_t>("ReadInt64", __LINE__);
        atom.residueSequence = Get<int64_t>("ReadInt64", __LINE__);
        atom.x = Get<float>("ReadFloat", __LINE__);
        atom.y = Get<float>("ReadFloat", __LINE__);
        atom.z = Get<float>("ReadFloat", __LINE__);
        GetChars(atom.chainId, 2);
        Marker();
        GetChars(atom.element, 2);
        atom.red = Get<uint32_t>("ReadUInt", __LINE__);
        atom.green = Get<uint32_t>("ReadUInt", __LINE__);
        atom.blue = Get<uint32_t>("ReadUInt", __LINE__);
        atom.radius = Get<float>("ReadFloat", __LINE__);
        atom.interactiveObject.reset();
    }
    void Atoms(std::vector<PDBAtom>& atoms)
    {
        atoms.resize(Count(MoleculeSerialisation::kAtomRecordSize));
        for (PDBAtom& atom : atoms)
            Atom(atom);
    }
    void Bonds(std::vector<PDBBond>& bonds)
    {
        bonds.resize(Count(4 + 2 * MoleculeSerialisation::kAtomRecordSize));
        for (PDBBond& bond : bonds)
        {
            Marker();
            Atom(bond.first);
            Atom(bond.second);
        }
    }

private:
    const char* m_data;
    size_t m_size;
    size_t m_position = 0;
};

constexpr size_t kChainMinimumSize = 4 + 2 + 4 + 4;
constexpr size_t kResidueMinimumSize = 4 + 3 + 8 + 4 + 4;
} // namespace

namespace MoleculeSerialisation
{
std::string EncodeMolecule(const PDBMolecule& molecule)
{
    size_t atoms = 0;
    for (const PDBChain& chain : molecule.chains)
        atoms += chain.atoms.size();
    std::string out;
    out.reserve(16 + 2 * atoms * kAtomRecordSize);
    MoleculeWriter w(out);
    w.Marker();
    w.Count(molecule.name.size());
    w.PutChars(molecule.name.data(), molecule.name.size());
    w.Count(molecule.chains.size());
    for (const PDBChain& chain : molecule.chains)
    {
        w.Marker();
        w.PutChars(chain.id, 2);
        w.Atoms(chain.atoms);
        w.Count(chain.residues.size());
        for (const PDBResidue& residue : chain.residues)
        {
            w.Marker();
            w.PutChars(residue.name, 3);
            w.Put<int64_t>(residue.sequence);
            w.Bonds(residue.bonds);
            w.Atoms(residue.atoms);
        }
    }
    w.Bonds(molecule.bonds);
    return out;
}

namespace
{
size_t DecodeCounted(const char* data, size_t size, PDBMolecule& molecule)
{
    MoleculeReader r(data, size);
    molecule.focusAtom = PDBAtom();
    molecule.focusResidue = PDBResidue();
    molecule.picked = false;
    molecule.hovered = false;
    molecule.focusText.clear();
    r.Marker();
    molecule.name.resize(r.Count(1));
    r.GetChars(molecule.name.data(), molecule.name.size());
    molecule.chains.resize(r.Count(kChainMinimumSize));
    for (PDBChain& chain : molecule.chains)
    {
        r.Marker();
        r.GetChars(chain.id, 2);
        r.Atoms(chain.atoms);
        chain.residues.resize(r.Count(kResidueMinimumSize));
        for (PDBResidue& residue : chain.residues)
        {
            r.Marker();
            r.GetChars(residue.name, 3);
            residue.sequence = r.Get<int64_t>("ReadInt64", __LINE__);
            r.Bonds(residue.bonds);
            r.Atoms(residue.atoms);
        }
    }
    r.Bonds(molecule.bonds);
    return r.Consumed();
}
} // namespace

void DecodeMolecule(const char* data, size_t size, PDBMolecule& molecule)
{
    DecodeCounted(data, size, molecule);
}

void WriteMolecule(Qe::FileHandle& file, const PDBMolecule& molecule)
{
    const std::string bytes = EncodeMolecule(molecule);
    if (!file.Write(bytes.data(), bytes.size()))
        QeSerialisation::ThrowIOError("WriteInt", __LINE__);
}

void WriteMoleculeTo(Qe::FileHandle file, const PDBMolecule& molecule)
{
    WriteMolecule(file, molecule);
}

void ReadMolecule(Qe::FileHandle& file, PDBMolecule& molecule)
{
    const size_t start = file.Tell();
    const size_t size = file.GetSize();
    const size_t remaining = size > start ? size - start : 0;
    size_t consumed = 0;
    if (const char* pointer = file.GetPointerConst())
    {
        // A memory file (a store value): read in place.
        consumed = DecodeCounted(pointer + start, remaining, molecule);
    }
    else
    {
        std::string bytes(remaining, '\0');
        size_t read = 0;
        if (!file.Read(bytes.data(), remaining, &read) || read != remaining)
            QeSerialisation::ThrowIOError("ReadByte", __LINE__);
        consumed = DecodeCounted(bytes.data(), bytes.size(), molecule);
    }
    file.Seek(start + consumed);
}
} // namespace MoleculeSerialisation
