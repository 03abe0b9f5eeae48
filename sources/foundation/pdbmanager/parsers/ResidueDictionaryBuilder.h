#pragma once
#include "common/VeApi.h"

#include <string>

// Makes the two resources of the residue bond dictionary from a chemical-component bond
// table (the "chem_comp_bond" category of a CIF file: comp_id, atom_id_1, atom_id_2): for
// each component of at most three characters, sorted by name, the atoms that open a bond
// with the atoms they bond to, each bond listed once. Atom names are cut to four
// characters and padded with blanks. Throws what the CIF reader throws for a damaged file.
namespace ResidueDictionaryBuilder
{
struct Resources
{
    std::string header; // "het_dictionary_header"
    std::string bonds;  // "het_dictionary"
    size_t residues = 0;
    size_t bondCount = 0;
};

VE_API Resources Build(const std::string& cifPath);
// Writes "het_dictionary_header" and "het_dictionary" into the folder; false with a
// reason when a file cannot be written.
VE_API bool Write(const Resources& resources, const std::string& folder, std::string& reason);
} // namespace ResidueDictionaryBuilder
