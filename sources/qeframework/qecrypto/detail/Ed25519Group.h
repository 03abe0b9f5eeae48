#pragma once
#include "qeframework/qecrypto/detail/Ed25519Field.h"

// Internal to the Ed25519 operations: points of the twisted Edwards curve
// -x^2 + y^2 = 1 + d x^2 y^2 over the field modulo 2^255 - 19.
namespace Ed25519Detail
{
// Projective: x = X/Z, y = Y/Z.
struct GeP2
{
    Fe X, Y, Z;
};

// Extended: x = X/Z, y = Y/Z, x y = T/Z.
struct GeP3
{
    Fe X, Y, Z, T;
};

// Completed: x = X/Z, y = Y/T; what the addition formulas produce.
struct GeP1P1
{
    Fe X, Y, Z, T;
};

// An affine point ready for mixed addition: y + x, y - x, 2 d x y.
struct GePrecomp
{
    Fe yplusx, yminusx, xy2d;
};

// An extended point ready for addition: Y + X, Y - X, Z, 2 d T.
struct GeCached
{
    Fe YplusX, YminusX, Z, T2d;
};

// Decodes an encoded point and negates it (the verifier needs -A). Returns false
// when no x exists for the encoded y. The y value is not checked to be below p.
bool GeFromBytesNegateVartime(GeP3& h, const unsigned char* s);

void GeP3ToBytes(unsigned char* s, const GeP3& h);
void GeToBytes(unsigned char* s, const GeP2& h);

// h = a B, B the base point, in constant time; a[31] must be at most 127.
void GeScalarMultBase(GeP3& h, const unsigned char* a);

// r = a A + b B, variable time; a and b are 256-bit little-endian scalars below 2^255.
void GeDoubleScalarMultVartime(GeP2& r, const unsigned char* a, const GeP3& A,
                               const unsigned char* b);
} // namespace Ed25519Detail
