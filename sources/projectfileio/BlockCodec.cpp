#include "projectfileio/BlockCodec.h"

#include "foundation/memorymanagement/BufferPool.h"
#include "projectfileio/detail/FileFormat.h"
#include "qeframework/qefilesystem/zip/Scramble.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <lz4.h>
#include <sstream>
#include <xxhash.h>

namespace ProjectIO
{
namespace
{
bool ParseWord(const std::string& text, uint64_t& word)
{
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    {
        digits = digits.substr(2);
    }
    if (digits.empty() || digits.size() > 16)
    {
        return false;
    }
    word = 0;
    for (char c : digits)
    {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
        {
            return false;
        }
        word = (word << 4) | uint64_t(std::isdigit(static_cast<unsigned char>(c))
                                          ? c - '0'
                                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return true;
}
} // namespace

std::optional<ProtectionKey> ReadKeyFile(const std::filesystem::path& path)
{
    std::error_code error;
    // A key file is two short words; anything large is not one.
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > 4096)
    {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string first;
    std::string second;
    std::string extra;
    text >> first >> second >> extra;
    ProtectionKey key;
    if (!extra.empty() || !ParseWord(first, key.k0) || !ParseWord(second, key.k1))
    {
        return std::nullopt;
    }
    return key;
}

std::optional<ProtectionKey> FindProjectKey(const std::filesystem::path& containerPath)
{
    const char* const name = "encryptionKey.txt";
    if (auto key = ReadKeyFile(containerPath.parent_path() / name))
    {
        return key;
    }
    std::filesystem::path dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
    {
        dataHome = xdg;
    }
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    {
        dataHome = std::filesystem::path(home) / ".local" / "share";
    }
    if (dataHome.empty())
    {
        return std::nullopt;
    }
    return ReadKeyFile(dataHome / "Veltrin" / name);
}

void ScrambleBlockBody(void* body, uint64_t size, const ProtectionKey& key, int32_t frame,
                       int32_t path)
{
    // Every block gets its own keystream, so equal blocks do not scramble alike.
    const int32_t id[2] = {frame, path};
    const uint64_t s0 = XXH64(id, sizeof(id), key.k0);
    const uint64_t s1 = XXH64(id, sizeof(id), key.k1);
    Qe::Scramble(body, size, s0, s1);
}

uint64_t MaxImageBodySize(uint64_t rawSize)
{
    return 4 + rawSize;
}

uint64_t EncodeBufferBytes(uint64_t rawSize)
{
    if (rawSize == 0 || rawSize >= uint64_t(LZ4_MAX_INPUT_SIZE))
    {
        return 0;
    }
    return 4 + std::max<uint64_t>(uint64_t(LZ4_compressBound(int(rawSize))), rawSize);
}

EncodedBody EncodeImageBody(const uint8_t* raw, uint64_t rawSize, const ProtectionKey* key,
                            int32_t frame, int32_t path, BufferPool* buffers)
{
    EncodedBody body;
    const uint64_t capacity = EncodeBufferBytes(rawSize);
    if (capacity == 0)
    {
        return body;
    }
    const int bound = LZ4_compressBound(int(rawSize));
    if (buffers != nullptr && buffers->GetBufferBytes() == capacity)
    {
        // A reused buffer: its pages are in place already.
        std::shared_ptr<uint8_t[]> pooled = buffers->Take();
        if (!pooled)
        {
            return body;
        }
        body.bytes = std::shared_ptr<char[]>(pooled, reinterpret_cast<char*>(pooled.get()));
    }
    else
    {
        body.bytes.reset(new char[capacity]);
    }
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(raw), body.bytes.get() + 4,
                                       int(rawSize), bound);
    int32_t prefix = 0;
    uint64_t size = 0;
    if (n > 0 && uint64_t(n) < rawSize)
    {
        prefix = n;
        size = 4 + uint64_t(n);
    }
    else
    {
        prefix = -1;
        size = 4 + rawSize;
        std::memcpy(body.bytes.get() + 4, raw, rawSize);
    }
    if (size > uint64_t(IO_MAX_BODY_SIZE))
    {
        body.bytes.reset();
        return body;
    }
    std::memcpy(body.bytes.get(), &prefix, 4);
    body.size = int32_t(size);
    if (key != nullptr)
    {
        ScrambleBlockBody(body.bytes.get(), size, *key, frame, path);
    }
    return body;
}

bool DecodeImageBody(uint8_t* body, uint64_t bodySize, uint8_t* out, uint64_t rawSize,
                     const ProtectionKey* key, int32_t frame, int32_t path)
{
    if (bodySize < 4 || bodySize > MaxImageBodySize(rawSize) ||
        rawSize >= uint64_t(LZ4_MAX_INPUT_SIZE))
    {
        return false;
    }
    if (key != nullptr)
    {
        ScrambleBlockBody(body, bodySize, *key, frame, path);
    }
    int32_t n = 0;
    std::memcpy(&n, body, 4);
    if (n == -1)
    {
        if (bodySize != 4 + rawSize)
        {
            return false;
        }
        std::memcpy(out, body + 4, rawSize);
        return true;
    }
    if (n < 1 || uint64_t(n) != bodySize - 4)
    {
        return false;
    }
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(body) + 4,
                                            reinterpret_cast<char*>(out), n, int(rawSize));
    return decoded >= 0 && uint64_t(decoded) == rawSize;
}
} // namespace ProjectIO
