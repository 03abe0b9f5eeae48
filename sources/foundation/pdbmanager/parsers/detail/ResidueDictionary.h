#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The residue bond dictionary of the process, read whole from the resources
// "het_dictionary_header" (12-byte entries sorted by residue name: name, one unused byte,
// uint32 offset, uint32 atom count) and "het_dictionary" (per residue, atom entries of a
// 4-byte name, a byte n and n bonded 4-byte names) the first time it is found, and kept
// until the process ends. Without a registered resource archive it is read from data.qe
// where the engine finds it; missing resources give an empty dictionary, and the next
// call looks again.
struct ResidueDictionary
{
    std::string header;
    std::string bonds;

    static const ResidueDictionary& Get();

    size_t EntryCount() const { return header.size() / 12; }
    const char* Entry(size_t index) const { return header.data() + index * 12; }
};
