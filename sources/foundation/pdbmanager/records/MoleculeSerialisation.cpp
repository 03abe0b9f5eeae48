#include "foundation/pdbmanager/records/MoleculeSerialisation.h"

#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
using QeSerialisation::Serialiser;

// Appends the little-endian bytes of values to one buffer; the form is written at once.
class BufferSink
{
public:
    explicit BufferSink(std::string& out) : m_out(out) {}
    template <typename T> void Put(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        m_out.append(bytes, sizeof(T));
    }
    void PutChars(const char* chars, size_t count) { m_out.append(chars, count); }

private:
    std::string& m_out;
};

// Writes every value with its own serialisation primitive (characters one byte at a time),
// so that a file that refuses one names it: "IO Error. Failed on WriteFloat ...".
class PrimitiveSink
{
public:
    explicit PrimitiveSink(Qe::FileHandle file) : m_s(std::move(file), true) {}
    template <typename T> void Put(T value)
    {
        if constexpr (std::is_same_v<T, uint32_t>)
            m_s.WriteUInt(value);
        else if constexpr (std::is_same_v<T, int32_t>)
            m_s.WriteInt(value);
        else if constexpr (std::is_same_v<T, int64_t>)
            m_s.WriteInt64(value);
        else
        {
            static_assert(std::is_same_v<T, float>);
            m_s.WriteFloat(value);
        }
    }
    void PutChars(const char* chars, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            m_s.WriteByte(chars[i]);
    }

private:
    Serialiser m_s;
};

template <typename Sink> class MoleculeWriter
{
public:
    explicit MoleculeWriter(Sink& sink) : m_sink(sink) {}

    void Marker() { m_sink.template Put<uint32_t>(1); }
    void Count(size_t count) { m_sink.template Put<int32_t>(int32_t(count)); }

    void Atom(const PDBAtom& atom)
    {
        Marker();
        m_sink.PutChars(atom.name, 4);
        m_sink.PutChars(atom.residueName, 3);
        m_sink.template Put<int64_t>(atom.serial);
        m_sink.template Put<int64_t>(atom.residueSequence);
        m_sink.template Put<float>(atom.x);
        m_sink.template Put<float>(atom.y);
        m_sink.template Put<float>(atom.z);
        m_sink.PutChars(atom.chainId, 2);
        Marker();
        m_sink.PutChars(atom.element, 2);
        m_sink.template Put<uint32_t>(atom.red);
        m_sink.template Put<uint32_t>(atom.green);
        m_sink.template Put<uint32_t>(atom.blue);
        m_sink.template Put<float>(atom.radius);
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

    void Molecule(const PDBMolecule& molecule)
    {
        Marker();
        Count(molecule.name.size());
        m_sink.PutChars(molecule.name.data(), molecule.name.size());
        Count(molecule.chains.size());
        for (const PDBChain& chain : molecule.chains)
        {
            Marker();
            m_sink.PutChars(chain.id, 2);
            Atoms(chain.atoms);
            Count(chain.residues.size());
            for (const PDBResidue& residue : chain.residues)
            {
                Marker();
                m_sink.PutChars(residue.name, 3);
                m_sink.template Put<int64_t>(residue.sequence);
                Bonds(residue.bonds);
                Atoms(residue.atoms);
            }
        }
        Bonds(molecule.bonds);
    }

private:
    Sink& m_sink;
};

// The error the serialisation primitive of T raises where the data ends, with its name
// and line: that of a read of an empty stream.
template <typename T> [[noreturn]] void ThrowShortRead()
{
    Serialiser empty(Qe::FileHandle(), false);
    T value{};
    if constexpr (std::is_same_v<T, uint32_t>)
        empty.ReadUInt(value);
    else if constexpr (std::is_same_v<T, int32_t>)
        empty.ReadInt(value);
    else if constexpr (std::is_same_v<T, int64_t>)
        empty.ReadInt64(value);
    else if constexpr (std::is_same_v<T, float>)
        empty.ReadFloat(value);
    else
    {
        static_assert(std::is_same_v<T, char>);
        empty.ReadByte(value);
    }
    QeSerialisation::ThrowIOError("Read", __LINE__); // not reached: the read above fails
}

// Reads values from a byte range; running out throws the serialisation error of the
// primitive at which the data ended. Lists grow as their records are read, so a damaged
// count claims no more memory than the records the data holds.
class MoleculeReader
{
public:
    MoleculeReader(const char* data, size_t size) : m_data(data), m_size(size) {}

    size_t Consumed() const { return m_position; }

    template <typename T> T Get()
    {
        if (m_size - m_position < sizeof(T))
            ThrowShortRead<T>();
        T value;
        std::memcpy(&value, m_data + m_position, sizeof(T));
        m_position += sizeof(T);
        return value;
    }
    // Characters, read one byte at a time: the data may end at any of them.
    void GetChars(char* chars, size_t count)
    {
        if (m_size - m_position < count)
            ThrowShortRead<char>();
        std::memcpy(chars, m_data + m_position, count);
        m_position += count;
    }
    void Marker() { Get<uint32_t>(); }
    // A count; a negative one fails as the read of the count.
    size_t Count()
    {
        const int32_t count = Get<int32_t>();
        if (count < 0)
            ThrowShortRead<int32_t>();
        return size_t(count);
    }
    // The elements already there up to the count are read into in place, the rest dropped;
    // the list grows by one element per record read.
    template <typename T, typename ReadOne> void List(std::vector<T>& list, ReadOne readOne)
    {
        const size_t count = Count();
        if (count < list.size())
            list.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            if (i == list.size())
                list.emplace_back();
            readOne(list[i]);
        }
    }

    void Atom(PDBAtom& atom)
    {
        Marker();
        GetChars(atom.name, 4);
        GetChars(atom.residueName, 3);
        atom.residueName[3] = ' ';
        atom.serial = Get<int64_t>();
        atom.residueSequence = Get<int64_t>();
        atom.x = Get<float>();
        atom.y = Get<float>();
        atom.z = Get<float>();
        GetChars(atom.chainId, 2);
        Marker();
        GetChars(atom.element, 2);
        atom.red = Get<uint32_t>();
        atom.green = Get<uint32_t>();
        atom.blue = Get<uint32_t>();
        atom.radius = Get<float>();
        atom.interactiveObject.reset();
    }
    void Atoms(std::vector<PDBAtom>& atoms)
    {
        List(atoms, [this](PDBAtom& atom) { Atom(atom); });
    }
    void Bonds(std::vector<PDBBond>& bonds)
    {
        List(bonds,
             [this](PDBBond& bond)
             {
                 Marker();
                 Atom(bond.first);
                 Atom(bond.second);
             });
    }

private:
    const char* m_data;
    size_t m_size;
    size_t m_position = 0;
};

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
    BufferSink sink(out);
    MoleculeWriter<BufferSink>(sink).Molecule(molecule);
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
    // The name's bytes are read one at a time: a length past the data fails at the byte
    // where it ends, before anything is allocated for it.
    const size_t nameLength = r.Count();
    if (nameLength > size - r.Consumed())
        ThrowShortRead<char>();
    molecule.name.resize(nameLength);
    r.GetChars(molecule.name.data(), nameLength);
    r.List(molecule.chains,
           [&r](PDBChain& chain)
           {
               r.Marker();
               r.GetChars(chain.id, 2);
               r.Atoms(chain.atoms);
               r.List(chain.residues,
                      [&r](PDBResidue& residue)
                      {
                          r.Marker();
                          r.GetChars(residue.name, 3);
                          residue.sequence = r.Get<int64_t>();
                          r.Bonds(residue.bonds);
                          r.Atoms(residue.atoms);
                      });
           });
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
    const size_t start = file.Tell();
    const std::string bytes = EncodeMolecule(molecule);
    if (file.Write(bytes.data(), bytes.size()))
        return;
    // Written again value by value, the primitive the file refuses names the failure.
    file.Seek(start);
    PrimitiveSink sink(file);
    MoleculeWriter<PrimitiveSink>(sink).Molecule(molecule);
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
