#pragma once
#include "common/VeApi.h"
#include "foundation/pdbmanager/records/PDBMolecule.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstddef>
#include <string>

// The binary form of a molecule (little-endian, no padding), the content of the download
// cache's ".bin" files and of the store's "embeddedPDBs::" values:
//   molecule: uint32 marker 1, int32 name length, the name's bytes, int32 chain count and
//             the chains, int32 bond count and the bonds;
//   chain:    marker, id (2 bytes), int32 atom count and the atoms, int32 residue count
//             and the residues;
//   residue:  marker, name (3 bytes), int64 sequence, int32 bond count and the bonds,
//             int32 atom count and the atoms;
//   bond:     marker, the first atom, the second atom;
//   atom:     63 bytes: marker, name (4), residue name (3), int64 serial, int64 residue
//             sequence, float32 x, y, z, chain id (2), a second marker, element (2),
//             uint32 red, green, blue, float32 radius.
// Markers are written as 1 and not checked on reading. Only name, chains and bonds are
// stored; a molecule read back has its run-time state reset and no interactive spheres.
//
// Failures throw the runtime error of QeSerialisation naming the primitive that failed
// ("IO Error. Failed on WriteFloat in QeSerialisation.h line N"): the value a file refuses
// (the form is written at once; when that fails it is written again value by value to find
// it), the value at which data ends early (ReadFloat, ReadByte, ReadInt64 ...) and a
// negative count (ReadInt). Lists grow as their records are read, so a damaged count claims
// no more memory than the data holds records. A failed read leaves the molecule partly
// filled.
namespace MoleculeSerialisation
{
constexpr size_t kAtomRecordSize = 63;

// Writes at the handle's position.
VE_API void WriteMolecule(Qe::FileHandle& file, const PDBMolecule& molecule);
// The same, taking the handle by value (the store puts a molecule into a memory file).
VE_API void WriteMoleculeTo(Qe::FileHandle file, const PDBMolecule& molecule);
// Reads from the handle's position into `molecule`, replacing its persistent part; the
// position ends after the molecule.
VE_API void ReadMolecule(Qe::FileHandle& file, PDBMolecule& molecule);

// The bytes of WriteMolecule, and the read of them.
VE_API std::string EncodeMolecule(const PDBMolecule& molecule);
VE_API void DecodeMolecule(const char* data, size_t size, PDBMolecule& molecule);
} // namespace MoleculeSerialisation
