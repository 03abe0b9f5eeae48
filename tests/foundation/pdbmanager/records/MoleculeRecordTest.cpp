#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{
PDBAtom RecordAtom(int64_t serial, char chain)
{
    PDBAtom atom;
    std::memcpy(atom.name, " CA ", 4);
    std::memcpy(atom.residueName, "ALA ", 4);
    atom.serial = serial;
    atom.residueSequence = 7;
    atom.x = 1.5f;
    atom.y = -2.25f;
    atom.z = 3.0f;
    atom.chainId[0] = chain;
    std::memcpy(atom.element, "C ", 2);
    atom.red = 35;
    atom.green = 36;
    atom.blue = 37;
    atom.radius = 0.85f;
    return atom;
}

PDBMolecule OneAtomMolecule()
{
    PDBMolecule molecule;
    PDBChain& chain = molecule.chains.emplace_back();
    chain.id[0] = 'A';
    PDBResidue& residue = chain.residues.emplace_back();
    std::memcpy(residue.name, "ALA", 3);
    residue.sequence = 7;
    residue.atoms.push_back(RecordAtom(1, 'A'));
    chain.atoms.push_back(RecordAtom(1, 'A'));
    return molecule;
}

template <typename T> T At(const std::string& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}
} // namespace

TEST(MoleculeRecord, EmptyMoleculeIsSixteenBytes)
{
    const std::string bytes = MoleculeSerialisation::EncodeMolecule(PDBMolecule());
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(At<uint32_t>(bytes, 0), 1u);
    EXPECT_EQ(At<int32_t>(bytes, 4), 0);
    EXPECT_EQ(At<int32_t>(bytes, 8), 0);
    EXPECT_EQ(At<int32_t>(bytes, 12), 0);
}

TEST(MoleculeRecord, OneAtomMoleculeLaysOutItsAtomTwice)
{
    const std::string bytes = MoleculeSerialisation::EncodeMolecule(OneAtomMolecule());
    ASSERT_EQ(bytes.size(), 179u);
    // Chain record: marker, id, atom count, then the atom at offset 22.
    EXPECT_EQ(At<uint32_t>(bytes, 12), 1u);
    EXPECT_EQ(bytes.substr(16, 2), "A ");
    EXPECT_EQ(At<int32_t>(bytes, 18), 1);
    const size_t atom = 22;
    EXPECT_EQ(At<uint32_t>(bytes, atom), 1u);
    EXPECT_EQ(bytes.substr(atom + 4, 4), " CA ");
    EXPECT_EQ(bytes.substr(atom + 8, 3), "ALA");
    EXPECT_EQ(At<int64_t>(bytes, atom + 11), 1);
    EXPECT_EQ(At<int64_t>(bytes, atom + 19), 7);
    EXPECT_EQ(At<float>(bytes, atom + 27), 1.5f);
    EXPECT_EQ(At<float>(bytes, atom + 31), -2.25f);
    EXPECT_EQ(At<float>(bytes, atom + 35), 3.0f);
    EXPECT_EQ(bytes.substr(atom + 39, 2), "A ");
    EXPECT_EQ(At<uint32_t>(bytes, atom + 41), 1u);
    EXPECT_EQ(bytes.substr(atom + 45, 2), "C ");
    EXPECT_EQ(At<uint32_t>(bytes, atom + 47), 35u);
    EXPECT_EQ(At<uint32_t>(bytes, atom + 51), 36u);
    EXPECT_EQ(At<uint32_t>(bytes, atom + 55), 37u);
    EXPECT_EQ(At<float>(bytes, atom + 59), 0.85f);
    // Residue count, then the residue: marker, name, sequence, bond count, atom count.
    const size_t residue = atom + 63 + 4;
    EXPECT_EQ(At<int32_t>(bytes, atom + 63), 1);
    EXPECT_EQ(bytes.substr(residue + 4, 3), "ALA");
    EXPECT_EQ(At<int64_t>(bytes, residue + 7), 7);
    EXPECT_EQ(At<int32_t>(bytes, residue + 15), 0);
    EXPECT_EQ(At<int32_t>(bytes, residue + 19), 1);
    // The molecule's bond count closes the record.
    EXPECT_EQ(At<int32_t>(bytes, 175), 0);
}

TEST(MoleculeRecord, RoundTripRestoresPersistentPartAndResetsRunTimeState)
{
    PDBMolecule molecule = OneAtomMolecule();
    molecule.name = "1ABC";
    PDBChain& second = molecule.chains.emplace_back();
    second.id[0] = 'B';
    second.atoms.push_back(RecordAtom(2, 'B'));
    second.residues.push_back(molecule.chains[0].residues[0]);
    second.residues[0].bonds.push_back(PDBBond{RecordAtom(1, 'A'), RecordAtom(2, 'B')});
    molecule.bonds.push_back(PDBBond{RecordAtom(2, 'B'), RecordAtom(1, 'A')});
    // A fourth residue-name character other than a blank is not stored.
    molecule.chains[0].atoms[0].residueName[3] = 'X';

    const std::string bytes = MoleculeSerialisation::EncodeMolecule(molecule);
    PDBMolecule back;
    back.picked = true;
    back.hovered = true;
    back.focusText = "left over";
    back.focusAtom = RecordAtom(9, 'Z');
    MoleculeSerialisation::DecodeMolecule(bytes.data(), bytes.size(), back);

    molecule.chains[0].atoms[0].residueName[3] = ' ';
    EXPECT_EQ(back.name, "1ABC");
    EXPECT_EQ(back.chains, molecule.chains);
    EXPECT_EQ(back.bonds, molecule.bonds);
    EXPECT_FALSE(back.picked);
    EXPECT_FALSE(back.hovered);
    EXPECT_TRUE(back.focusText.empty());
    EXPECT_EQ(back.focusAtom.serial, 0);
    EXPECT_EQ(back.chains[0].atoms[0].interactiveObject, nullptr);
}

TEST(MoleculeRecord, ReadsAndWritesThroughFileHandles)
{
    VeTest::TempDir folder;
    const PDBMolecule molecule = OneAtomMolecule();
    {
        Qe::FileHandle file(std::make_unique<Qe::CFile>(folder / "1ABC.bin", Qe::IFile::FILE_WRITE),
                            folder / "1ABC.bin");
        ASSERT_TRUE(file.Valid());
        MoleculeSerialisation::WriteMolecule(file, molecule);
        // A second molecule behind the first: the read stops at the end of the first.
        MoleculeSerialisation::WriteMoleculeTo(file, PDBMolecule());
    }
    Qe::FileHandle file(std::make_unique<Qe::CFile>(folder / "1ABC.bin", Qe::IFile::FILE_READ),
                        folder / "1ABC.bin");
    ASSERT_TRUE(file.Valid());
    EXPECT_EQ(file.GetSize(), 179u + 16u);
    PDBMolecule back;
    MoleculeSerialisation::ReadMolecule(file, back);
    EXPECT_EQ(back.chains, molecule.chains);
    EXPECT_EQ(file.Tell(), 179u);

    std::string bytes = MoleculeSerialisation::EncodeMolecule(molecule);
    Qe::FileHandle memory(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    PDBMolecule fromMemory;
    MoleculeSerialisation::ReadMolecule(memory, fromMemory);
    EXPECT_EQ(fromMemory.chains, molecule.chains);
}

TEST(MoleculeRecord, MarkersOtherThanOneAreAccepted)
{
    std::string bytes = MoleculeSerialisation::EncodeMolecule(OneAtomMolecule());
    const uint32_t seven = 7;
    for (size_t offset : {size_t(0), size_t(12), size_t(22), size_t(22 + 41)})
        std::memcpy(bytes.data() + offset, &seven, 4);
    PDBMolecule back;
    MoleculeSerialisation::DecodeMolecule(bytes.data(), bytes.size(), back);
    EXPECT_EQ(back.chains, OneAtomMolecule().chains);
}

namespace
{
// The text of the error a call throws, or "" when it throws none.
template <typename Call> std::string Failure(Call call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& failure)
    {
        return failure.what();
    }
    return "";
}

// The one-atom molecule named "AB": name bytes at 8 and 9, the chain's atom at 24 with its
// serial at 35, its x at 51.
PDBMolecule NamedMolecule()
{
    PDBMolecule molecule = OneAtomMolecule();
    molecule.name = "AB";
    return molecule;
}

// Where the bytes end, and the primitive that fails there.
struct Cut
{
    size_t size;
    const char* primitive;
};
const Cut kCuts[] = {{2, "UInt"}, {6, "Int"}, {9, "Byte"}, {38, "Int64"}, {53, "Float"}};
} // namespace

TEST(MoleculeRecord, AFileThatTakesNoMoreNamesThePrimitiveItRefused)
{
    for (const Cut& cut : kCuts)
    {
        Qe::FileHandle file(std::make_unique<Qe::MemoryFile>(nullptr, cut.size), {});
        const std::string text =
            Failure([&] { MoleculeSerialisation::WriteMolecule(file, NamedMolecule()); });
        EXPECT_EQ(text.rfind(std::string("IO Error. Failed on Write") + cut.primitive +
                                 " in QeSerialisation.h line ",
                             0),
                  0u)
            << cut.size << ": " << text;
    }
}

TEST(MoleculeRecord, DataThatEndsEarlyNamesThePrimitiveWhereItEnds)
{
    const std::string whole = MoleculeSerialisation::EncodeMolecule(NamedMolecule());
    ASSERT_EQ(whole.size(), 181u);
    for (const Cut& cut : kCuts)
    {
        PDBMolecule back;
        const std::string text =
            Failure([&] { MoleculeSerialisation::DecodeMolecule(whole.data(), cut.size, back); });
        EXPECT_EQ(text.rfind(std::string("IO Error. Failed on Read") + cut.primitive +
                                 " in QeSerialisation.h line ",
                             0),
                  0u)
            << cut.size << ": " << text;
    }

    // Counts and lengths that the bytes cannot hold fail where the data ends, without room
    // made for them first; a negative count fails as the read of the count.
    const int32_t many = 0x7fffffff, minusOne = -1;
    struct Damage
    {
        size_t offset;
        int32_t value;
        const char* failure;
    };
    const Damage damages[] = {
        {4, many, "ReadByte"},     // the name's length
        {10, minusOne, "ReadInt"}, // the chain count
        {10, many, "Read"},        // the chain count: garbage chains until the data ends
        {20, many, "Read"},        // the chain's atom count
    };
    for (const Damage& damage : damages)
    {
        std::string bytes = whole;
        std::memcpy(bytes.data() + damage.offset, &damage.value, 4);
        PDBMolecule back;
        const std::string text = Failure(
            [&] { MoleculeSerialisation::DecodeMolecule(bytes.data(), bytes.size(), back); });
        EXPECT_EQ(text.rfind(std::string("IO Error. Failed on ") + damage.failure, 0), 0u)
            << damage.offset << ": " << text;
    }
}

TEST(MoleculeRecord, FindAtomBySerialTakesTheEarlierChainAndNeverZero)
{
    PDBMolecule molecule;
    for (char id : {'A', 'B'})
    {
        PDBChain& chain = molecule.chains.emplace_back();
        chain.id[0] = id;
        chain.atoms.push_back(RecordAtom(0, id));
        chain.atoms.push_back(RecordAtom(5, id));
    }
    EXPECT_EQ(molecule.FindAtomBySerial(0).serial, 0);
    EXPECT_EQ(molecule.FindAtomBySerial(0).chainId[0], ' ');
    EXPECT_EQ(molecule.FindAtomBySerial(5).chainId[0], 'A');
    EXPECT_EQ(molecule.FindAtomBySerial(6).serial, 0);
}
