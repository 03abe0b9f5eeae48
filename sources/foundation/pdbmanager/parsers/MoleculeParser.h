#pragma once
#include "common/VeApi.h"
#include "foundation/pdbmanager/parsers/PDBElement.h"
#include "foundation/pdbmanager/records/PDBMolecule.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The base of the two structure readers (PDB text and mmCIF): the molecule being built,
// the element table that gives each atom its colour and radius, the residue bond
// dictionary ("het_dictionary" and "het_dictionary_header" among the resources, loaded
// once per process by the first parser made) from which the bonds inside residues are
// made, a progress percentage and a cancel flag.
//
// One parse at a time, on the caller's thread; Cancel and GetPercentage may be called
// from any other thread. Failures of a parse are logged as errors naming the file and
// the parse returns null; a parse cancelled returns null without a message.
class VE_API MoleculeParser
{
public:
    // A residue's entry in the dictionary header: where its atom entries lie in the
    // dictionary and how many there are.
    struct DictionaryEntry
    {
        char name[3] = {0, 0, 0};
        uint32_t offset = 0;
        uint32_t atomCount = 0;
    };

    MoleculeParser();
    virtual ~MoleculeParser();
    MoleculeParser(const MoleculeParser&) = delete;
    MoleculeParser& operator=(const MoleculeParser&) = delete;

    // The molecule read from the file, owned by the parser until the next parse or the
    // parser's end; null after a failure or a cancel.
    virtual PDBMolecule* Parse(const std::string& path) = 0;

    void Cancel() { m_cancelled.exchange(true); }
    bool IsCancelled() const { return m_cancelled.load(); }
    int32_t GetPercentage() const { return m_percentage.load(std::memory_order_relaxed); }
    // The molecule of the last parse (also a partly built one after a failure).
    PDBMolecule* GetMolecule() const { return m_molecule.get(); }

    // Copies the element fields of the entry for the symbol into the atom, or the
    // unknown-element fields (blanks, colour (0, 204, 0), radius 0.9). The symbol is
    // compared without regard to case; a tab, line break or zero counts as a blank and
    // a symbol written right-justified is read left-justified, so " C", "C\t" and "c"
    // all find carbon, and a blank symbol finds nothing.
    void LookUpElement(PDBAtom& atom, const char symbol[2]) const;
    // The residue's header entry, or false.
    bool FindDictionaryEntry(const char name[3], DictionaryEntry& entry);
    // Appends to the residue's bonds those the dictionary lists for its atoms.
    void MakeResidueBonds(PDBResidue& residue);

    // The number of entries of the process's dictionary (0 when its resources are missing).
    static size_t GetDictionarySize();

protected:
    // Deletes the previous molecule and starts an empty one.
    PDBMolecule& StartMolecule();
    void SetPercentage(int32_t percentage)
    {
        m_percentage.store(percentage, std::memory_order_relaxed);
    }
    // A failure the user should see, logged as an error.
    static void ReportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

    std::unique_ptr<PDBMolecule> m_molecule;
    std::mutex m_residueMutex;

private:
    std::unordered_map<uint32_t, DictionaryEntry> m_dictionaryCache;
    std::unordered_set<std::string> m_missingResidues;
    // The atom names of the residue being bonded, as 32-bit keys (reused).
    std::vector<uint32_t> m_nameKeys;
    std::array<const PDBElement*, 27 * 27> m_elements{};
    std::atomic<int32_t> m_percentage{0};
    std::atomic<bool> m_cancelled{false};
};
