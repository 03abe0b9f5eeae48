#include "datalibraries/narration/NarrationFile.h"

#include "foundation/voxels/raster/RasterSerialisation.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateRecord.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{
Qe::FileHandle NewMemoryFile()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
}

size_t BytesLeft(const Qe::FileHandle& file)
{
    const size_t size = file.GetSize();
    const size_t position = file.Tell();
    return position < size ? size - position : 0;
}

// A count read from the file: never negative, and each element needs at least
// `minimumBytes` of what is left, so a damaged count is refused before anything is
// allocated or looped over.
size_t CheckedCount(QeSerialisation::Serialiser& s, int32_t count, size_t minimumBytes,
                    const char* what)
{
    if (count < 0)
        throw std::runtime_error(std::string("Narration file damaged: negative count of ") + what);
    if (size_t(count) > BytesLeft(s.m_file) / minimumBytes)
        throw std::runtime_error(std::string("Narration file damaged: more ") + what +
                                 " than the file holds");
    return size_t(count);
}

// Reads one world-state record from a memory-backed stream through the checked decoder
// and moves the stream past it. A state of a newer world-state version cannot be laid
// out here: the file is refused rather than misread.
void ReadWorldStateRecord(QeSerialisation::Serialiser& s, StateSync::WorldState& state)
{
    const char* bytes = s.m_file.GetPointerConst();
    const size_t position = s.m_file.Tell();
    size_t consumed = 0;
    const Ve::Status decoded =
        StateSync::DecodeWorldStateRecord(bytes + position, BytesLeft(s.m_file), state, &consumed);
    if (!decoded)
        throw std::runtime_error("Narration file damaged: " + decoded.Reason());
    if (state.Get<int32_t>(StateSync::WorldStateBlock::Version) >
        StateSync::WorldStateBlock::k_version)
        throw std::runtime_error(
            "Cannot read this WorldState, which is from a newer version of Veltrin");
    s.m_file.Seek(position + consumed);
}

// Smallest encodings: an entry's time, an empty record's fields and section header, the
// offset and the drawing count.
constexpr size_t kMinIndexEntry = 8 + 8 + 4;
constexpr size_t kMinThumbnail = 8 + 16;
constexpr size_t kDrawingNodeBytes = 50;

void ReadBody(QeSerialisation::Serialiser& s, NarrationFile& value)
{
    using namespace QeSerialisation;
    Serialise(s, value.header);
    ReadStringVector(s, value.projectNames);
    ReadStringVector(s, value.supplementaryFilePaths);
    s.ReadInt(value.narration.narrationDurationSeconds);
    ReadBlob(s, value.narration.recording);
    ReadBlob(s, value.preview);
    const uint16_t version = value.header.formatVersion;
    if (version >= 2)
        ReadBlob(s, value.audioTrack);
    if (version >= 5)
        ReadNarrationIndex(s, value.narrationIndex);
    else if (version >= 3)
        ReadLegacyNarrationIndex(s, value.narrationIndex);
    if (version >= 4)
        ReadSeekThumbnails(s, value.seekThumbnails);
}
} // namespace

NarrationFile::NarrationFile()
{
    narration.recording = NewMemoryFile();
    preview = NewMemoryFile();
    audioTrack = NewMemoryFile();
}

namespace QeSerialisation
{
void Serialise(Serialiser& s, NarrationFile::NarrationFileHeader& value)
{
    // The header is packed: its members are copied, never bound by reference.
    if (s.m_writing)
    {
        s.WriteUInt16(value.formatVersion);
        s.WriteUInt(value.minBuildNumber);
        return;
    }
    uint16_t version = 0;
    uint32_t build = 0;
    s.ReadUInt16(version);
    s.ReadUInt(build);
    value.formatVersion = version;
    value.minBuildNumber = build;
}

void Serialise(Serialiser& s, NarrationFile& value)
{
    if (s.m_writing)
        WriteNarrationFile(s, value);
    else
        ReadNarrationFile(s, value);
}

void ReadNarrationFile(Serialiser& s, NarrationFile& value)
{
    ReadFromMemory(s, [&value](Serialiser& inner) { ReadBody(inner, value); });
}

void ReadFromMemory(Serialiser& s, const std::function<void(Serialiser&)>& read)
{
    if (s.m_file.GetPointerConst())
    {
        read(s);
        return;
    }
    // Reading from one block lets the world states go through the checked decoder and the
    // blobs be copied in one piece.
    const size_t start = s.m_file.Tell();
    const size_t left = BytesLeft(s.m_file);
    // The in-memory file adopts a malloc'd block; only the bytes actually read count.
    void* block = std::malloc(left > 0 ? left : 1);
    if (!block)
        throw std::bad_alloc();
    size_t got = 0;
    if (left > 0)
        s.m_file.Read(static_cast<char*>(block), left, &got);
    Qe::FileHandle copy(std::make_unique<MemoryFileAppenable>(block, got), s.m_file.GetPath());
    copy.Seek(0);
    Serialiser inner(copy, false);
    try
    {
        read(inner);
    }
    catch (...)
    {
        s.m_file.Seek(start + inner.m_file.Tell());
        throw;
    }
    s.m_file.Seek(start + inner.m_file.Tell());
}

void WriteNarrationFile(Serialiser& s, const NarrationFile& value)
{
    NarrationFile::NarrationFileHeader header = value.header;
    Serialise(s, header);
    WriteStringVector(s, value.projectNames);
    WriteStringVector(s, value.supplementaryFilePaths);
    s.WriteInt(value.narration.narrationDurationSeconds);
    WriteBlob(s, value.narration.recording);
    WriteBlob(s, value.preview);
    const uint16_t version = value.header.formatVersion;
    if (version >= 2)
        WriteBlob(s, value.audioTrack);
    // Writing only reads the states; their writer takes them by reference.
    auto& index =
        const_cast<std::map<double, NarrationFile::NarrationIndexEntry>&>(value.narrationIndex);
    if (version >= 5)
        WriteNarrationIndex(s, index);
    else if (version >= 3)
        WriteLegacyNarrationIndex(s, index);
    if (version >= 4)
        WriteSeekThumbnails(s, value.seekThumbnails);
}

void WriteBlob(Serialiser& s, const Qe::FileHandle& blob)
{
    if (!blob.Valid())
    {
        s.WriteUInt64(0);
        return;
    }
    Qe::FileHandle shared = blob;
    Serialise(s, shared);
}

void ReadBlob(Serialiser& s, Qe::FileHandle& target)
{
    if (!target.Valid())
        target = NewMemoryFile();
    Serialise(s, target);
}

void WriteSectionedBuffer(Serialiser& s, const StateSync::SectionedBuffer& buffer)
{
    StateSync::WriteSectionedBuffer(s, const_cast<StateSync::SectionedBuffer&>(buffer));
}

void WriteStringVector(Serialiser& s, const std::vector<std::string>& value)
{
    s.WriteInt(int32_t(value.size()));
    for (const std::string& text : value)
        WriteString(s, text);
}

void ReadStringVector(Serialiser& s, std::vector<std::string>& value)
{
    int32_t count = 0;
    s.ReadInt(count);
    const size_t n = CheckedCount(s, count, 4, "strings");
    std::vector<std::string> read(n);
    for (std::string& text : read)
        s.Read(text);
    value = std::move(read);
}

void WriteDrawingNodes(Serialiser& s, const std::vector<AnnotationRecords::DrawingNode>& nodes)
{
    s.WriteInt(int32_t(nodes.size()));
    for (const AnnotationRecords::DrawingNode& node : nodes)
    {
        AnnotationRecords::DrawingNode copy = node;
        Serialise(s, copy);
    }
}

void ReadDrawingNodes(Serialiser& s, std::vector<AnnotationRecords::DrawingNode>& nodes)
{
    int32_t count = 0;
    s.ReadInt(count);
    nodes.assign(CheckedCount(s, count, kDrawingNodeBytes, "drawing nodes"), {});
    for (AnnotationRecords::DrawingNode& node : nodes)
        Serialise(s, node);
}

namespace
{
// Both seek-index forms: each entry's time, world state and offset, and from version 5 on
// the drawing lists.
void WriteIndex(QeSerialisation::Serialiser& s,
                std::map<double, NarrationFile::NarrationIndexEntry>& index, bool drawings)
{
    s.WriteInt(int32_t(index.size()));
    for (auto& [time, entry] : index)
    {
        s.WriteDouble(time);
        StateSync::WriteWorldState(s, entry.state);
        s.WriteUInt64(uint64_t(entry.fileOffset));
        if (!drawings)
            continue;
        s.WriteInt(int32_t(entry.drawingNodes.size()));
        for (const auto& nodes : entry.drawingNodes)
            QeSerialisation::WriteDrawingNodes(s, nodes);
    }
}

void ReadIndex(QeSerialisation::Serialiser& s,
               std::map<double, NarrationFile::NarrationIndexEntry>& index, bool drawings)
{
    int32_t count = 0;
    s.ReadInt(count);
    const size_t n =
        CheckedCount(s, count, drawings ? kMinIndexEntry : kMinIndexEntry - 4, "index entries");
    for (size_t i = 0; i < n; ++i)
    {
        double time = 0.0;
        s.ReadDouble(time);
        NarrationFile::NarrationIndexEntry entry;
        ReadWorldStateRecord(s, entry.state);
        uint64_t offset = 0;
        s.ReadUInt64(offset);
        entry.fileOffset = size_t(offset);
        if (drawings)
        {
            int32_t lists = 0;
            s.ReadInt(lists);
            entry.drawingNodes.resize(CheckedCount(s, lists, 4, "drawing lists"));
            for (auto& nodes : entry.drawingNodes)
                QeSerialisation::ReadDrawingNodes(s, nodes);
        }
        index.insert_or_assign(time, std::move(entry));
    }
}
} // namespace

void WriteNarrationIndex(Serialiser& s, std::map<double, NarrationFile::NarrationIndexEntry>& index)
{
    WriteIndex(s, index, true);
}

void ReadNarrationIndex(Serialiser& s, std::map<double, NarrationFile::NarrationIndexEntry>& index)
{
    ReadIndex(s, index, true);
}

void WriteLegacyNarrationIndex(Serialiser& s,
                               std::map<double, NarrationFile::NarrationIndexEntry>& index)
{
    WriteIndex(s, index, false);
}

void ReadLegacyNarrationIndex(Serialiser& s,
                              std::map<double, NarrationFile::NarrationIndexEntry>& index)
{
    ReadIndex(s, index, false);
}

void WriteSeekThumbnails(Serialiser& s, const std::map<double, Raster>& thumbnails)
{
    s.WriteInt(int32_t(thumbnails.size()));
    for (const auto& [time, raster] : thumbnails)
    {
        s.WriteDouble(time);
        WriteRaster(s, raster);
    }
}

void ReadSeekThumbnails(Serialiser& s, std::map<double, Raster>& thumbnails)
{
    int32_t count = 0;
    s.ReadInt(count);
    const size_t n = CheckedCount(s, count, kMinThumbnail, "thumbnails");
    for (size_t i = 0; i < n; ++i)
    {
        double time = 0.0;
        s.ReadDouble(time);
        Raster raster;
        ReadRaster(s, raster);
        thumbnails.insert_or_assign(time, std::move(raster));
    }
}
} // namespace QeSerialisation
