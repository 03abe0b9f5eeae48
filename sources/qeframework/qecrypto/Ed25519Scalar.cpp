#include "qeframework/qecrypto/detail/Ed25519Scalar.h"

#include <cstdint>

namespace Ed25519Detail
{
namespace
{
constexpr int kLimbBits = 21;
constexpr int64_t kLimbMask = (int64_t{1} << kLimbBits) - 1;

// 2^252 = -27742317777372353535851937790883648493 (mod L), written in signed
// 21-bit limbs: a limb at 2^252 and above folds into six limbs 12 places down.
constexpr int64_t kFold[6] = {666643, 470296, 654183, -997805, 136657, -683901};

// L in 21-bit limbs (the top one holds 2^21).
constexpr int64_t kOrder[12] = {1430509, 1626855, 1442968, 997804, 1960495, 683900,
                                0,       0,       0,       0,      0,       2097152};

int64_t LoadBits(const unsigned char* s, int size, int offset, int width)
{
    uint64_t window = 0;
    const int byte = offset / 8;
    for (int k = 0; k < 8 && byte + k < size; ++k)
    {
        window |= uint64_t{s[byte + k]} << (8 * k);
    }
    window >>= offset % 8;
    return static_cast<int64_t>(window & ((uint64_t{1} << width) - 1));
}

// Limbs 0 to 10 into 0..2^21-1; limb 11 keeps the sign of the whole value.
void CarryFloor(int64_t* t)
{
    for (int k = 0; k < 11; ++k)
    {
        const int64_t carry = t[k] >> kLimbBits;
        t[k + 1] += carry;
        t[k] -= carry * (int64_t{1} << kLimbBits);
    }
}

bool BelowOrder(const int64_t* t)
{
    for (int k = 11; k >= 0; --k)
    {
        if (t[k] != kOrder[k])
        {
            return t[k] < kOrder[k];
        }
    }
    return false;
}
} // namespace

void ScReduce(unsigned char* s)
{
    int64_t t[24];
    for (int i = 0; i < 23; ++i)
    {
        t[i] = LoadBits(s, 64, kLimbBits * i, kLimbBits);
    }
    t[23] = LoadBits(s, 64, kLimbBits * 23, 512 - kLimbBits * 23);

    // Fold the limbs at 2^252 and above down, top first, carrying the limbs
    // below after each fold so that every product stays far inside 64 bits.
    for (int i = 23; i >= 12; --i)
    {
        for (int j = 0; j < 6; ++j)
        {
            t[i - 12 + j] += t[i] * kFold[j];
        }
        t[i] = 0;
        for (int k = i - 12; k < i - 1; ++k)
        {
            const int64_t carry = (t[k] + (int64_t{1} << (kLimbBits - 1))) >> kLimbBits;
            t[k + 1] += carry;
            t[k] -= carry * (int64_t{1} << kLimbBits);
        }
    }

    // The value is now within a few multiples of L of zero: bring it into [0, L).
    CarryFloor(t);
    while (t[11] < 0)
    {
        for (int k = 0; k < 12; ++k)
        {
            t[k] += kOrder[k];
        }
        CarryFloor(t);
    }
    while (!BelowOrder(t))
    {
        for (int k = 0; k < 12; ++k)
        {
            t[k] -= kOrder[k];
        }
        CarryFloor(t);
    }

    uint64_t bits = 0;
    int count = 0;
    int out = 0;
    for (int k = 0; k < 12; ++k)
    {
        bits |= static_cast<uint64_t>(t[k] & (k == 11 ? 2 * kLimbMask + 1 : kLimbMask)) << count;
        count += kLimbBits;
        while (count >= 8)
        {
            s[out++] = static_cast<unsigned char>(bits);
            bits >>= 8;
            count -= 8;
        }
    }
    // 252 bits: 31 whole bytes and half of the last one.
    s[out] = static_cast<unsigned char>(bits);
}
} // namespace Ed25519Detail
