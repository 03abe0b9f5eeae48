#include "qeframework/qecrypto/SHA256.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Hashing a file reads it in pieces of this size, so memory stays bounded.
constexpr size_t kPieceSize = 65535;

inline uint32_t RotateRight(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

inline uint32_t LoadBigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBigEndian32(uint32_t x, unsigned char* p)
{
    p[0] = static_cast<unsigned char>(x >> 24);
    p[1] = static_cast<unsigned char>(x >> 16);
    p[2] = static_cast<unsigned char>(x >> 8);
    p[3] = static_cast<unsigned char>(x);
}

std::string ToHex(const unsigned char* digest, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(size * 2, '0');
    for (size_t i = 0; i < size; ++i)
    {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}
} // namespace

void SHA256::init()
{
    std::memcpy(m_state, kInitialState, sizeof(m_state));
    m_totalLength = 0;
    m_pendingLength = 0;
}

void SHA256::transform(const unsigned char* blocks, uint32_t blockCount)
{
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        const unsigned char* block = blocks + size_t(b) * BLOCK_SIZE;
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
        {
            w[i] = LoadBigEndian32(block + 4 * i);
        }
        for (int i = 16; i < 64; ++i)
        {
            const uint32_t s0 =
                RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 =
                RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }

        uint32_t a = m_state[0], bb = m_state[1], c = m_state[2], d = m_state[3];
        uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
        for (int i = 0; i < 64; ++i)
        {
            const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
            const uint32_t choice = (e & f) ^ (~e & g);
            const uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
            const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
            const uint32_t majority = (a & bb) ^ (a & c) ^ (bb & c);
            const uint32_t t2 = s0 + majority;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = bb;
            bb = a;
            a = t1 + t2;
        }
        m_state[0] += a;
        m_state[1] += bb;
        m_state[2] += c;
        m_state[3] += d;
        m_state[4] += e;
        m_state[5] += f;
        m_state[6] += g;
        m_state[7] += h;
    }
}

void SHA256::update(const unsigned char* message, uint32_t length)
{
    if (length == 0 || message == nullptr)
    {
        return;
    }
    const uint32_t room = BLOCK_SIZE - m_pendingLength;
    const uint32_t head = std::min(length, room);
    std::memcpy(m_block + m_pendingLength, message, head);
    // Compared against the room left rather than summed, so that a length near
    // 2^32 cannot wrap into "still fits".
    if (length < room)
    {
        m_pendingLength += length;
        return;
    }

    const uint32_t rest = length - head;
    const uint32_t wholeBlocks = rest / BLOCK_SIZE;
    const unsigned char* tail = message + head;
    transform(m_block, 1);
    transform(tail, wholeBlocks);

    const uint32_t remainder = rest % BLOCK_SIZE;
    std::memcpy(m_block, tail + size_t(wholeBlocks) * BLOCK_SIZE, remainder);
    m_pendingLength = remainder;
    m_totalLength += (wholeBlocks + 1) * BLOCK_SIZE;
}

void SHA256::final(unsigned char* digest)
{
    // The 0x80 byte and the 8 length bytes must fit behind the data.
    const uint32_t blockCount = (m_pendingLength % BLOCK_SIZE) < BLOCK_SIZE - 8 ? 1 : 2;
    const uint32_t paddedLength = blockCount * BLOCK_SIZE;
    // Computed in 32 bits: see the header on messages of 512 MiB and more.
    const uint32_t lengthInBits = (m_totalLength + m_pendingLength) << 3;

    std::memset(m_block + m_pendingLength, 0, paddedLength - m_pendingLength);
    m_block[m_pendingLength] = 0x80;
    StoreBigEndian32(lengthInBits, m_block + paddedLength - 4);
    transform(m_block, blockCount);

    for (int i = 0; i < 8; ++i)
    {
        StoreBigEndian32(m_state[i], digest + 4 * i);
    }
}

std::string sha256(const std::string& input)
{
    return sha256(input.data(), input.size());
}

std::string sha256(const void* data, size_t length)
{
    if (data == nullptr && length > 0)
    {
        return std::string();
    }
    SHA256 hasher;
    hasher.init();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (length > 0)
    {
        const size_t piece = std::min(length, kPieceSize);
        hasher.update(bytes, static_cast<uint32_t>(piece));
        bytes += piece;
        length -= piece;
    }
    unsigned char digest[SHA256::DIGEST_SIZE];
    hasher.final(digest);
    return ToHex(digest, sizeof(digest));
}

std::string sha256(const Qe::FileHandle& file, unsigned int length)
{
    if (!file.Valid())
    {
        VE_LOG_ERROR("sha256: the file handle is not valid");
        return std::string();
    }
    const size_t position = file.Tell();
    file.Seek(0);

    SHA256 hasher;
    hasher.init();
    std::string piece(std::min<size_t>(length, kPieceSize), '\0');
    size_t remaining = length;
    bool complete = true;
    while (remaining > 0)
    {
        const size_t wanted = std::min(remaining, kPieceSize);
        size_t count = 0;
        if (!file.Read(piece.data(), wanted, &count) || count != wanted)
        {
            complete = false;
            break;
        }
        hasher.update(reinterpret_cast<const unsigned char*>(piece.data()),
                      static_cast<uint32_t>(wanted));
        remaining -= wanted;
    }
    file.Seek(position);

    if (!complete)
    {
        // A digest of fewer bytes than asked for would pass for the file's own.
        VE_LOG_ERROR("sha256: %s ended before the %u bytes to hash",
                     file.GetPath().string().c_str(), length);
        return std::string();
    }
    unsigned char digest[SHA256::DIGEST_SIZE];
    hasher.final(digest);
    return ToHex(digest, sizeof(digest));
}
