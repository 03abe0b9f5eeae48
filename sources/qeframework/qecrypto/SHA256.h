#pragma once
#include "common/VeApi.h"
#include <cstddef>
#include <cstdint>
#include <string>

namespace Qe
{
class FileHandle;
}

// SHA-256 for fingerprints (files, project blocks, packed metadata, shared state),
// computed by libcrypto. Digests are standard SHA-256 at any length.
class VE_API SHA256
{
public:
    static constexpr unsigned int DIGEST_SIZE = 32;

    SHA256();
    ~SHA256();
    SHA256(const SHA256&) = delete;
    SHA256& operator=(const SHA256&) = delete;

    void init();
    void update(const unsigned char* message, uint32_t length);
    // Writes DIGEST_SIZE bytes; call init again before reusing the object. When
    // libcrypto fails (no memory), the digest is all zeros and the log says so.
    void final(unsigned char* digest);

private:
    struct Context;
    Context* m_context;
};

// The digest as 64 lowercase hexadecimal characters.
VE_API std::string sha256(const std::string& input);
// A null data pointer with a non-zero length gives the empty string (no digest).
VE_API std::string sha256(const void* data, size_t length);
// The first length bytes of an open file, read in bounded pieces; the handle's
// position is restored afterwards. The empty string (and an error in the log) when
// the handle is not valid or cannot deliver length bytes from its start.
VE_API std::string sha256(const Qe::FileHandle& file, unsigned int length);
