#pragma once
#include "common/VeApi.h"

#include <cstddef>

// Patches that turn one byte string (old) into another (new), a wire format both ends of a
// session share. A patch is a kind byte, 0x0A (the new bytes follow literally) or 0x0B
// (operations follow), then operations: a first byte (n << 2) | op with op 1 copy, 2 skip,
// 3 insert and n (0..4) length bytes, most significant first (none: length 1); an insert's
// bytes follow its length. Copies and skips walk through old, inserts through the patch.
//
// Returned buffers come from malloc, carry one uncounted zero byte after their size and
// belong to the caller, who frees them with free.

// The shortest edit script from old to new (greedy forward search), or the literal patch
// when the operations patch, its kind byte counted, would be longer than new (identical
// one-byte strings give 0A and the byte) or the search would outgrow its budget (2^28
// entries of the search, about a second: an edit distance of some twenty thousand).
// Returns 0, or 1 when memory runs out (outputs then null and 0). A null patch pointer
// frees the patch at once, its size still returned; either output may be null.
VE_API int bdelta_create_patch(const void* oldData, size_t oldSize, const void* newData,
                               size_t newSize, void** patch, size_t* patchSize);

// Returns 0 and the new bytes; 1 when memory runs out; 2 for an invalid patch (empty, an
// unknown kind, an invalid operation byte, length or insert bytes past the patch's end); 3
// when a copy or skip runs past the end of old. On failure the outputs are null and 0.
VE_API int bdelta_apply_patch(const void* oldData, size_t oldSize, const void* patch,
                              size_t patchSize, void** newData, size_t* newSize);
