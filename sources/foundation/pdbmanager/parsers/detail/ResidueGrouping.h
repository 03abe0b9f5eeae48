#pragma once
#include "foundation/pdbmanager/parsers/MoleculeParser.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How both readers place atoms, in file order: into the chain of their chain key (the
// whole identifier the file gives, while the stored id keeps its first one or two
// characters), a chain seen before taking the atoms again; into the chain's last residue
// while sequence number and insertion code stay the same, else into a new one. Each
// residue gets its dictionary bonds once it is complete: when its chain starts another
// residue, when the file moves on to another chain, or at the end. A residue that gains
// atoms after that (its chain came back to it) has its bonds made again from all of them.
class ResidueGrouping
{
public:
    struct Placed
    {
        uint32_t chain;
        uint32_t atom;
    };

    ResidueGrouping(MoleculeParser& parser, PDBMolecule& molecule, std::mutex& residueMutex)
        : m_parser(parser), m_molecule(molecule), m_residueMutex(residueMutex)
    {
    }

    Placed Add(const PDBAtom& atom, std::string_view chainKey, const char storedId[2],
               std::string_view insertion)
    {
        if (m_current < 0 || m_states[size_t(m_current)].key != chainKey)
        {
            if (m_current >= 0)
                Complete(size_t(m_current));
            const auto found = m_byKey.find(std::string(chainKey));
            if (found != m_byKey.end())
            {
                m_current = int64_t(found->second);
            }
            else
            {
                PDBChain& chain = m_molecule.chains.emplace_back();
                chain.id[0] = storedId[0];
                chain.id[1] = storedId[1];
                m_states.push_back(ChainState{std::string(chainKey), std::string(), true});
                m_current = int64_t(m_molecule.chains.size() - 1);
                m_byKey.emplace(std::string(chainKey), uint32_t(m_current));
            }
        }
        const size_t index = size_t(m_current);
        PDBChain& chain = m_molecule.chains[index];
        ChainState& state = m_states[index];
        if (!chain.residues.empty() && chain.residues.back().sequence == atom.residueSequence &&
            state.lastInsertion == insertion)
        {
            if (state.lastCompleted)
            {
                chain.residues.back().bonds.clear();
                state.lastCompleted = false;
            }
        }
        else
        {
            Complete(index);
            std::lock_guard<std::mutex> lock(m_residueMutex);
            PDBResidue& residue = chain.residues.emplace_back();
            residue.name[0] = atom.residueName[0];
            residue.name[1] = atom.residueName[1];
            residue.name[2] = atom.residueName[2];
            residue.sequence = atom.residueSequence;
            state.lastInsertion.assign(insertion.data(), insertion.size());
            state.lastCompleted = false;
        }
        chain.residues.back().atoms.push_back(atom);
        chain.atoms.push_back(atom);
        return Placed{uint32_t(index), uint32_t(chain.atoms.size() - 1)};
    }

    // Completes the last residue of every chain.
    void Finish()
    {
        for (size_t i = 0; i < m_states.size(); ++i)
            Complete(i);
    }

    // The chain of a whole chain key, or -1.
    int64_t FindChain(std::string_view chainKey) const
    {
        const auto found = m_byKey.find(std::string(chainKey));
        return found == m_byKey.end() ? -1 : int64_t(found->second);
    }

private:
    struct ChainState
    {
        std::string key;
        std::string lastInsertion;
        bool lastCompleted;
    };

    void Complete(size_t index)
    {
        ChainState& state = m_states[index];
        PDBChain& chain = m_molecule.chains[index];
        if (state.lastCompleted || chain.residues.empty())
            return;
        m_parser.MakeResidueBonds(chain.residues.back());
        state.lastCompleted = true;
    }

    MoleculeParser& m_parser;
    PDBMolecule& m_molecule;
    std::mutex& m_residueMutex;
    std::vector<ChainState> m_states;
    std::unordered_map<std::string, uint32_t> m_byKey;
    int64_t m_current = -1;
};
