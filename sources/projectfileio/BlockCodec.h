#pragma once
#include "common/VeApi.h"
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BufferPool;

namespace ProjectIO
{
// The two key words of a protected container. A secret: never log or show it.
struct ProtectionKey
{
    uint64_t k0 = 0;
    uint64_t k1 = 0;
};

// The key file "encryptionKey.txt": two 64-bit words in hexadecimal (each with an
// optional 0x), separated by white space. Nothing when the file is missing or does
// not hold exactly that; the content never reaches the log.
VE_API std::optional<ProtectionKey> ReadKeyFile(const std::filesystem::path& path);

// Where the key file of a container is looked for: beside it, then in the user's
// data folder ($XDG_DATA_HOME/Veltrin, by default ~/.local/share/Veltrin).
VE_API std::optional<ProtectionKey> FindProjectKey(const std::filesystem::path& containerPath);

// Scrambles (or restores) a whole block body with the keystream of (frame, path).
VE_API void ScrambleBlockBody(void* body, uint64_t size, const ProtectionKey& key, int32_t frame,
                              int32_t path);

// An image block body: int32 n and n bytes of one LZ4 block, or int32 -1 and the raw
// bytes when compression would not shrink them; scrambled as a whole when a key is
// given. With shuffleBytes above 1 the LZ4 block holds each piece (ImagePieceBytes) of
// the raw bytes byte-shuffled for components of that many bytes: their first bytes, then
// their second bytes, and so on; raw bytes are stored as they are.
struct EncodedBody
{
    std::shared_ptr<char[]> bytes;
    int32_t size = 0;
};

// Null bytes when the body would pass the record's limit of 2^30 bytes. The body's
// buffer comes from `buffers` when its buffers hold EncodeBufferBytes(rawSize) bytes.
VE_API EncodedBody EncodeImageBody(const uint8_t* raw, uint64_t rawSize, const ProtectionKey* key,
                                   int32_t frame, int32_t path, BufferPool* buffers = nullptr,
                                   int shuffleBytes = 1);

// The buffer EncodeImageBody writes a body of rawSize bytes into (LZ4's worst case).
VE_API uint64_t EncodeBufferBytes(uint64_t rawSize);

// Fills exactly rawSize bytes of `out` from a body (descrambled in place first when a
// key is given). False for a body that is not exactly one of the two forms for that
// raw size, or an LZ4 block that does not decode to exactly rawSize bytes. The body may
// lie inside `out`, read into the end of a buffer of InPlaceDecodeBytes. shuffleBytes is
// the width the body was encoded with.
VE_API bool DecodeImageBody(uint8_t* body, uint64_t bodySize, uint8_t* out, uint64_t rawSize,
                            const ProtectionKey* key, int32_t frame, int32_t path,
                            int shuffleBytes = 1);

// The bytes of a buffer in whose last bodySize + 4 bytes a body and the record's end
// marker are read to decode in place into its first rawSize bytes: LZ4 decodes in place
// when the compressed bytes end at least (size >> 8) + 32 bytes beyond the decoded ones,
// so that a read takes no second buffer of the body's size.
VE_API uint64_t InPlaceDecodeBytes(uint64_t rawSize, uint64_t bodySize);

// The largest body an image block of rawSize bytes can have.
VE_API uint64_t MaxImageBodySize(uint64_t rawSize);

// A large block is compressed in pieces of ImagePieceBytes, each into an LZ4 block of its
// own, which are then joined into the body's one LZ4 block: the pieces may be compressed
// on several threads at once, and the body is the same whichever thread made which piece
// (EncodeImageBody makes it so too). A block of one piece gets LZ4's own block.
// A piece's buffer (LZ4's worst case for it) fits one huge page.
constexpr uint64_t ImagePieceBytes = (uint64_t(2) << 20) - (uint64_t(16) << 10);
VE_API int ImagePieceCount(uint64_t rawSize);
// The buffer one piece of a body of rawSize bytes is compressed into.
VE_API uint64_t ImagePieceBufferBytes(uint64_t rawSize);

// One piece compressed, with where its first and last sequences' literals lie (the join
// rewrites both).
struct CompressedPiece
{
    std::shared_ptr<char[]> bytes;
    int32_t size = 0;
    // The first sequence's literals; their count is headLiterals.
    int32_t headLiteralsAt = 0;
    int32_t headLiterals = 0;
    // The last sequence (literals only): its token and its literals.
    int32_t tailAt = 0;
    int32_t tailLiteralsAt = 0;
    int32_t tailLiterals = 0;
};

// Piece `piece` of `raw` (shuffled first for shuffleBytes above 1) compressed into
// `buffer` (ImagePieceBufferBytes bytes); no bytes when LZ4 fails.
VE_API CompressedPiece CompressImagePiece(const uint8_t* raw, uint64_t rawSize, int piece,
                                          std::shared_ptr<char[]> buffer, int shuffleBytes = 1);

// Joins compressed pieces, taken in their order, into one LZ4 block, handing out its byte
// ranges as far as they are known: each piece's last literals wait for the next piece
// with a match, whose first sequence is written anew to carry them. The ranges point into
// the pieces and into the joiner (valid as long as it is).
class VE_API PieceJoiner
{
public:
    using Range = std::pair<const char*, size_t>;
    PieceJoiner();
    ~PieceJoiner();
    PieceJoiner(PieceJoiner&&) noexcept;
    PieceJoiner& operator=(PieceJoiner&&) noexcept;
    // The ranges the piece completes; false for a piece that is missing.
    bool Add(const CompressedPiece& piece, std::vector<Range>& ranges);
    // The block's last sequence.
    void Finish(std::vector<Range>& ranges);
    // The first piece (counted from 0) whose bytes the next ranges may still point into.
    int FirstPieceHeld() const;
    // The bytes of the ranges handed out so far.
    uint64_t Size() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A body as the byte ranges to write one after another: the prefix and the joined LZ4
// block, pointing into the pieces and a few bytes of its own (the prefix and the rewritten
// sequence heads), or the raw bytes when compression would not shrink them. Valid while
// the pieces and the raw bytes are.
struct JoinedBody
{
    std::vector<std::pair<const char*, size_t>> parts;
    uint64_t size = 0;
    std::vector<char> own;
    std::shared_ptr<PieceJoiner> joiner;
};

// Null parts when the body would pass the record's limit or a piece is missing.
VE_API JoinedBody JoinImagePieces(const uint8_t* raw, uint64_t rawSize,
                                  const std::vector<CompressedPiece>& pieces);
} // namespace ProjectIO
