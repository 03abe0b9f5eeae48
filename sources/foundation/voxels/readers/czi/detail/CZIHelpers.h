#pragma once
#include <cstdint>
#include <memory>

namespace pugi
{
class xml_document;
}
namespace Qe
{
class FileHandle;
}

// The kind of a CZI segment from its 16-byte id (text padded with NULs; at most
// 16 bytes are looked at): "ZISRAWFILE" 0, "ZISRAWDIRECTORY" 1, "ZISRAWSUBBLOCK"
// 2, "ZISRAWMETADATA" 3, "ZISRAWATTACH" 4, "ZISRAWATTDIR" 5, "DELETED" 6, any
// other 7.
int32_t GetCZISegmentKind(const char* id);

// The XML of the metadata segment at `offset` of `file`. A segment id other than
// ZISRAWMETADATA is reported on standard output and the reading goes on. Never
// throws and never returns null: a segment that lies outside the file, an XML
// size the file cannot hold, a short read or text that does not parse give an
// empty document (the damage is logged as an error).
std::shared_ptr<pugi::xml_document> ReadCZIMetadata(Qe::FileHandle file, int64_t offset);
