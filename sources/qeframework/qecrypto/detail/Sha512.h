#pragma once
#include <cstddef>
#include <cstdint>

// SHA-512 (FIPS 180-4), the hash of the Ed25519 operations. The functions return
// 0 on success and 1 for a null pointer or a context whose fill is out of range.

struct Sha512Context
{
    uint64_t length;   // message bits compressed so far
    uint64_t state[8]; // working hash values
    uint64_t fill;     // bytes waiting in buffer
    unsigned char buffer[128];
};

int32_t Sha512Init(Sha512Context* context);
int32_t Sha512Update(Sha512Context* context, const unsigned char* data, size_t length);
// Writes 64 bytes.
int32_t Sha512Final(Sha512Context* context, unsigned char* digest);
// One-shot digest; a null data pointer writes nothing, a length of 0 hashes the
// empty message.
int32_t Sha512(const unsigned char* data, size_t length, unsigned char* digest);
