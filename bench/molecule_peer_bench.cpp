// Structure files of 1,000,000 atoms read by our readers beside gemmi's read_structure of
// the same file, in one run: a gemmi-style mmCIF file (values separated by single blanks:
// our token path), the same atoms in a PDBx-aligned file declaring dictionary 5.279 (our
// fixed-column path), and the PDB text gemmi writes of them (hybrid-36 serials). The
// files are made by gemmi from biopython's 2XHE, copied and shifted until there are
// 1,000,000 atoms. Ours builds residues with their dictionary bonds; gemmi builds its
// structure. The residue dictionary is the build's, made from pymol-data.
//
// Settings (environment):
//   VE_MOLECULE_ATOMS  atoms of the files (default 1000000)
//   VE_MOLECULE_DIR    where the files go (default /tmp/veltrin-molecules-<atoms>); they
//                      are made once and reused
// The machine may be shared: compare only figures of the same run.
#include "PeerResults.h"
#include "foundation/pdbmanager/parsers/MMCIFParser.h"
#include "foundation/pdbmanager/parsers/PDBParser.h"
#include "foundation/pdbmanager/parsers/ResidueDictionaryBuilder.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

const char* const kMakeFiles = R"PY(
import math, sys
import gemmi
atoms, folder = int(sys.argv[1]), sys.argv[2]
source = gemmi.read_structure("/usr/share/doc/python-biopython-doc/Tests/PDB/2XHE.cif.gz")
source.remove_empty_chains()
template = source[0]
per_copy = template.count_atom_sites()
structure = gemmi.Structure()
structure.name = "BIG"
structure.cell = source.cell
structure.spacegroup_hm = source.spacegroup_hm
model = gemmi.Model("1")
digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
left = atoms
copy = 0
while left > 0:
    for chain in template:
        if left <= 0:
            break
        clone = chain.clone()
        clone.name = digits[copy % len(digits)] + digits[(copy // len(digits)) % len(digits)]
        while clone.count_atom_sites() > left:
            residue = clone[len(clone) - 1]
            if len(residue) > clone.count_atom_sites() - left:
                del residue[len(residue) - 1]
            else:
                del clone[len(clone) - 1]
        shift = gemmi.Position(60.0 * (copy % 8), 60.0 * ((copy // 8) % 8), 60.0 * (copy // 64))
        for residue in clone:
            for atom in residue:
                atom.pos = atom.pos + shift
        left -= clone.count_atom_sites()
        model.add_chain(clone)
    copy += 1
structure.add_model(model)
# Every copy of a chain is a chain of its own (label_asym_id), as in a real assembly.
for chain in structure[0]:
    for residue in chain:
        residue.subchain = ""
structure.assign_subchains(True)
structure.setup_entities()
structure.assign_serial_numbers()
doc = structure.make_mmcif_document()
doc.write_file(folder + "/tokens.cif")
block = doc.sole_block()
block.set_pair("_audit_conform.dict_name", "mmcif_pdbx.dic")
block.set_pair("_audit_conform.dict_version", "5.279")
items = sum(1 for _ in block)
block.move_item(items - 2, 0)
block.move_item(items - 1, 1)
doc.write_file(folder + "/aligned.cif", gemmi.cif.Style.Aligned)
# PDBx files close every category with a comment line.
text = open(folder + "/aligned.cif").read().replace("\n\n", "\n#\n")
open(folder + "/aligned.cif", "w").write(text)
structure.shorten_chain_names()
structure.write_pdb(folder + "/structure.pdb")
print("atoms: %d count" % gemmi.read_structure(folder + "/tokens.cif")[0].count_atom_sites())
)PY";

const char* const kPeer = R"PY(
import sys, time
import gemmi
start = time.perf_counter()
structure = gemmi.read_structure(sys.argv[1])
print("gemmi_s: %f s" % (time.perf_counter() - start))
print("gemmi_atoms: %d count" % structure[0].count_atom_sites())
)PY";

// The files, made once; false when gemmi could not make them.
bool TheFiles(int64_t atoms, const fs::path& dir)
{
    if (fs::exists(dir / "done"))
        return true;
    fs::create_directories(dir);
    std::ofstream(dir / "make_files.py") << kMakeFiles;
    bool ok = false;
    RunPeer("/usr/bin/python3 '" + (dir / "make_files.py").string() + "' " + std::to_string(atoms) +
                " '" + dir.string() + "'",
            ok);
    if (ok)
        std::ofstream(dir / "done") << "1";
    return ok;
}

void RegisterDictionary(const fs::path& dir)
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    fs::create_directories(dir / "dictionary");
    std::string reason;
    ResidueDictionaryBuilder::Write(
        ResidueDictionaryBuilder::Build("/usr/share/pymol/data/chem_comp_bond-top100.cif"),
        (dir / "dictionary").string(), reason);
    Qe::FileSystem::AddResourcesSearchPath(dir / "dictionary");
}

template <typename Parser> void ReadBesideGemmi(benchmark::State& state, const char* file)
{
    const int64_t atoms = std::atoll(EnvOr("VE_MOLECULE_ATOMS", "1000000").c_str());
    const fs::path dir =
        EnvOr("VE_MOLECULE_DIR", "/tmp/veltrin-molecules-" + std::to_string(atoms));
    if (!TheFiles(atoms, dir))
    {
        state.SkipWithError("gemmi could not make the files (python3-gemmi missing?)");
        return;
    }
    RegisterDictionary(dir);
    const fs::path path = dir / file;
    std::ofstream(dir / "peer_read_structure.py") << kPeer;
    for (auto _ : state)
    {
        Parser parser;
        const auto start = Clock::now();
        PDBMolecule* molecule = parser.Parse(path.string());
        const double ours = std::chrono::duration<double>(Clock::now() - start).count();
        if (!molecule)
        {
            state.SkipWithError("our reader failed");
            return;
        }
        state.SetIterationTime(ours);
        bool ok = false;
        const auto peer = RunPeer("/usr/bin/python3 '" + (dir / "peer_read_structure.py").string() +
                                      "' '" + path.string() + "'",
                                  ok);
        if (!ok || peer.count("gemmi_s") == 0)
        {
            state.SkipWithError("the gemmi peer failed");
            return;
        }
        std::printf("%s: file_MB %.1f, atoms ours %zu gemmi %.0f, our_s %.3f, gemmi_s %.3f, "
                    "ratio_gemmi_time_to_ours %.2f x\n",
                    file, double(fs::file_size(path)) / 1e6, molecule->CountAtoms(),
                    peer.at("gemmi_atoms"), ours, peer.at("gemmi_s"), peer.at("gemmi_s") / ours);
        state.counters["our_s"] = ours;
        state.counters["gemmi_s"] = peer.at("gemmi_s");
        state.counters["speedup"] = peer.at("gemmi_s") / ours;
        state.counters["atoms"] = double(molecule->CountAtoms());
    }
}

void MmcifTokenPath(benchmark::State& state)
{
    ReadBesideGemmi<MMCIFParser>(state, "tokens.cif");
}
void MmcifFixedWidthPath(benchmark::State& state)
{
    ReadBesideGemmi<MMCIFParser>(state, "aligned.cif");
}
void PdbText(benchmark::State& state)
{
    ReadBesideGemmi<PDBParser>(state, "structure.pdb");
}
} // namespace

BENCHMARK(MmcifTokenPath)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MmcifFixedWidthPath)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PdbText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
