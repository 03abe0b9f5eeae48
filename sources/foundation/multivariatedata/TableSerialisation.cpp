#include "foundation/multivariatedata/TableSerialisation.h"

#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/IntColumn.h"
#include "foundation/multivariatedata/StringColumn.h"

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace QeSerialisation
{
namespace
{
// Counts come from files that others may have damaged or crafted: a count no larger
// than the bytes left can claim no memory the stream does not hold.
int32_t ReadCount(Serialiser& s, size_t bytesPerEntry)
{
    int32_t count = 0;
    s.ReadInt(count);
    const size_t left = s.m_file.GetSize() - std::min(s.m_file.GetSize(), s.m_file.Tell());
    if (count < 0 || size_t(count) * bytesPerEntry > left)
        throw std::runtime_error("The stored multivariate table is damaged: a count of " +
                                 std::to_string(count) + " exceeds its data.");
    return count;
}

template <typename Column> void WriteRange(Serialiser& s, const Column& column)
{
    // The range as kept, also for a column without cells (GetMax would say 0).
    s.WriteFloat(column.GetValues().empty() ? std::numeric_limits<float>::lowest()
                                            : column.GetMax());
    s.WriteFloat(column.GetValues().empty() ? std::numeric_limits<float>::max() : column.GetMin());
}

void WriteCategories(Serialiser& s, const std::map<std::string, int>& categories)
{
    s.WriteInt(int32_t(categories.size()));
    for (const auto& [text, count] : categories)
    {
        WriteString(s, text);
        s.WriteInt(count);
    }
}

// Little-endian values as one block: a million single writes cost more than the
// parsing that made them.
void WriteBlock(Serialiser& s, const std::string& bytes)
{
    if (!bytes.empty() && !s.m_file.Write(bytes.data(), bytes.size()))
        ThrowIOError("Write", __LINE__);
}

template <typename Value> void StoreValue(char* out, Value value)
{
    static_assert(sizeof(Value) == 4);
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    out[0] = char(bits & 0xFF);
    out[1] = char((bits >> 8) & 0xFF);
    out[2] = char((bits >> 16) & 0xFF);
    out[3] = char((bits >> 24) & 0xFF);
}

template <typename Value> void AppendValue(std::string& bytes, Value value)
{
    char le[4];
    StoreValue(le, value);
    bytes.append(le, 4);
}

// The cells of a number column as one block of little-endian values, in key order or in
// row order (see RowOrder).
template <typename Cells> std::string NumberBlock(const Cells& cells, bool rowOrder)
{
    std::string bytes(cells.size() * 4, '\0');
    char* out = bytes.data();
    const auto store = [&](auto value)
    {
        StoreValue(out, value);
        out += 4;
    };
    if (rowOrder)
        cells.ForEachRow(store);
    else
        cells.ForEach([&](std::string_view, auto value) { store(value); });
    return bytes;
}

bool HoldsRowsOnly(const MVD::Column& column)
{
    switch (column.GetType())
    {
    case MVD::ColumnType::Float:
        return static_cast<const MVD::FloatColumn&>(column).GetValues().HoldsRowsOnly();
    case MVD::ColumnType::Int:
        return static_cast<const MVD::IntColumn&>(column).GetValues().HoldsRowsOnly();
    default:
        return static_cast<const MVD::StringColumn&>(column).HoldsRowsOnly();
    }
}

// The stored form keeps no keys: a reader gives the k-th value the key k. Written in the
// byte order of their keys ("0", "1", "10", "100", ...), the rows of an imported table
// would come back under other row numbers, so that row 10 of the file became row 107 of
// the reopened table. A table whose columns all hold exactly the rows 0 to K-1 is
// therefore written in row order and reads back under its own keys; any other table is
// written in key order, as the form describes.
bool RowOrder(const std::vector<std::shared_ptr<MVD::Column>>& columns)
{
    for (const std::shared_ptr<MVD::Column>& column : columns)
        if (column->GetSize() != columns.front()->GetSize() || !HoldsRowsOnly(*column))
            return false;
    return true;
}

void WriteColumn(Serialiser& s, const MVD::Column& column, int type, bool rowOrder)
{
    WriteString(s, column.GetName());
    s.WriteInt(int32_t(column.GetSize()));
    if (type == MVD::ColumnType::Float)
    {
        const auto& floats = static_cast<const MVD::FloatColumn&>(column);
        WriteBlock(s, NumberBlock(floats.GetValues(), rowOrder));
        WriteRange(s, floats);
        WriteCategories(s, {});
    }
    else if (type == MVD::ColumnType::Int)
    {
        const auto& ints = static_cast<const MVD::IntColumn&>(column);
        WriteBlock(s, NumberBlock(ints.GetValues(), rowOrder));
        WriteRange(s, ints);
        WriteCategories(s, {});
    }
    else
    {
        const auto& texts = static_cast<const MVD::StringColumn&>(column);
        std::string bytes;
        const auto append = [&](const std::string& text)
        {
            AppendValue(bytes, int32_t(text.size()));
            bytes += text;
        };
        if (rowOrder)
            texts.ForEachRow(append);
        else
            texts.ForEach([&](std::string_view, const std::string& text) { append(text); });
        WriteBlock(s, bytes);
        s.WriteFloat(texts.GetSize() == 0 ? std::numeric_limits<float>::lowest() : texts.GetMax());
        s.WriteFloat(texts.GetSize() == 0 ? std::numeric_limits<float>::max() : texts.GetMin());
        WriteCategories(s, texts.GetCategories());
    }
}

// K numbers of a number column, keyed 0 to K-1.
template <typename Column, typename Value>
std::shared_ptr<Column> ReadValues(Serialiser& s, const std::string& name, int32_t count)
{
    auto column = std::make_shared<Column>(name);
    std::string bytes(size_t(count) * 4, '\0');
    size_t got = 0;
    if (count > 0 && (!s.m_file.Read(bytes.data(), bytes.size(), &got) || got != bytes.size()))
        ThrowIOError(std::is_same_v<Value, float> ? "ReadFloat" : "ReadInt", __LINE__);
    column->Reserve(uint64_t(count));
    for (int32_t k = 0; k < count; ++k)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + size_t(k) * 4;
        const uint32_t bits =
            uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        Value value{};
        std::memcpy(&value, &bits, 4);
        column->SetStored(uint64_t(k), value);
    }
    return column;
}

std::shared_ptr<MVD::Column> ReadColumn(Serialiser& s, int type)
{
    std::string name;
    s.Read(name);
    float max = 0.0f;
    float min = 0.0f;
    if (type == MVD::ColumnType::Float || type == MVD::ColumnType::Int)
    {
        const int32_t count = ReadCount(s, 4);
        std::shared_ptr<MVD::Column> column;
        if (type == MVD::ColumnType::Float)
            column = ReadValues<MVD::FloatColumn, float>(s, name, count);
        else
            column = ReadValues<MVD::IntColumn, int32_t>(s, name, count);
        s.ReadFloat(max);
        s.ReadFloat(min);
        // Number columns have no categories; entries there are read past.
        const int32_t categories = ReadCount(s, 8);
        for (int32_t c = 0; c < categories; ++c)
        {
            std::string text;
            s.Read(text);
            int32_t repeats = 0;
            s.ReadInt(repeats);
        }
        if (type == MVD::ColumnType::Float)
            static_cast<MVD::FloatColumn&>(*column).SetStoredRange(min, max);
        else
            static_cast<MVD::IntColumn&>(*column).SetStoredRange(min, max);
        return column;
    }
    auto texts = std::make_shared<MVD::StringColumn>(name);
    const int32_t count = ReadCount(s, 4);
    for (int32_t k = 0; k < count; ++k)
    {
        std::string text;
        s.Read(text);
        texts->SetStored(uint64_t(k), text);
    }
    s.ReadFloat(max);
    s.ReadFloat(min);
    texts->SetStoredRange(min, max);
    const int32_t categories = ReadCount(s, 8);
    for (int32_t c = 0; c < categories; ++c)
    {
        std::string text;
        s.Read(text);
        int32_t repeats = 0;
        s.ReadInt(repeats);
        texts->SetStoredCategory(text, repeats);
    }
    return texts;
}
} // namespace

size_t StoredSize(const MVD::DataTable& table)
{
    const std::vector<std::shared_ptr<MVD::Column>>& columns = table.GetColumns();
    size_t size = 4 + 4 + table.GetName().size() + 4 + 4 * columns.size();
    for (const std::shared_ptr<MVD::Column>& column : columns)
    {
        // Name, value count, max, min, category count.
        size += 4 + column->GetName().size() + 4 + 4 + 4 + 4;
        if (column->GetType() != MVD::ColumnType::String)
        {
            size += 4 * column->GetSize();
            continue;
        }
        const auto& texts = static_cast<const MVD::StringColumn&>(*column);
        // The sum takes no order: rows in row order are a plain walk, keys a digit-tree one.
        const auto add = [&](const std::string& text) { size += 4 + text.size(); };
        if (texts.HoldsRowsOnly())
            texts.ForEachRow(add);
        else
            texts.ForEach([&](std::string_view, const std::string& text) { add(text); });
        for (const auto& [text, count] : texts.GetCategories())
            size += 4 + text.size() + 4;
    }
    return size;
}

void Serialise(Serialiser& s, MVD::DataTable& table)
{
    if (s.m_writing)
    {
        const std::vector<std::shared_ptr<MVD::Column>>& columns = table.GetColumns();
        s.WriteInt(int32_t(columns.size()));
        WriteString(s, table.GetName());
        s.WriteInt(int32_t(columns.size()));
        for (const std::shared_ptr<MVD::Column>& column : columns)
            s.WriteInt(column->GetType());
        const bool rowOrder = RowOrder(columns);
        for (const std::shared_ptr<MVD::Column>& column : columns)
            WriteColumn(s, *column, column->GetType(), rowOrder);
        return;
    }
    // A column record takes at least 24 bytes (name length, K, max, min, C).
    const int32_t count = ReadCount(s, 4 + 24);
    std::string name;
    s.Read(name);
    int32_t codes = 0;
    s.ReadInt(codes);
    if (codes != count)
        throw std::runtime_error(
            "The stored multivariate table is damaged: " + std::to_string(count) + " columns but " +
            std::to_string(codes) + " type codes.");
    std::vector<int32_t> types(size_t(count), 0);
    for (int32_t& type : types)
        s.ReadInt(type);
    std::vector<std::shared_ptr<MVD::Column>> columns;
    columns.reserve(types.size());
    for (const int32_t type : types)
        columns.push_back(ReadColumn(s, type));
    table = MVD::DataTable(name, columns);
}
} // namespace QeSerialisation
