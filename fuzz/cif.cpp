// A PDBx/mmCIF file as a structure download or a user's file hands it to the mmCIF
// reader (token path, and the fixed-column path when the file declares the PDBx
// dictionary), and the same bytes to a tokenizer that reads every column of a few
// categories, as the residue dictionary's converter does.
#include "foundation/pdbmanager/parsers/MMCIFParser.h"
#include "support/FuzzSupport.h"
#include "support/ResidueDictionary.h"

#include <exception>

namespace
{
class EveryColumn : public CIFTokenizer
{
public:
    EveryColumn()
    {
        RegisterStylingCategories();
        RegisterCategory("atom_site", [this] { Read(); });
        RegisterCategory("struct_conn", [this] { Read(); }, {"atom_site"});
        RegisterCategory("chem_comp_bond", [this] { Read(); });
    }

private:
    void Read()
    {
        std::vector<CIFColumnParser> parsers;
        for (const char* name : {"id", "type_symbol", "label_atom_id", "Cartn_x", "comp_id",
                                 "atom_id_1", "ptnr1_label_atom_id"})
        {
            CIFColumnParser parser;
            parser.column = GetColumn(name, false);
            parser.wantsEnd = parser.column % 2 == 0;
            parser.onRange = [this](const char* b, const char* e) { m_length += size_t(e - b); };
            parser.onStart = [this](const char* b) { m_length += *b != 0; };
            parsers.push_back(parser);
        }
        while (ParseRow(parsers))
        {
        }
    }
    size_t m_length = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::InstallResidueDictionary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "fuzz.cif");
    MMCIFParser parser;
    parser.Parse(file.Path());
    EveryColumn tokenizer;
    try
    {
        tokenizer.ParseFile(file.Path());
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
