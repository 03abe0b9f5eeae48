// A multivariate CSV file as a project import reads it: the table with and without a
// header line, its stored form written and read back, and the input itself taken as a
// stored table from a damaged project store. The stored form keeps no row keys, but an
// imported table holds the rows 0 to K-1 and is written in row order, so that every
// cell must read back under its own key, with each column's name, kind, range and
// categories; read in pieces of a few bytes, as a large file is, it gives the same table
// or the same reason.
#include "foundation/multivariatedata/CSVReader.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/IntColumn.h"
#include "foundation/multivariatedata/StringColumn.h"
#include "foundation/multivariatedata/TableSerialisation.h"
#include "projectfileio/DBAccessor.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
// A column's cells in key order, each as its key and its bytes.
std::vector<std::pair<std::string, std::string>> CellsInKeyOrder(const MVD::Column& column)
{
    std::vector<std::pair<std::string, std::string>> cells;
    const auto add = [&](std::string_view key, const auto& value)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
            cells.emplace_back(key, value);
        else
            cells.emplace_back(key,
                               std::string(reinterpret_cast<const char*>(&value), sizeof value));
    };
    if (column.GetType() == MVD::ColumnType::Float)
        static_cast<const MVD::FloatColumn&>(column).GetValues().ForEach(add);
    else if (column.GetType() == MVD::ColumnType::Int)
        static_cast<const MVD::IntColumn&>(column).GetValues().ForEach(add);
    else
        static_cast<const MVD::StringColumn&>(column).ForEach(add);
    return cells;
}

bool SameColumn(const MVD::Column& written, const MVD::Column& read)
{
    if (written.GetName() != read.GetName() || written.GetType() != read.GetType() ||
        written.GetSize() != read.GetSize() || written.GetCategories() != read.GetCategories())
        return false;
    if (written.GetSize() > 0 &&
        (written.GetMax() != read.GetMax() || written.GetMin() != read.GetMin()))
        return false;
    return CellsInKeyOrder(written) == CellsInKeyOrder(read);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool header : {true, false})
    {
        Ve::Result<MVD::CSVTable> read = MVD::CSVReader::Read(text, header, "fuzz");
        // Read in pieces of a few bytes (a large file's way), the same table or reason.
        const Ve::Result<MVD::CSVTable> pieces =
            MVD::CSVReader::Read(text, header, "fuzz", 1 + size % 16);
        if (bool(pieces) != bool(read) || (!read && pieces.Reason() != read.Reason()) ||
            (read && ProjectIO::DBAccessor::Encode(pieces->table) !=
                         ProjectIO::DBAccessor::Encode(read->table)))
            std::abort(); // a reading in pieces differs from the one reading
        if (!read)
            continue;
        const std::string stored = ProjectIO::DBAccessor::Encode(read->table);
        MVD::DataTable back;
        if (!ProjectIO::DBAccessor::Decode(stored, back) ||
            back.GetName() != read->table.GetName() ||
            back.GetColumns().size() != read->table.GetColumns().size())
            std::abort(); // the stored form of an imported table does not read back
        for (size_t c = 0; c < back.GetColumns().size(); ++c)
            if (back.GetColumns()[c]->GetSize() != size_t(read->rows) ||
                !SameColumn(*read->table.GetColumns()[c], *back.GetColumns()[c]))
                std::abort();
    }
    MVD::DataTable damaged;
    ProjectIO::DBAccessor::Decode(text, damaged);
    return 0;
}
