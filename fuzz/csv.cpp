// A multivariate CSV file as a project import reads it: the table with and without a
// header line, its stored form written and read back, and the input itself taken as a
// stored table from a damaged project store. The stored form keeps no row keys: the
// cells are written in key order ("10" before "2") and the k-th written cell reads back
// under the key k, so that what must survive is each column's name, kind, cells in
// that order, range and categories.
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

// The cells of a column read from the stored form in the order of their keys as
// numbers, which must be 0 to K - 1.
std::vector<std::string> CellsByRow(const MVD::Column& column)
{
    std::vector<std::pair<std::string, std::string>> cells = CellsInKeyOrder(column);
    std::vector<std::string> rows(cells.size());
    for (auto& [key, bytes] : cells)
    {
        const size_t row = std::stoul(key);
        if (row >= rows.size() || std::to_string(row) != key)
            std::abort(); // a stored table read back under keys other than 0 to K - 1
        rows[row] = std::move(bytes);
    }
    return rows;
}

bool SameColumn(const MVD::Column& written, const MVD::Column& read)
{
    if (written.GetName() != read.GetName() || written.GetType() != read.GetType() ||
        written.GetSize() != read.GetSize() || written.GetCategories() != read.GetCategories())
        return false;
    if (written.GetSize() > 0 &&
        (written.GetMax() != read.GetMax() || written.GetMin() != read.GetMin()))
        return false;
    std::vector<std::string> inOrder;
    for (auto& [key, bytes] : CellsInKeyOrder(written))
        inOrder.push_back(std::move(bytes));
    return inOrder == CellsByRow(read);
}
} // namespace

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
