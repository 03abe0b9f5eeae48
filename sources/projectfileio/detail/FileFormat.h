#pragma once
#include <cstdint>

// Constants of the container and mask file layouts (docs/project-storage.md).
namespace ProjectIO
{
// First word of a container (.veg: the bytes "VEGC") and of a mask file (.vek).
constexpr uint32_t IO_MAGIC_INT = 0x43474556;
constexpr uint32_t IO_MAGIC_INT_MASK = 0x5EDA8A6D;

// Second word: the format version in its low 16 bits, flags in the high 16 bits.
constexpr uint32_t IO_VERSION = 2;
constexpr uint32_t IO_VERSION_MASK = 0x0000FFFF;

// Block bodies are scrambled with the project key.
constexpr uint32_t IO_FLAG_PROTECTED = 0x00010000;
// Reserved for signed containers; never written here, but recognised.
constexpr uint32_t IO_FLAG_SIGNED = 0x00020000;
// Set from creation until the first complete index and trailer are on disk, so an
// interrupted conversion is recognised without searching the file.
constexpr uint32_t IO_FLAG_INCOMPLETE = 0x01000000;
constexpr uint32_t IO_KNOWN_FLAGS = IO_FLAG_PROTECTED | IO_FLAG_SIGNED | IO_FLAG_INCOMPLETE;

// The last word of a file whose index is complete: the bytes "INDX".
constexpr uint32_t IO_INDEX_TABLE_DONE = 0x58444E49;

// Block record markers: "fvgu" before the record, "ixhF" after its body.
constexpr uint32_t IO_BLOCK_START = 0x75677666;
constexpr uint32_t IO_BLOCK_END = 0x46687869;

// Record kinds.
constexpr int32_t IO_KIND_IMAGE = 0;
constexpr int32_t IO_KIND_MASK = 2;
// An image block whose LZ4 block holds its bytes shuffled for the project's component
// width; written for components of more than one byte.
constexpr int32_t IO_KIND_IMAGE_SHUFFLED = 3;

// Magic, version word and the seven int32 of the header record.
constexpr uint64_t IO_HEADER_SIZE = 36;
// Start marker and four int32; the body follows.
constexpr uint64_t IO_RECORD_HEADER_SIZE = 20;
// A record is its header, its body and the end marker.
constexpr uint64_t IO_RECORD_OVERHEAD = IO_RECORD_HEADER_SIZE + 4;
// Largest body a record may announce.
constexpr int32_t IO_MAX_BODY_SIZE = 1 << 30;
} // namespace ProjectIO
