#include "foundation/multivariatedata/CSVReader.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/StringColumn.h"
#include "foundation/multivariatedata/TableSerialisation.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr float kMissing = MVD::FloatColumn::kMissing;

// Column j's cell under row key r, as text: numbers in %g, texts quoted.
std::string Cell(const MVD::DataTable& table, size_t column, int row)
{
    const MVD::Column& c = *table.GetColumns().at(column);
    const std::string key = std::to_string(row);
    if (c.GetType() == MVD::ColumnType::String)
        return "'" + static_cast<const MVD::StringColumn&>(c).GetText(key) + "'";
    const float value = static_cast<const MVD::FloatColumn&>(c).GetValues().at(key);
    if (value == kMissing)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The table as "name:kind ..." and its rows as "cell cell ...|", every column holding
// every row.
std::string Describe(const MVD::CSVTable& read)
{
    std::string out;
    for (const auto& column : read.table.GetColumns())
    {
        EXPECT_EQ(column->GetSize(), size_t(read.rows)) << column->GetName();
        out += column->GetName() + (column->GetType() == MVD::ColumnType::Float ? ":f " : ":s ");
    }
    for (int row = 0; row < read.rows; ++row)
    {
        out += "|";
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        for (size_t c = 0; c < read.table.GetColumns().size(); ++c)
            out += (c ? " " : "") + Cell(read.table, c, row);
#pragma GCC diagnostic pop
    }
    return out;
}

TEST(CSVReaderTest, TablesOfTheseFilesHoldTheseRows)
{
    const struct
    {
        const char* what;
        const char* text;
        const char* table;
    } cases[] = {
        {"kinds from the first data row", "a,b,c\n1,x,2.5\n3,y,4\n",
         "a:f b:s c:f |1 'x' 2.5|3 'y' 4"},
        {"no final line feed", "a,b,c\n1,x,2.5", "a:f b:s c:f |1 'x' 2.5"},
        {"CRLF and blank lines hold no rows", "a,b,c\r\n1,x,2\r\n\r\n  \r\n3,y,4\r\n\r\n",
         "a:f b:s c:f |1 'x' 2|3 'y' 4"},
        {"fields are trimmed", " a , b ,c\n 1 ,  x y ,\t2\n", "a:f b:s c:f |1 'x y' 2"},
        {"exponents are numbers", "a,b,c\n1e5,1E+5,1e-5\n-2.5E3,.5,+3\n",
         "a:f b:f c:f |100000 100000 1e-05|-2500 0.5 3"},
        {"an empty first cell makes a number column", "a,b,c\n,x,1\n7,y,2\n",
         "a:f b:s c:f |- 'x' 1|7 'y' 2"},
        {"not-a-number spellings are missing numbers", "a,b,c\nNaN,inf,-Infinity\n1,2,3\n",
         "a:f b:f c:f |- - -|1 2 3"},
        {"unparsable number cells are missing", "a,b,c\n1,2,3\nx,5.,1e\n",
         "a:f b:f c:f |1 2 3|- - -"},
        {"short rows get empty cells", "a,b,c\n1,x,2\n4\n5,y\n",
         "a:f b:s c:f |1 'x' 2|4 '' -|5 'y' -"},
        {"a row of empty fields is a row", "a,b,c\n1,x,2\n,,\n", "a:f b:s c:f |1 'x' 2|- '' -"},
        {"quoted fields keep commas, quotes and line feeds",
         "a,b,c\n\"1,5\",\"say \"\"hi\"\"\",\"two\nlines\"\n",
         "a:s b:s c:s |'1,5' 'say \"hi\"' 'two\nlines'"},
        {"a quoted number is a number", "a,b,c\n\"1.5\",x,2\n", "a:f b:s c:f |1.5 'x' 2"},
        {"header names beyond the fields are ignored", "a,b,c,d,e\n1,2,3\n", "a:f b:f c:f |1 2 3"},
        {"columns beyond the header are unnamed", "a,b\n1,2,3\n", "a:f b:f :f |1 2 3"},
        {"a byte-order mark is no part of the first name", "\xEF\xBB\xBFid,b,c\n1,2,3\n",
         "id:f b:f c:f |1 2 3"},
        {"bytes that are not UTF-8 stay text", "a,b,c\n1,\xFF\xFE,2\n",
         "a:f b:s c:f |1 '\xFF\xFE' 2"},
        {"header only", "a,b,c", ""},
        {"header only, with a line feed", "a,b,c\n", ""},
        {"empty file", "", ""},
    };
    for (const auto& c : cases)
    {
        const Ve::Result<MVD::CSVTable> read = MVD::CSVReader::Read(c.text, true, "t");
        ASSERT_TRUE(read) << c.what << ": " << read.Reason();
        EXPECT_EQ(Describe(*read), c.table) << c.what;
        EXPECT_EQ(read->table.GetName(), "t");
    }
}

// The table's stored form: every cell, name, kind, range (the sign of a zero too) and
// category count.
std::string Stored(MVD::DataTable table)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), {});
    QeSerialisation::Write(file, table);
    EXPECT_EQ(QeSerialisation::StoredSize(table), file.GetSize());
    return std::string(file.GetPointerConst(), file.GetSize());
}

// Rows of numbers in several spellings, texts that repeat (one also with white space
// around it) and lines of white space, with `fault` (if any) in place of row faultRow.
std::string ManyRows(int rows, int faultRow = -1, const char* fault = "")
{
    const char* regions[] = {"cortex", "striatum", "thalamus", " cortex ", "hippocampus"};
    std::string text = "id,volume,region,ratio\r\n";
    for (int r = 0; r < rows; ++r)
    {
        text += r == faultRow ? std::string(fault)
                              : std::to_string(r) + "," + std::to_string(r % 17 - 8) + "e-" +
                                    std::to_string(r % 40) + "," + regions[r % 5] + "," +
                                    (r % 9 == 0    ? ""
                                     : r % 11 == 0 ? "-0"
                                                   : "0.5") +
                                    "\r\n";
        if (r % 13 == 0)
            text += " \n";
    }
    return text;
}

TEST(CSVReaderTest, ALargeFileReadInPiecesGivesTheTableOfOneReading)
{
    // Without quotes a large file is read in pieces; pieces of a byte or a few make every
    // line and every break between two lines a piece's edge.
    const struct
    {
        const char* what;
        std::string text;
        bool header;
    } cases[] = {
        {"CRLF and blank lines", "a,b,c\r\n1,x,2\r\n\r\n  \r\n3,y,4\r\n\r\n", true},
        {"blank lines before the header and the data", "\n \na,b,c\n\n1,x,2\n", true},
        {"no final line feed", "a,b,c\n1,x,2.5\n3,y,-0", true},
        {"short rows and empty fields", "a,b,c\n1,x,2\n4\n5,y\n,,\n\t, ,\n", true},
        {"signs, zeros and exponents", "a,b,c\n1e5,x,0\n-0,y,-0.0\n0,x,-0\n+3,z,1e-50\n.5,x,1E+3\n",
         true},
        {"the last of equal extremes is the range", "a,b,c\n-0,x,0\n0,y,-0\n", true},
        {"missing numbers", "a,b,c\nNaN,q,inf\n1,r,\n2,q,-Infinity\nx,5.,1e\n", true},
        {"a byte-order mark, no header",
         "\xEF\xBB\xBF"
         "1,x,2\n3,y,4\n",
         false},
        {"many rows", ManyRows(300), true},
        {"too many fields after blank lines", "a,b,c\n1,2,3\n\n\n4,5,6\n7,8,9,10\n", true},
        {"a number beyond the float range", "a,b,c\n1,x,2\n\r\n3,y,1e39\n", true},
        {"the first of two faults", "a,b,c\n1,2,3\n1,2,3,4\n1,2,1e39\n", true},
        {"a fault late in many rows", ManyRows(300, 250, "1,2,x,4,5\r\n"), true},
        {"a range fault late in many rows", ManyRows(300, 280, "1,-4e38,x\r\n"), true},
    };
    const size_t kOneReading = size_t(1) << 40;
    for (const auto& c : cases)
    {
        const Ve::Result<MVD::CSVTable> whole =
            MVD::CSVReader::Read(c.text, c.header, "t", kOneReading);
        for (const size_t piece : {size_t(1), size_t(7), size_t(64)})
        {
            const Ve::Result<MVD::CSVTable> pieces =
                MVD::CSVReader::Read(c.text, c.header, "t", piece);
            ASSERT_EQ(bool(pieces), bool(whole)) << c.what << ", pieces of " << piece;
            if (!whole)
            {
                EXPECT_EQ(pieces.Reason(), whole.Reason()) << c.what << ", pieces of " << piece;
                continue;
            }
            EXPECT_EQ(pieces->rows, whole->rows) << c.what;
            EXPECT_EQ(Describe(*pieces), Describe(*whole)) << c.what << ", pieces of " << piece;
            EXPECT_EQ(Stored(pieces->table), Stored(whole->table))
                << c.what << ", pieces of " << piece;
        }
    }
    // The one reading itself, for the cases above that the other tests do not pin.
    const Ve::Result<MVD::CSVTable> many = MVD::CSVReader::Read(ManyRows(300), true, "t", 64);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->rows, 300);
    const auto& region = static_cast<const MVD::StringColumn&>(*many->table.GetColumns()[2]);
    EXPECT_EQ(region.GetCategories(),
              (std::map<std::string, int>{
                  {"cortex", 119}, {"hippocampus", 59}, {"striatum", 59}, {"thalamus", 59}}));
    EXPECT_EQ(region.GetText("299"), "hippocampus");
    EXPECT_EQ(many->table.GetColumns()[1]->GetMax(), 5.0f);
    EXPECT_EQ(Cell(many->table, 1, 41), "-0.1");
    EXPECT_EQ(Cell(many->table, 3, 9), "-");
    const auto failed = [](const std::string& text)
    { return MVD::CSVReader::Read(text, true, "t", 64).Reason(); };
    EXPECT_EQ(failed(ManyRows(300, 250, "1,2,x,4,5\r\n")),
              "Line " + std::to_string(2 + 250 + 250 / 13 + 1) +
                  " has 5 fields, more than the 4 of the first data row.");
    EXPECT_EQ(failed("a,b,c\n1,x,2\n\r\n3,y,1e39\n"),
              "Line 4, field 3: stof argument out of range");
}

TEST(CSVReaderTest, WithoutAHeaderTheFirstLineIsData)
{
    const Ve::Result<MVD::CSVTable> read = MVD::CSVReader::Read("1,x,2\n3,y,4\n", false, "t");
    ASSERT_TRUE(read);
    EXPECT_EQ(Describe(*read), ":f :s :f |1 'x' 2|3 'y' 4");
}

TEST(CSVReaderTest, FilesThatWouldLoseRowsFailWithAReason)
{
    const struct
    {
        const char* text;
        const char* reason;
        int code;
    } cases[] = {
        {"a,b\n1,2\n", "CSV must contain at least 3 columns, delimited by commas.",
         MVD::CSVReader::kTooFewColumns},
        {"a,b,c\n1,2,3\n4,5,6,7\n", "Line 3 has 4 fields, more than the 3 of the first data row.",
         0},
        {"a,b,c\n1,\"2,3\n4,5,6\n", "Line 2: a quoted field is not closed.", 0},
        {"a,b,c\n1,2,3\n\"x\ny\",2,3\n4,5,1e39\n", "Line 5, field 3: stof argument out of range",
         0},
    };
    for (const auto& c : cases)
    {
        const Ve::Result<MVD::CSVTable> read = MVD::CSVReader::Read(c.text, true, "t");
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.Reason(), c.reason);
        EXPECT_EQ(read.GetStatus().Code(), c.code);
    }
}

TEST(CSVReaderTest, AHundredThousandColumnsAreRead)
{
    std::string header;
    std::string row;
    constexpr int kColumns = 100000;
    for (int c = 0; c < kColumns; ++c)
    {
        header += (c ? ",c" : "c") + std::to_string(c);
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        row += (c ? "," : "") + std::to_string(c % 7);
#pragma GCC diagnostic pop
    }
    const Ve::Result<MVD::CSVTable> read =
        MVD::CSVReader::Read(header + "\n" + row + "\n" + row + "\n", true, "wide");
    ASSERT_TRUE(read) << read.Reason();
    ASSERT_EQ(read->table.GetColumns().size(), size_t(kColumns));
    EXPECT_EQ(read->rows, 2);
    EXPECT_EQ(read->table.GetColumns()[kColumns - 1]->GetName(), "c99999");
    EXPECT_EQ(read->table.GetColumns()[kColumns - 1]->GetValue("1"), 99999 % 7);
}
} // namespace
