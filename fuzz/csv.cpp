// A multivariate CSV file as a project import reads it: the table with and without a
// header line, its stored form written and read back (which must give the same bytes
// again), and the input itself taken as a stored table from a damaged project store.
#include "foundation/multivariatedata/CSVReader.h"
#include "foundation/multivariatedata/TableSerialisation.h"
#include "projectfileio/DBAccessor.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool header : {true, false})
    {
        Ve::Result<MVD::CSVTable> read = MVD::CSVReader::Read(text, header, "fuzz");
        if (!read)
            continue;
        const std::string stored = ProjectIO::DBAccessor::Encode(read->table);
        MVD::DataTable back;
        if (!ProjectIO::DBAccessor::Decode(stored, back) ||
            ProjectIO::DBAccessor::Encode(back) != stored)
            std::abort();
        for (const auto& column : back.GetColumns())
            if (column->GetSize() != size_t(read->rows))
                std::abort();
    }
    MVD::DataTable damaged;
    ProjectIO::DBAccessor::Decode(text, damaged);
    return 0;
}
