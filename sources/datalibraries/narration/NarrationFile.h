#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/DBHelpers.h" // the drawing nodes
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"
#include "statesync/WorldState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A narration in memory: the time-stamped record stream of world-state messages the
// presenter produced, the preview image, the audio file, a seek index of world-state
// snapshots and seek thumbnails. On disk it is a ".ven" file, the members written one after
// another without magic, padding or trailer; what a file holds depends on its format
// version (1: names, duration, record stream, preview; 2: + audio; 3: + seek index without
// drawings; 4: + thumbnails; 5: the seek index with every slot's drawing strokes). Every
// version test is an at-least test, so a newer version reads and writes as version 5.
//
// A copy shares the three in-memory files with its source (a file handle copy shares its
// file): one copy must not be changed while another thread reads another.
//
//   NarrationFile file;
//   QeSerialisation::Read(Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, root), file);
struct VE_API NarrationFile
{
    static constexpr uint16_t k_currentVersion = 5;

#pragma pack(push, 1)
    // The file's first six bytes.
    struct NarrationFileHeader
    {
        uint16_t formatVersion = 0;
        uint32_t minBuildNumber = 0;
    };
#pragma pack(pop)

    struct Narration
    {
        int32_t narrationDurationSeconds = 0;
        // The records: f64 time, i32 byte count, that many bytes of world-state messages.
        Qe::FileHandle recording;
    };

    // A seek point: the whole shared state, where playback continues in the record stream
    // after it, and the drawing strokes of each session slot (slot order).
    struct NarrationIndexEntry
    {
        StateSync::WorldState state;
        size_t fileOffset = 0;
        std::vector<std::vector<AnnotationRecords::DrawingNode>> drawingNodes;
    };

    // Empty lists and maps and three fresh empty in-memory files.
    NarrationFile();

    NarrationFileHeader header;
    std::vector<std::string> projectNames;
    std::vector<std::string> supplementaryFilePaths;
    Narration narration;
    // One serialised raster, or empty.
    Qe::FileHandle preview;
    // An audio file's bytes as stored on disk (WAV or MP3), or empty.
    Qe::FileHandle audioTrack;
    std::map<double, NarrationIndexEntry> narrationIndex;
    std::map<double, Raster> seekThumbnails;
};

// The encodings other formats (presentations, key frames) reuse. Readers check every count
// against the bytes the stream still holds and throw std::runtime_error with a reason for a
// negative or impossible one, a world state of a newer version and a short read, so a
// damaged file never makes them allocate what it claims.
namespace QeSerialisation
{
VE_API void Serialise(Serialiser& s, NarrationFile::NarrationFileHeader& value);
VE_API void Serialise(Serialiser& s, NarrationFile& value);

// The whole body, from the stream's position.
VE_API void ReadNarrationFile(Serialiser& s, NarrationFile& value);
VE_API void WriteNarrationFile(Serialiser& s, const NarrationFile& value);

// Runs `read` on a stream over memory: the stream itself when it is memory-backed, else a
// copy of the bytes from its position to its end (the stream is moved past what `read`
// took, also when it throws). The seek-index readers need such a stream.
VE_API void ReadFromMemory(Serialiser& s, const std::function<void(Serialiser&)>& read);

// u64 count, then the bytes; the reader writes them into target from its start.
VE_API void WriteBlob(Serialiser& s, const Qe::FileHandle& blob);
VE_API void ReadBlob(Serialiser& s, Qe::FileHandle& target);
// u64 section count, the offsets, then the section stream as a blob.
VE_API void WriteSectionedBuffer(Serialiser& s, const StateSync::SectionedBuffer& buffer);
// i32 count, then the strings.
VE_API void WriteStringVector(Serialiser& s, const std::vector<std::string>& value);
VE_API void ReadStringVector(Serialiser& s, std::vector<std::string>& value);
// i32 count, then 50-byte nodes.
VE_API void WriteDrawingNodes(Serialiser& s,
                              const std::vector<AnnotationRecords::DrawingNode>& nodes);
VE_API void ReadDrawingNodes(Serialiser& s, std::vector<AnnotationRecords::DrawingNode>& nodes);

// The seek index with drawing strokes (version 5 on) and without (versions 3 and 4), and
// the thumbnails. Reading inserts into the map: an entry at a time already there replaces
// it.
VE_API void WriteNarrationIndex(Serialiser& s,
                                std::map<double, NarrationFile::NarrationIndexEntry>& index);
VE_API void ReadNarrationIndex(Serialiser& s,
                               std::map<double, NarrationFile::NarrationIndexEntry>& index);
VE_API void WriteLegacyNarrationIndex(Serialiser& s,
                                      std::map<double, NarrationFile::NarrationIndexEntry>& index);
VE_API void ReadLegacyNarrationIndex(Serialiser& s,
                                     std::map<double, NarrationFile::NarrationIndexEntry>& index);
VE_API void WriteSeekThumbnails(Serialiser& s, const std::map<double, Raster>& thumbnails);
VE_API void ReadSeekThumbnails(Serialiser& s, std::map<double, Raster>& thumbnails);
} // namespace QeSerialisation
