#include "foundation/multivariatedata/CSVReader.h"

#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/StringColumn.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>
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

    // Where the next record's search starts, and its line.
    size_t Position() const { return m_at; }
    int64_t Line() const { return m_line; }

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
const char* const kTooManyRows = "The file has more rows than a table can count.";

std::string TooManyFields(int64_t line, size_t fields, size_t columns)
{
    return "Line " + std::to_string(line) + " has " + std::to_string(fields) +
           " fields, more than the " + std::to_string(columns) + " of the first data row.";
}

// What a stretch of whole lines without quotes gives: each column's cells in row order (a
// text column as codes into its distinct texts, in the order of their first row), the
// range of each number column, and where the reading stopped at a fault.
struct Stretch
{
    std::vector<std::vector<float>> numbers;
    std::vector<float> min, max;
    std::vector<std::vector<uint32_t>> codes;
    std::vector<std::vector<std::string_view>> texts;
    uint64_t rows = 0;
    // Line feeds passed; on a fault, those before the faulty line.
    int64_t lines = 0;
    // The fault, if any: too many fields (their count), or a number beyond the float range
    // (its column and the reason).
    enum Fault
    {
        None,
        Fields,
        Range
    } fault = None;
    size_t faultAt = 0;
    std::string reason;

    std::string Reason(int64_t line, size_t columns) const
    {
        if (fault == Fields)
            return TooManyFields(line, faultAt, columns);
        return "Line " + std::to_string(line) + ", field " + std::to_string(faultAt + 1) + ": " +
               reason;
    }
};

// The records of a stretch as the scanner reads them when no field is quoted: a line feed
// ends a record, commas part its fields, white space around a field is no part of it, a
// line of white space is no record. `isNumber[c]` tells the kind of column c.
void ReadStretch(std::string_view text, const std::vector<bool>& isNumber, Stretch& out)
{
    const size_t columns = isNumber.size();
    std::vector<int> slot(columns);
    size_t numbers = 0, texts = 0;
    for (size_t c = 0; c < columns; ++c)
        slot[c] = int(isNumber[c] ? numbers++ : texts++);
    const size_t reserve = text.size() / (columns * 2 + 1) + 1;
    out.numbers.assign(numbers, {});
    out.min.assign(numbers, std::numeric_limits<float>::max());
    out.max.assign(numbers, std::numeric_limits<float>::lowest());
    out.codes.assign(texts, {});
    out.texts.assign(texts, {});
    for (auto& cells : out.numbers)
        cells.reserve(reserve);
    for (auto& cells : out.codes)
        cells.reserve(reserve);
    std::vector<std::unordered_map<std::string_view, uint32_t>> known(texts);
    std::vector<std::string_view> fields;
    fields.reserve(columns);
    const char* const end = text.data() + text.size();
    for (const char* at = text.data(); at < end;)
    {
        const char* feed = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        const char* lineEnd = feed ? feed : end;
        fields.clear();
        for (const char* start = at;;)
        {
            const char* comma =
                static_cast<const char*>(std::memchr(start, ',', size_t(lineEnd - start)));
            const char* fieldEnd = comma ? comma : lineEnd;
            fields.push_back(Trim(std::string_view(start, size_t(fieldEnd - start))));
            if (!comma)
                break;
            start = comma + 1;
        }
        at = feed ? feed + 1 : end;
        if (fields.size() == 1 && fields[0].empty())
        {
            ++out.lines;
            continue;
        }
        if (fields.size() > columns)
        {
            out.fault = Stretch::Fields;
            out.faultAt = fields.size();
            return;
        }
        for (size_t c = 0; c < columns; ++c)
        {
            const std::string_view cell = c < fields.size() ? fields[c] : std::string_view();
            const size_t s = size_t(slot[c]);
            if (isNumber[c])
            {
                float value = 0.0f;
                try
                {
                    value = FloatColumn::Parse(cell);
                }
                catch (const std::out_of_range& error)
                {
                    out.fault = Stretch::Range;
                    out.faultAt = c;
                    out.reason = error.what();
                    return;
                }
                // The column's own rule: the last of equal extremes wins, missing cells
                // leave the range alone.
                if (value != FloatColumn::kMissing)
                {
                    if (value >= out.max[s])
                        out.max[s] = value;
                    if (value <= out.min[s])
                        out.min[s] = value;
                }
                out.numbers[s].push_back(value);
            }
            else
            {
                const auto [it, added] = known[s].try_emplace(cell, uint32_t(out.texts[s].size()));
                if (added)
                    out.texts[s].push_back(cell);
                out.codes[s].push_back(it->second);
            }
        }
        ++out.rows;
        ++out.lines;
    }
}

// Stretches of about pieceBytes (at most one per worker), each ending after a line feed.
std::vector<std::string_view> Stretches(std::string_view text, size_t pieceBytes)
{
    const size_t workers = size_t(std::max(TaskManager::GetDefaultWorkerCount(), 2));
    const size_t count =
        std::clamp<size_t>(text.size() / std::max<size_t>(pieceBytes, 1), 1, workers);
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 1; i <= count && start < text.size(); ++i)
    {
        size_t end = i == count ? text.size() : std::max(start, text.size() * i / count);
        const size_t feed = text.find('\n', end);
        end = feed == std::string_view::npos ? text.size() : feed + 1;
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

// The rows of an unquoted text from the first data record on, read in stretches on
// workers of their own and handed to the columns in order: the same cells, ranges,
// categories and first fault as one reading from start to end.
Ve::Status ReadInStretches(std::string_view text, int64_t firstLine, size_t pieceBytes,
                           const std::vector<std::shared_ptr<Column>>& columns, int32_t& rows)
{
    std::vector<bool> isNumber(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
        isNumber[c] = columns[c]->GetType() == ColumnType::Float;
    const std::vector<std::string_view> pieces = Stretches(text, pieceBytes);
    std::vector<Stretch> read(pieces.size());
    // A stretch's first line is known only once those before it are counted: each counts
    // its lines from 0.
    const auto readPiece = [&](size_t i) { ReadStretch(pieces[i], isNumber, read[i]); };
    if (pieces.size() > 1)
    {
        TaskManager workers(int(pieces.size()) - 1);
        for (size_t i = 1; i < pieces.size(); ++i)
            workers.AddTask(TaskManager::Task([&, i] { readPiece(i); }));
        readPiece(0);
        workers.WaitForAll();
    }
    else if (!pieces.empty())
        readPiece(0);

    uint64_t total = 0;
    int64_t line = firstLine;
    for (const Stretch& stretch : read)
    {
        total += stretch.rows;
        if (total > uint64_t(std::numeric_limits<int32_t>::max()))
            return Ve::Status::Error(kTooManyRows);
        if (stretch.fault != Stretch::None)
            return Ve::Status::Error(stretch.Reason(line + stretch.lines, columns.size()));
        line += stretch.lines;
    }
    std::vector<uint64_t> firstRow(read.size(), 0);
    for (size_t i = 1; i < read.size(); ++i)
        firstRow[i] = firstRow[i - 1] + read[i - 1].rows;
    // Columns are independent: each takes its stretches in order on a worker.
    const auto hand = [&](size_t c)
    {
        size_t s = 0;
        for (size_t k = 0; k < c; ++k)
            s += isNumber[k] == isNumber[c] ? 1 : 0;
        if (isNumber[c])
        {
            auto& column = static_cast<FloatColumn&>(*columns[c]);
            float min = std::numeric_limits<float>::max();
            float max = std::numeric_limits<float>::lowest();
            for (size_t i = 0; i < read.size(); ++i)
            {
                std::vector<float>& cells = read[i].numbers[s];
                for (size_t k = 0; k < cells.size(); ++k)
                    column.SetStored(firstRow[i] + k, cells[k]);
                std::vector<float>().swap(cells);
                if (read[i].max[s] >= max)
                    max = read[i].max[s];
                if (read[i].min[s] <= min)
                    min = read[i].min[s];
            }
            column.SetStoredRange(min, max);
        }
        else
        {
            auto& column = static_cast<StringColumn&>(*columns[c]);
            for (size_t i = 0; i < read.size(); ++i)
            {
                column.AddRows(firstRow[i], read[i].texts[s], read[i].codes[s]);
                std::vector<uint32_t>().swap(read[i].codes[s]);
            }
        }
    };
    if (columns.size() > 1 && read.size() > 1)
    {
        TaskManager workers(int(std::min(columns.size(), read.size())) - 1);
        for (size_t c = 1; c < columns.size(); ++c)
            workers.AddTask(TaskManager::Task([&, c] { hand(c); }));
        hand(0);
        workers.WaitForAll();
    }
    else
        for (size_t c = 0; c < columns.size(); ++c)
            hand(c);
    rows = int32_t(total);
    return Ve::Status::Ok();
}
} // namespace

Ve::Result<CSVTable> CSVReader::Read(std::string_view text, bool hasHeader, const std::string& name,
                                     size_t pieceBytes)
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
    // A large text without quotes is read in stretches of whole lines on several workers;
    // a quote may hold line feeds, so that a file with any goes from start to end.
    const bool stretches = text.size() >= 2 * pieceBytes && text.find('"') == text.npos;
    for (;;)
    {
        const size_t recordStart = scanner.Position();
        const int64_t recordLine = scanner.Line();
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
            if (stretches)
            {
                if (Ve::Status read = ReadInStretches(text.substr(recordStart), recordLine,
                                                      pieceBytes, columns, result.rows);
                    !read)
                    return read;
                break;
            }
        }
        if (fields.size() > columns.size())
            return Ve::Status::Error(TooManyFields(line, fields.size(), columns.size()));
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
            return Ve::Status::Error(kTooManyRows);
        ++result.rows;
    }
    result.table = DataTable(name, columns);
    return result;
}
} // namespace MVD
