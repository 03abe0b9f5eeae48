#pragma once
#include <cstdint>

// Internal to the Ed25519 operations: arithmetic modulo p = 2^255 - 19.
//
// An element is ten signed limbs of alternately 26 and 25 bits (radix 2^25.5):
// limb i weighs 2^ceil(25.5 i). Products are carried back to limbs of about
// 2^25; sums and differences are not carried, which the multiplication absorbs
// as long as no more than a few of them are chained before the next product.
namespace Ed25519Detail
{
struct Fe
{
    int32_t v[10];
};

Fe FeZero();
Fe FeOne();
Fe FeFromInt(int32_t value);
Fe FeAdd(const Fe& f, const Fe& g);
Fe FeSub(const Fe& f, const Fe& g);
Fe FeNeg(const Fe& f);
Fe FeMul(const Fe& f, const Fe& g);
Fe FeSq(const Fe& f);
Fe FeSq2(const Fe& f); // 2 f^2
Fe FeMul121666(const Fe& f);
Fe FeInvert(const Fe& z);   // z^(p-2); the inverse of 0 comes out as 0
Fe FePow22523(const Fe& z); // z^((p-5)/8)

// Constant time: f becomes g when b is 1 and stays when b is 0.
void FeCMov(Fe& f, const Fe& g, unsigned int b);
// Constant time: f and g change places when b is 1.
void FeCSwap(Fe& f, Fe& g, unsigned int b);

// The canonical little-endian encoding (fully reduced, top bit 0).
void FeToBytes(unsigned char* s, const Fe& h);
// The low 255 bits; the top bit is ignored and values of p and above are
// taken as they are (they reduce modulo p in later arithmetic).
Fe FeFromBytes(const unsigned char* s);
// Bit 0 of the canonical encoding.
int FeIsNegative(const Fe& f);
int FeIsNonZero(const Fe& f);
} // namespace Ed25519Detail
