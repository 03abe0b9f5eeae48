// Writes the residue bond dictionary resources ("het_dictionary_header",
// "het_dictionary") from a chemical-component bond table in CIF form.
//   hetdictionary <chem_comp_bond.cif> <output folder>
#include "foundation/pdbmanager/parsers/ResidueDictionaryBuilder.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: hetdictionary <chem_comp_bond.cif> <output folder>\n");
        return 2;
    }
    try
    {
        const ResidueDictionaryBuilder::Resources resources =
            ResidueDictionaryBuilder::Build(argv[1]);
        std::string reason;
        if (!ResidueDictionaryBuilder::Write(resources, argv[2], reason))
        {
            std::fprintf(stderr, "hetdictionary: %s\n", reason.c_str());
            return 1;
        }
        std::printf("Residue dictionary: %zu residues, %zu bonds\n", resources.residues,
                    resources.bondCount);
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "hetdictionary: %s: %s\n", argv[1], failure.what());
        return 1;
    }
    return 0;
}
