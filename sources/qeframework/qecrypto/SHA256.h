#pragma once
#include "common/VeApi.h"
#include <cstddef>
#include <cstdint>
#include <string>

namespace Qe
{
class FileHandle;
}

// SHA-256 for fingerprints (files, project blocks, packed metadata, shared state).
//
// The length counters are 32 bits wide, as fingerprints stored by earlier builds
// were made with them: below 512 MiB of input the digest is standard SHA-256;
// from 2^29 bytes on, the bit length in the padding wraps modulo 2^32, so the
// digest differs from the standard one (it is still a stable fingerprint).
class VE_API SHA256
{
public:
    static constexpr unsigned int DIGEST_SIZE = 32;

    void init();
    void update(const unsigned char* message, uint32_t length);
    // Writes DIGEST_SIZE bytes; call init again before reusing the object.
    void final(unsigned char* digest);

private:
    static constexpr unsigned int BLOCK_SIZE = 64;

    void transform(const unsigned char* blocks, uint32_t blockCount);

    uint32_t m_totalLength = 0;   // bytes compressed in whole blocks so far
    uint32_t m_pendingLength = 0; // bytes waiting in m_block (0 to 63)
    unsigned char m_block[2 * BLOCK_SIZE] = {};
    uint32_t m_state[8] = {};
};

// The digest as 64 lowercase hexadecimal characters.
VE_API std::string sha256(const std::string& input);
// A null data pointer with a non-zero length gives the empty string (no digest).
VE_API std::string sha256(const void* data, size_t length);
// The first length bytes of an open file, read in bounded pieces; the handle's
// position is restored afterwards. The empty string (and an error in the log) when
// the handle is not valid or cannot deliver length bytes from its start.
VE_API std::string sha256(const Qe::FileHandle& file, unsigned int length);
