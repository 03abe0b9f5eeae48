#pragma once
#include "common/VeApi.h"
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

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
// given.
struct EncodedBody
{
    std::shared_ptr<char[]> bytes;
    int32_t size = 0;
};

// Null bytes when the body would pass the record's limit of 2^30 bytes. The body's
// buffer comes from `buffers` when its buffers hold EncodeBufferBytes(rawSize) bytes.
VE_API EncodedBody EncodeImageBody(const uint8_t* raw, uint64_t rawSize, const ProtectionKey* key,
                                   int32_t frame, int32_t path, BufferPool* buffers = nullptr);

// The buffer EncodeImageBody writes a body of rawSize bytes into (LZ4's worst case).
VE_API uint64_t EncodeBufferBytes(uint64_t rawSize);

// Fills exactly rawSize bytes of `out` from a body (descrambled in place first when a
// key is given). False for a body that is not exactly one of the two forms for that
// raw size, or an LZ4 block that does not decode to exactly rawSize bytes.
VE_API bool DecodeImageBody(uint8_t* body, uint64_t bodySize, uint8_t* out, uint64_t rawSize,
                            const ProtectionKey* key, int32_t frame, int32_t path);

// The largest body an image block of rawSize bytes can have.
VE_API uint64_t MaxImageBodySize(uint64_t rawSize);
} // namespace ProjectIO
