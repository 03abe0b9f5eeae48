#include "foundation/multivariatedata/CSVReader.h"

#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/StringColumn.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace MVD
{
namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "nan", "inf", "-Infinity" and the like: programs write them into number columns, and
// such a first cell must not turn the whole column into texts.
bool IsNonFiniteSpelling(std::string_view text)
{
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower == "nan" || lower == "inf" || lower == "infinity";
}

// Splits the text into records of fields, one record per call.
class RecordScanner
{
public:
    explicit RecordScanner(std::string_view text) : m_text(text)
    {
        // A byte-order mark is no part of the first field.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_at = 3;
    }

    // The next record holding anything but white space; false at the end. `line` is the
    // 1-based line the record starts on.
    Ve::Status Next(std::vector<std::string_view>& fields, bool& found, int64_t& line)
    {
        found = false;
        while (m_at < m_text.size() && !found)
        {
            fields.clear();
            m_unquoted.clear();
            line = m_line;
            bool blank = true;
            for (;;)
            {
                std::string_view field;
                bool quoted = false;
                if (Ve::Status read = Field(field, quoted); !read)
                    return read;
                blank = blank && !quoted && field.empty();
                fields.push_back(field);
                if (m_at >= m_text.size())
                    break;
                const char end = m_text[m_at++];
                if (end == '\n')
                {
                    ++m_line;
                    break;
                }
            }
            found = !(blank && fields.size() == 1);
        }
        return Ve::Status::Ok();
    }

private:
    // One field from m_at up to (not over) the comma or line feed that ends it.
    Ve::Status Field(std::string_view& field, bool& quoted)
    {
        size_t start = m_at;
        while (start < m_text.size() && IsBlank(m_text[start]))
            ++start;
        if (start >= m_text.size() || m_text[start] != '"')
        {
            size_t end = start;
            while (end < m_text.size() && m_text[end] != ',' && m_text[end] != '\n')
                ++end;
            m_at = end;
            field = Trim(m_text.substr(start, end - start));
            return Ve::Status::Ok();
        }
        quoted = true;
        const int64_t opened = m_line;
        std::string& text = m_unquoted.emplace_back();
        size_t at = start + 1;
        for (;;)
        {
            const size_t quote = m_text.find('"', at);
            if (quote == std::string_view::npos)
                return Ve::Status::Error("Line " + std::to_string(opened) +
                                         ": a quoted field is not closed.");
            const std::string_view piece = m_text.substr(at, quote - at);
            m_line += std::count(piece.begin(), piece.end(), '\n');
            text.append(piece);
            at = quote + 1;
            if (at < m_text.size() && m_text[at] == '"')
            {
                text.push_back('"');
                ++at;
                continue;
            }
            break;
        }
        // Text after the closing quote belongs to the field, as other readers keep it.
        size_t end = at;
        while (end < m_text.size() && m_text[end] != ',' && m_text[end] != '\n')
            ++end;
        text.append(Trim(m_text.substr(at, end - at)));
        m_at = end;
        field = text;
        return Ve::Status::Ok();
    }

    std::string_view m_text;
    size_t m_at = 0;
    int64_t m_line = 1;
    // Fields with quotes removed; a deque keeps them in place while the record grows.
    std::deque<std::string> m_unquoted;
};
} // namespace

Ve::Result<CSVTable> CSVReader::Read(std::string_view text, bool hasHeader, const std::string& name)
{
    RecordScanner scanner(text);
    std::vector<std::string_view> fields;
    bool found = false;
    int64_t line = 0;
    std::vector<std::string> header;
    if (hasHeader)
    {
        if (Ve::Status read = scanner.Next(fields, found, line); !read)
            return read;
        header.assign(fields.begin(), fields.end());
    }

    std::vector<std::shared_ptr<Column>> columns;
    CSVTable result;
    // At most one row per line: the cells need no growing on the way.
    const uint64_t lines = uint64_t(std::count(text.begin(), text.end(), '\n')) + 1;
    for (;;)
    {
        if (Ve::Status read = scanner.Next(fields, found, line); !read)
            return read;
        if (!found)
            break;
        if (columns.empty())
        {
            if (fields.size() < 3)
                return Ve::Status::Error(
                    "CSV must contain at least 3 columns, delimited by commas.", kTooFewColumns);
            for (size_t i = 0; i < fields.size(); ++i)
            {
                const std::string_view cell = fields[i];
                std::shared_ptr<Column> column;
                if (cell.empty() || FloatColumn::IsNumber(cell) || IsNonFiniteSpelling(cell))
                    column = std::make_shared<FloatColumn>();
                else
                    column = std::make_shared<StringColumn>();
                if (i < header.size())
                    column->SetName(header[i]);
                column->Reserve(lines);
                columns.push_back(std::move(column));
            }
        }
        if (fields.size() > columns.size())
            return Ve::Status::Error("Line " + std::to_string(line) + " has " +
                                     std::to_string(fields.size()) + " fields, more than the " +
                                     std::to_string(columns.size()) + " of the first data row.");
        const uint64_t row = uint64_t(result.rows);
        for (size_t i = 0; i < columns.size(); ++i)
        {
            try
            {
                columns[i]->AddRowValue(row, i < fields.size() ? fields[i] : std::string_view());
            }
            catch (const std::out_of_range& error)
            {
                return Ve::Status::Error("Line " + std::to_string(line) + ", field " +
                                         std::to_string(i + 1) + ": " + error.what());
            }
        }
        if (result.rows == std::numeric_limits<int32_t>::max())
            return Ve::Status::Error("The file has more rows than a table can count.");
        ++result.rows;
    }
    result.table = DataTable(name, columns);
    return result;
}
} // namespace MVD
