#include "qeframework/qecrypto/detail/Ed25519Group.h"

#include <cstdint>

namespace Ed25519Detail
{
namespace
{
// The curve constants and the tables of base-point multiples, derived once from
// their definitions rather than carried as long literal tables:
// d = -121665 / 121666, sqrt(-1) = 2^((p-1)/4), B the point with y = 4/5 and x
// even.
struct Constants
{
    Fe d;
    Fe d2;
    Fe sqrtm1;
    // base[i][j] = (j + 1) 256^i B: the fixed-base table, signed radix-16 digits.
    GePrecomp base[32][8];
    // odd[i] = (2 i + 1) B: the sliding window of the double multiplication.
    GePrecomp odd[8];
};

const Constants& GetConstants();

GeP2 GeP2Zero()
{
    return {FeZero(), FeOne(), FeOne()};
}

GeP3 GeP3Zero()
{
    return {FeZero(), FeOne(), FeOne(), FeZero()};
}

GePrecomp GePrecompZero()
{
    return {FeOne(), FeOne(), FeZero()};
}

GeP2 ToP2(const GeP1P1& p)
{
    return {FeMul(p.X, p.T), FeMul(p.Y, p.Z), FeMul(p.Z, p.T)};
}

GeP3 ToP3(const GeP1P1& p)
{
    return {FeMul(p.X, p.T), FeMul(p.Y, p.Z), FeMul(p.Z, p.T), FeMul(p.X, p.Y)};
}

GeP2 ToP2(const GeP3& p)
{
    return {p.X, p.Y, p.Z};
}

GeCached ToCached(const GeP3& p, const Fe& d2)
{
    return {FeAdd(p.Y, p.X), FeSub(p.Y, p.X), p.Z, FeMul(p.T, d2)};
}

GeP1P1 Double(const GeP2& p)
{
    GeP1P1 r;
    r.X = FeSq(p.X);
    r.Z = FeSq(p.Y);
    r.T = FeSq2(p.Z);
    const Fe t0 = FeSq(FeAdd(p.X, p.Y));
    r.Y = FeAdd(r.Z, r.X);
    r.Z = FeSub(r.Z, r.X);
    r.X = FeSub(t0, r.Y);
    r.T = FeSub(r.T, r.Z);
    return r;
}

GeP1P1 Double(const GeP3& p)
{
    return Double(ToP2(p));
}

GeP1P1 Add(const GeP3& p, const GeCached& q)
{
    GeP1P1 r;
    const Fe a = FeMul(FeAdd(p.Y, p.X), q.YplusX);
    const Fe b = FeMul(FeSub(p.Y, p.X), q.YminusX);
    const Fe c = FeMul(q.T2d, p.T);
    const Fe zz = FeMul(p.Z, q.Z);
    const Fe t0 = FeAdd(zz, zz);
    r.X = FeSub(a, b);
    r.Y = FeAdd(a, b);
    r.Z = FeAdd(t0, c);
    r.T = FeSub(t0, c);
    return r;
}

GeP1P1 Sub(const GeP3& p, const GeCached& q)
{
    GeP1P1 r;
    const Fe a = FeMul(FeAdd(p.Y, p.X), q.YminusX);
    const Fe b = FeMul(FeSub(p.Y, p.X), q.YplusX);
    const Fe c = FeMul(q.T2d, p.T);
    const Fe zz = FeMul(p.Z, q.Z);
    const Fe t0 = FeAdd(zz, zz);
    r.X = FeSub(a, b);
    r.Y = FeAdd(a, b);
    r.Z = FeSub(t0, c);
    r.T = FeAdd(t0, c);
    return r;
}

GeP1P1 MixedAdd(const GeP3& p, const GePrecomp& q)
{
    GeP1P1 r;
    const Fe a = FeMul(FeAdd(p.Y, p.X), q.yplusx);
    const Fe b = FeMul(FeSub(p.Y, p.X), q.yminusx);
    const Fe c = FeMul(q.xy2d, p.T);
    const Fe t0 = FeAdd(p.Z, p.Z);
    r.X = FeSub(a, b);
    r.Y = FeAdd(a, b);
    r.Z = FeAdd(t0, c);
    r.T = FeSub(t0, c);
    return r;
}

GeP1P1 MixedSub(const GeP3& p, const GePrecomp& q)
{
    GeP1P1 r;
    const Fe a = FeMul(FeAdd(p.Y, p.X), q.yminusx);
    const Fe b = FeMul(FeSub(p.Y, p.X), q.yplusx);
    const Fe c = FeMul(q.xy2d, p.T);
    const Fe t0 = FeAdd(p.Z, p.Z);
    r.X = FeSub(a, b);
    r.Y = FeAdd(a, b);
    r.Z = FeSub(t0, c);
    r.T = FeAdd(t0, c);
    return r;
}

// Recovers x from y (RFC 8032, 5.1.3): x = u v^3 (u v^7)^((p-5)/8) with
// u = y^2 - 1 and v = d y^2 + 1, times sqrt(-1) when that squares to -u/v.
// The sign is then chosen so that x is odd exactly when the sign bit is clear,
// which yields -x for the encoded point.
bool DecodeNegated(GeP3& h, const unsigned char* s, const Fe& d, const Fe& sqrtm1)
{
    h.Y = FeFromBytes(s);
    h.Z = FeOne();
    const Fe y2 = FeSq(h.Y);
    const Fe u = FeSub(y2, h.Z);
    const Fe v = FeAdd(FeMul(y2, d), h.Z);
    const Fe v3 = FeMul(FeSq(v), v);
    const Fe uv7 = FeMul(FeMul(FeSq(v3), v), u);
    h.X = FeMul(FeMul(FePow22523(uv7), v3), u);

    const Fe vxx = FeMul(FeSq(h.X), v);
    if (FeIsNonZero(FeSub(vxx, u)))
    {
        if (FeIsNonZero(FeAdd(vxx, u)))
        {
            return false;
        }
        h.X = FeMul(h.X, sqrtm1);
    }
    if (FeIsNegative(h.X) == (s[31] >> 7))
    {
        h.X = FeNeg(h.X);
    }
    h.T = FeMul(h.X, h.Y);
    return true;
}

GePrecomp ToPrecomp(const GeP3& p, const Fe& d2)
{
    const Fe recip = FeInvert(p.Z);
    const Fe x = FeMul(p.X, recip);
    const Fe y = FeMul(p.Y, recip);
    return {FeAdd(y, x), FeSub(y, x), FeMul(FeMul(x, y), d2)};
}

Constants BuildConstants()
{
    Constants c;
    c.d = FeMul(FeNeg(FeFromInt(121665)), FeInvert(FeFromInt(121666)));
    c.d2 = FeAdd(c.d, c.d);
    // 2^((p-1)/4) = 2^(2^253 - 5) = (2^(2^252 - 3))^2 * 2.
    const Fe two = FeFromInt(2);
    c.sqrtm1 = FeMul(FeSq(FePow22523(two)), two);

    unsigned char encodedBase[32];
    encodedBase[0] = 0x58;
    for (int i = 1; i < 32; ++i)
    {
        encodedBase[i] = 0x66;
    }
    GeP3 minusB;
    DecodeNegated(minusB, encodedBase, c.d, c.sqrtm1);
    const GeP3 B = {FeNeg(minusB.X), minusB.Y, minusB.Z, FeNeg(minusB.T)};

    GeP3 row = B; // 256^i B
    for (int i = 0; i < 32; ++i)
    {
        const GeCached step = ToCached(row, c.d2);
        GeP3 multiple = row;
        for (int j = 0; j < 8; ++j)
        {
            c.base[i][j] = ToPrecomp(multiple, c.d2);
            multiple = ToP3(Add(multiple, step));
        }
        for (int k = 0; k < 8; ++k)
        {
            row = ToP3(Double(row));
        }
    }

    const GeCached twoB = ToCached(ToP3(Double(B)), c.d2);
    GeP3 odd = B;
    for (int i = 0; i < 8; ++i)
    {
        c.odd[i] = ToPrecomp(odd, c.d2);
        odd = ToP3(Add(odd, twoB));
    }
    return c;
}

const Constants& GetConstants()
{
    static const Constants constants = BuildConstants();
    return constants;
}

// 1 when b == c, else 0, without branches.
unsigned int Equal(int b, int c)
{
    const uint32_t x = static_cast<uint32_t>(b ^ c);
    return (x - 1) >> 31;
}

// 1 when b < 0, else 0, without branches.
unsigned int Negative(int b)
{
    return static_cast<uint32_t>(b) >> 31;
}

void CMov(GePrecomp& t, const GePrecomp& u, unsigned int b)
{
    FeCMov(t.yplusx, u.yplusx, b);
    FeCMov(t.yminusx, u.yminusx, b);
    FeCMov(t.xy2d, u.xy2d, b);
}

// b 256^pos B for a digit b in -8..8, reading every entry of the row so that
// the memory access pattern does not depend on the digit.
GePrecomp Select(const Constants& c, int pos, int b)
{
    const unsigned int bNegative = Negative(b);
    const int bAbs = b - 2 * (-static_cast<int>(bNegative) & b);
    GePrecomp t = GePrecompZero();
    for (int j = 0; j < 8; ++j)
    {
        CMov(t, c.base[pos][j], Equal(bAbs, j + 1));
    }
    const GePrecomp minusT = {t.yminusx, t.yplusx, FeNeg(t.xy2d)};
    CMov(t, minusT, bNegative);
    return t;
}

// Signed digits of width up to 5 bits, odd and at least 6 zeros apart, so that
// each non-zero digit is one table lookup.
void Slide(signed char* r, const unsigned char* a)
{
    for (int i = 0; i < 256; ++i)
    {
        r[i] = static_cast<signed char>(1 & (a[i >> 3] >> (i & 7)));
    }
    for (int i = 0; i < 256; ++i)
    {
        if (!r[i])
        {
            continue;
        }
        for (int b = 1; b <= 6 && i + b < 256; ++b)
        {
            if (!r[i + b])
            {
                continue;
            }
            const int shifted = r[i + b] * (1 << b);
            if (r[i] + shifted <= 15)
            {
                r[i] = static_cast<signed char>(r[i] + shifted);
                r[i + b] = 0;
            }
            else if (r[i] - shifted >= -15)
            {
                r[i] = static_cast<signed char>(r[i] - shifted);
                for (int k = i + b; k < 256; ++k)
                {
                    if (!r[k])
                    {
                        r[k] = 1;
                        break;
                    }
                    r[k] = 0;
                }
            }
            else
            {
                break;
            }
        }
    }
}
} // namespace

bool GeFromBytesNegateVartime(GeP3& h, const unsigned char* s)
{
    const Constants& c = GetConstants();
    return DecodeNegated(h, s, c.d, c.sqrtm1);
}

void GeToBytes(unsigned char* s, const GeP2& h)
{
    const Fe recip = FeInvert(h.Z);
    const Fe x = FeMul(h.X, recip);
    const Fe y = FeMul(h.Y, recip);
    FeToBytes(s, y);
    s[31] ^= static_cast<unsigned char>(FeIsNegative(x) << 7);
}

void GeP3ToBytes(unsigned char* s, const GeP3& h)
{
    GeToBytes(s, ToP2(h));
}

void GeScalarMultBase(GeP3& h, const unsigned char* a)
{
    const Constants& c = GetConstants();
    // a = sum e[i] 16^i with every digit in -8..8.
    signed char e[64];
    for (int i = 0; i < 32; ++i)
    {
        e[2 * i] = static_cast<signed char>(a[i] & 15);
        e[2 * i + 1] = static_cast<signed char>((a[i] >> 4) & 15);
    }
    int carry = 0;
    for (int i = 0; i < 63; ++i)
    {
        int digit = e[i] + carry;
        carry = (digit + 8) >> 4;
        digit -= carry * 16;
        e[i] = static_cast<signed char>(digit);
    }
    e[63] = static_cast<signed char>(e[63] + carry);

    // Odd digits first, then 16 times that, then the even digits.
    h = GeP3Zero();
    for (int i = 1; i < 64; i += 2)
    {
        h = ToP3(MixedAdd(h, Select(c, i / 2, e[i])));
    }
    GeP2 s = ToP2(Double(h));
    s = ToP2(Double(s));
    s = ToP2(Double(s));
    h = ToP3(Double(s));
    for (int i = 0; i < 64; i += 2)
    {
        h = ToP3(MixedAdd(h, Select(c, i / 2, e[i])));
    }
}

void GeDoubleScalarMultVartime(GeP2& r, const unsigned char* a, const GeP3& A,
                               const unsigned char* b)
{
    const Constants& c = GetConstants();
    signed char aSlide[256];
    signed char bSlide[256];
    Slide(aSlide, a);
    Slide(bSlide, b);

    // A, 3A, 5A, ..., 15A.
    GeCached oddA[8];
    oddA[0] = ToCached(A, c.d2);
    const GeP3 twoA = ToP3(Double(A));
    for (int i = 0; i < 7; ++i)
    {
        oddA[i + 1] = ToCached(ToP3(Add(twoA, oddA[i])), c.d2);
    }

    r = GeP2Zero();
    int i = 255;
    while (i >= 0 && !aSlide[i] && !bSlide[i])
    {
        --i;
    }
    for (; i >= 0; --i)
    {
        GeP1P1 t = Double(r);
        if (aSlide[i] > 0)
        {
            t = Add(ToP3(t), oddA[aSlide[i] / 2]);
        }
        else if (aSlide[i] < 0)
        {
            t = Sub(ToP3(t), oddA[(-aSlide[i]) / 2]);
        }
        if (bSlide[i] > 0)
        {
            t = MixedAdd(ToP3(t), c.odd[bSlide[i] / 2]);
        }
        else if (bSlide[i] < 0)
        {
            t = MixedSub(ToP3(t), c.odd[(-bSlide[i]) / 2]);
        }
        r = ToP2(t);
    }
}
} // namespace Ed25519Detail
