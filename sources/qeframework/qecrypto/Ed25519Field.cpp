#include "qeframework/qecrypto/detail/Ed25519Field.h"

namespace Ed25519Detail
{
namespace
{
constexpr int kWidth[10] = {26, 25, 26, 25, 26, 25, 26, 25, 26, 25};
// Bit offset of limb i: ceil(25.5 i).
constexpr int kOffset[10] = {0, 26, 51, 77, 102, 128, 153, 179, 204, 230};

// Moves the part of limb i above its width into the next limb, rounding so that
// the limb stays signed and small; the carry out of limb 9 wraps to limb 0
// times 19, as 2^255 = 19 modulo p.
inline void CarryRound(int64_t* t, int i)
{
    const int w = kWidth[i];
    const int64_t carry = (t[i] + (int64_t{1} << (w - 1))) >> w;
    t[i] -= carry * (int64_t{1} << w);
    if (i == 9)
    {
        t[0] += carry * 19;
    }
    else
    {
        t[i + 1] += carry;
    }
}

// The carry order keeps every intermediate limb within 64 bits for the products
// of any two elements whose limbs are below about 2^28.
Fe Reduce(int64_t* t)
{
    static constexpr int kOrder[12] = {0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 9, 0};
    for (int i : kOrder)
    {
        CarryRound(t, i);
    }
    Fe h;
    for (int i = 0; i < 10; ++i)
    {
        h.v[i] = static_cast<int32_t>(t[i]);
    }
    return h;
}

inline Fe SquareTimes(Fe f, int n)
{
    for (int i = 0; i < n; ++i)
    {
        f = FeSq(f);
    }
    return f;
}

// z^(2^250 - 1) and z^11, the common start of the inversion and the square root.
void Pow2250(const Fe& z, Fe& z2_250_1, Fe& z11)
{
    const Fe z2 = FeSq(z);
    const Fe z9 = FeMul(SquareTimes(z2, 2), z);
    z11 = FeMul(z9, z2);
    const Fe z2_5_0 = FeMul(FeSq(z11), z9);                          // 2^5 - 1
    const Fe z2_10_0 = FeMul(SquareTimes(z2_5_0, 5), z2_5_0);        // 2^10 - 1
    const Fe z2_20_0 = FeMul(SquareTimes(z2_10_0, 10), z2_10_0);     // 2^20 - 1
    const Fe z2_40_0 = FeMul(SquareTimes(z2_20_0, 20), z2_20_0);     // 2^40 - 1
    const Fe z2_50_0 = FeMul(SquareTimes(z2_40_0, 10), z2_10_0);     // 2^50 - 1
    const Fe z2_100_0 = FeMul(SquareTimes(z2_50_0, 50), z2_50_0);    // 2^100 - 1
    const Fe z2_200_0 = FeMul(SquareTimes(z2_100_0, 100), z2_100_0); // 2^200 - 1
    z2_250_1 = FeMul(SquareTimes(z2_200_0, 50), z2_50_0);            // 2^250 - 1
}
} // namespace

Fe FeZero()
{
    return Fe{};
}

Fe FeOne()
{
    return FeFromInt(1);
}

Fe FeFromInt(int32_t value)
{
    Fe h{};
    h.v[0] = value;
    int64_t t[10];
    for (int i = 0; i < 10; ++i)
    {
        t[i] = h.v[i];
    }
    return Reduce(t);
}

Fe FeAdd(const Fe& f, const Fe& g)
{
    Fe h;
    for (int i = 0; i < 10; ++i)
    {
        h.v[i] = f.v[i] + g.v[i];
    }
    return h;
}

Fe FeSub(const Fe& f, const Fe& g)
{
    Fe h;
    for (int i = 0; i < 10; ++i)
    {
        h.v[i] = f.v[i] - g.v[i];
    }
    return h;
}

Fe FeNeg(const Fe& f)
{
    Fe h;
    for (int i = 0; i < 10; ++i)
    {
        h.v[i] = -f.v[i];
    }
    return h;
}

// Schoolbook product. Limbs i and j meet at limb i + j; when both are odd the
// half bits of their weights add up to one more bit (factor 2), and limbs at 10
// and above wrap to i + j - 10 times 19.
Fe FeMul(const Fe& f, const Fe& g)
{
    int64_t g19[10];
    int64_t f2[10];
    for (int i = 0; i < 10; ++i)
    {
        g19[i] = int64_t{19} * g.v[i];
        f2[i] = int64_t{2} * f.v[i];
    }
    int64_t t[10] = {};
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i)
    {
#pragma GCC unroll 10
        for (int j = 0; j < 10; ++j)
        {
            const int64_t fi = (i & j & 1) ? f2[i] : int64_t{f.v[i]};
            const int64_t gj = (i + j >= 10) ? g19[j] : int64_t{g.v[j]};
            t[(i + j) % 10] += fi * gj;
        }
    }
    return Reduce(t);
}

// As FeMul with f = g, each cross product taken once and doubled.
Fe FeSq(const Fe& f)
{
    int64_t t[10] = {};
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i)
    {
#pragma GCC unroll 10
        for (int j = i; j < 10; ++j)
        {
            int64_t factor = (i == j) ? 1 : 2;
            if (i & j & 1)
            {
                factor *= 2;
            }
            if (i + j >= 10)
            {
                factor *= 19;
            }
            t[(i + j) % 10] += int64_t{f.v[i]} * f.v[j] * factor;
        }
    }
    return Reduce(t);
}

Fe FeSq2(const Fe& f)
{
    const Fe h = FeSq(f);
    return FeAdd(h, h);
}

Fe FeMul121666(const Fe& f)
{
    int64_t t[10];
    for (int i = 0; i < 10; ++i)
    {
        t[i] = int64_t{f.v[i]} * 121666;
    }
    return Reduce(t);
}

Fe FeInvert(const Fe& z)
{
    Fe z2_250_1, z11;
    Pow2250(z, z2_250_1, z11);
    return FeMul(SquareTimes(z2_250_1, 5), z11); // 2^255 - 21 = p - 2
}

Fe FePow22523(const Fe& z)
{
    Fe z2_250_1, z11;
    Pow2250(z, z2_250_1, z11);
    return FeMul(SquareTimes(z2_250_1, 2), z); // 2^252 - 3
}

void FeCMov(Fe& f, const Fe& g, unsigned int b)
{
    const int32_t mask = -static_cast<int32_t>(b);
    for (int i = 0; i < 10; ++i)
    {
        f.v[i] ^= (f.v[i] ^ g.v[i]) & mask;
    }
}

void FeCSwap(Fe& f, Fe& g, unsigned int b)
{
    const int32_t mask = -static_cast<int32_t>(b);
    for (int i = 0; i < 10; ++i)
    {
        const int32_t x = (f.v[i] ^ g.v[i]) & mask;
        f.v[i] ^= x;
        g.v[i] ^= x;
    }
}

void FeToBytes(unsigned char* s, const Fe& f)
{
    int64_t t[10];
    for (int i = 0; i < 10; ++i)
    {
        t[i] = f.v[i];
    }
    // Bring the limbs to their small signed range whatever sums came in.
    Fe h = Reduce(t);
    for (int i = 0; i < 10; ++i)
    {
        t[i] = h.v[i];
    }

    // q is 1 exactly when the value is p or more (it is below 2p here): adding
    // 19 q and dropping bit 255 then subtracts p.
    int64_t q = (19 * t[9] + (int64_t{1} << 24)) >> 25;
    for (int i = 0; i < 10; ++i)
    {
        q = (t[i] + q) >> kWidth[i];
    }
    t[0] += 19 * q;
    for (int i = 0; i < 10; ++i)
    {
        const int64_t carry = t[i] >> kWidth[i];
        t[i] -= carry * (int64_t{1} << kWidth[i]);
        if (i < 9)
        {
            t[i + 1] += carry;
        }
    }

    // Every limb is now within its width and non-negative: pack the 255 bits.
    uint64_t bits = 0;
    int count = 0;
    int out = 0;
    for (int i = 0; i < 10; ++i)
    {
        bits |= static_cast<uint64_t>(t[i]) << count;
        count += kWidth[i];
        while (count >= 8)
        {
            s[out++] = static_cast<unsigned char>(bits);
            bits >>= 8;
            count -= 8;
        }
    }
    s[out] = static_cast<unsigned char>(bits);
}

Fe FeFromBytes(const unsigned char* s)
{
    Fe h;
    for (int i = 0; i < 10; ++i)
    {
        const int byte = kOffset[i] / 8;
        uint64_t window = 0;
        for (int k = 0; k < 5 && byte + k < 32; ++k)
        {
            window |= uint64_t{s[byte + k]} << (8 * k);
        }
        window >>= kOffset[i] % 8;
        h.v[i] = static_cast<int32_t>(window & ((uint64_t{1} << kWidth[i]) - 1));
    }
    return h;
}

int FeIsNegative(const Fe& f)
{
    unsigned char s[32];
    FeToBytes(s, f);
    return s[0] & 1;
}

int FeIsNonZero(const Fe& f)
{
    unsigned char s[32];
    FeToBytes(s, f);
    unsigned char any = 0;
    for (unsigned char b : s)
    {
        any |= b;
    }
    return any != 0;
}
} // namespace Ed25519Detail
