#pragma once
#include "common/Result.h"
#include "foundation/multivariatedata/DataTable.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace MVD
{
// A table read from comma-separated text and the number of rows it holds.
struct CSVTable
{
    DataTable table;
    int32_t rows = 0;
};

// Reads comma-separated text into a table named `name`. Lines end with a line feed
// (a carriage return before it is white space); fields are trimmed of white space; a
// field in double quotes may hold commas, line feeds and doubled quotes. Lines of white
// space only hold no row, so a final line feed adds none.
//
// With a header, its fields name the columns; a header alone gives a table of no
// columns. The first data row fixes the columns: a number (exponent allowed), an empty
// field or a not-a-number or infinity spelling makes a FloatColumn, anything else a
// StringColumn. Rows are keyed 0, 1, 2, ... ; a row shorter than the first gets empty
// cells in the columns it lacks, so that every column holds every key.
//
// Fails with a reason, and nothing read, when the first data row has fewer than three
// fields (code kTooFewColumns), a row has more fields than the first, a quote is not
// closed or a number is beyond the float range.
//
//   Ve::Result<MVD::CSVTable> read = MVD::CSVReader::Read("a,b,c\n1,x,2.5\n", true, "cells");
class CSVReader
{
public:
    static constexpr int kTooFewColumns = 1;
    // A text of at least twice this size and without quotes is read in pieces of about
    // this size on several workers, with the same result.
    static constexpr size_t kPieceBytes = size_t(4) << 20;

    static Ve::Result<CSVTable> Read(std::string_view text, bool hasHeader, const std::string& name,
                                     size_t pieceBytes = kPieceBytes);
};
} // namespace MVD
