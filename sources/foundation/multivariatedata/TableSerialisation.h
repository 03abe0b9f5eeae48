#pragma once
#include "common/VeApi.h"
#include "foundation/multivariatedata/DataTable.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

// The stored form of a table (little-endian, strings as int32 length and bytes):
// column count N, name, type code count M and the M codes, then per column its name,
// value count K and the K values (float32 for code 0, int32 for code 1, strings
// otherwise), max, min (float32), category count C and the C pairs of text and int32
// count. Row keys are not stored: a table reads back keyed 0 to K-1 in the order its
// values were written. A table whose columns all hold the rows 0 to K-1 (an imported
// one) is written in row order and so keeps its keys; any other in key order.
//
//   QeSerialisation::Write(file, table);
//   MVD::DataTable back;
//   QeSerialisation::Read(file, back);
//
// Reading refuses, with std::runtime_error, a form whose code count differs from its
// column count or whose counts claim more than the bytes hold; it never reads past them.
namespace QeSerialisation
{
VE_API void Serialise(Serialiser& s, MVD::DataTable& table);
// The number of bytes Write gives for the table, so that a writer can hold them in one
// buffer made to measure.
VE_API size_t StoredSize(const MVD::DataTable& table);
} // namespace QeSerialisation
