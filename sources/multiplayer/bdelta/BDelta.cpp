#include "multiplayer/bdelta/BDelta.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace
{
constexpr unsigned char kLiteral = 0x0A;
constexpr unsigned char kOperations = 0x0B;
enum Op : unsigned
{
    Copy = 1,
    Skip = 2,
    Insert = 3,
};

// The search keeps every row, d * (d + 1) / 2 entries for edit distance d. Past this many
// entries (64 MiB) a patch would cost more memory than sending the new bytes whole, so the
// search gives up and the patch is literal.
constexpr size_t kMaxTriangleEntries = size_t(1) << 24;

// A malloc'd byte buffer that grows by doubling from 16 bytes and keeps room for the
// trailing zero byte.
class Bytes
{
public:
    ~Bytes() { std::free(m_data); }
    bool Append(const unsigned char* data, size_t size)
    {
        if (!Reserve(size))
            return false;
        if (size)
            std::memcpy(m_data + m_size, data, size);
        m_size += size;
        return true;
    }
    bool Push(unsigned char byte) { return Append(&byte, 1); }
    // Hands the buffer over, zero-terminated.
    unsigned char* Release(size_t& size)
    {
        if (!Reserve(0))
            return nullptr;
        m_data[m_size] = 0;
        size = m_size;
        unsigned char* data = m_data;
        m_data = nullptr;
        m_size = m_capacity = 0;
        return data;
    }
    void Swap(Bytes& other)
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }
    const unsigned char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    bool Reserve(size_t more)
    {
        if (more > SIZE_MAX - m_size - 1)
            return false;
        const size_t wanted = m_size + more + 1;
        if (wanted <= m_capacity)
            return true;
        size_t capacity = m_capacity ? m_capacity : 16;
        while (capacity < wanted)
        {
            if (capacity > SIZE_MAX / 2)
            {
                capacity = wanted;
                break;
            }
            capacity *= 2;
        }
        void* grown = std::realloc(m_data, capacity);
        if (!grown)
            return false;
        m_data = static_cast<unsigned char*>(grown);
        m_capacity = capacity;
        return true;
    }
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

bool EmitOp(Bytes& out, Op op, size_t length, const unsigned char* literal)
{
    unsigned n = 0;
    if (length > 0xFFFFFF)
        n = 4;
    else if (length > 0xFFFF)
        n = 3;
    else if (length > 0xFF)
        n = 2;
    else if (length > 1)
        n = 1;
    unsigned char head[5];
    head[0] = static_cast<unsigned char>((n << 2) | op);
    for (unsigned i = 0; i < n; ++i)
        head[1 + i] = static_cast<unsigned char>(length >> (8 * (n - 1 - i)));
    if (!out.Append(head, 1 + n))
        return false;
    return op != Insert || out.Append(literal, length);
}

size_t CommonRun(const unsigned char* a, size_t aSize, const unsigned char* b, size_t bSize)
{
    const size_t limit = aSize < bSize ? aSize : bSize;
    size_t i = 0;
    while (i + 8 <= limit)
    {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return i + size_t(__builtin_ctzll(x ^ y) / 8);
        i += 8;
    }
    while (i < limit && a[i] == b[i])
        ++i;
    return i;
}

// The furthest-reaching x per diagonal, one row per edit distance, rows back to back.
struct Triangle
{
    std::vector<uint32_t> rows;
    size_t solution_d = 0;
    int64_t solution_k = 0;
    size_t solution_ptr = 0;

    static size_t RowStart(size_t d) { return d * (d + 1) / 2; }
    uint32_t At(size_t d, int64_t k) const
    {
        return rows[RowStart(d) + size_t((k + int64_t(d)) / 2)];
    }
};

// Whether the step into diagonal k of row d came down from k + 1 (an insertion).
bool CameDown(const Triangle& t, size_t d, int64_t k)
{
    const int64_t sd = int64_t(d);
    return k == -sd || (k != sd && t.At(d - 1, k - 1) < t.At(d - 1, k + 1));
}

// 0 found, 1 out of memory, -1 over the budget.
int Search(Triangle& t, const unsigned char* a, size_t n, const unsigned char* b, size_t m)
{
    t.rows.push_back(uint32_t(CommonRun(a, n, b, m)));
    if (t.rows[0] >= n && t.rows[0] >= m)
        return 0;
    for (size_t d = 1; d <= n + m; ++d)
    {
        if (Triangle::RowStart(d + 1) > kMaxTriangleEntries)
            return -1;
        t.rows.resize(Triangle::RowStart(d + 1));
        for (int64_t k = -int64_t(d); k <= int64_t(d); k += 2)
        {
            int64_t x = CameDown(t, d, k) ? t.At(d - 1, k + 1) : int64_t(t.At(d - 1, k - 1)) + 1;
            int64_t y = x - k;
            if (x < int64_t(n) && y >= 0 && y < int64_t(m))
            {
                const size_t run = CommonRun(a + x, n - size_t(x), b + y, m - size_t(y));
                x += int64_t(run);
                y += int64_t(run);
            }
            const size_t ptr = Triangle::RowStart(d) + size_t((k + int64_t(d)) / 2);
            t.rows[ptr] = uint32_t(x);
            if (x >= int64_t(n) && y >= int64_t(m))
            {
                t.solution_d = d;
                t.solution_k = k;
                t.solution_ptr = ptr;
                return 0;
            }
        }
    }
    return -1;
}

// 0 made, 1 out of memory, -1 no operations patch (too large to search).
int OperationsPatch(const unsigned char* a, size_t n, const unsigned char* b, size_t m, Bytes& out)
{
    if (n > 0x7FFFFFFE || n + m >= 0x7FFFFFFF)
        return -1;
    Triangle t;
    int found;
    try
    {
        found = Search(t, a, n, b, m);
    }
    catch (const std::bad_alloc&)
    {
        return 1;
    }
    if (found != 0)
        return found;

    // Diagonal of each row on the way to the solution, walked back from its end.
    std::vector<int64_t> diagonal(t.solution_d + 1);
    int64_t k = t.solution_k;
    for (size_t d = t.solution_d; d > 0; --d)
    {
        diagonal[d] = k;
        k += CameDown(t, d, k) ? 1 : -1;
    }
    diagonal[0] = 0;

    if (!out.Push(kOperations))
        return 1;
    size_t outPos = 0;
    const size_t prefix = t.rows[0];
    if (prefix > 0)
    {
        if (!EmitOp(out, Copy, prefix, nullptr))
            return 1;
        outPos = prefix;
    }
    Op runOp = Copy;
    size_t runLength = 0;
    auto flush = [&]()
    {
        if (runLength == 0)
            return true;
        if (!EmitOp(out, runOp, runLength, b + outPos))
            return false;
        if (runOp == Insert)
            outPos += runLength;
        runLength = 0;
        return true;
    };
    for (size_t d = 1; d <= t.solution_d; ++d)
    {
        const bool down = CameDown(t, d, diagonal[d]);
        const Op op = down ? Insert : Skip;
        if (runLength > 0 && runOp == op)
            ++runLength;
        else
        {
            if (!flush())
                return 1;
            runOp = op;
            runLength = 1;
        }
        const size_t before = t.At(d - 1, diagonal[d - 1]) + (down ? 0 : 1);
        const size_t reached = t.At(d, diagonal[d]);
        if (reached > before)
        {
            if (!flush() || !EmitOp(out, Copy, reached - before, nullptr))
                return 1;
            outPos += reached - before;
        }
    }
    // A trailing run of skips needs no bytes: nothing follows it.
    if (runOp == Insert && !flush())
        return 1;
    return 0;
}

void Clear(void** data, size_t* size)
{
    if (data)
        *data = nullptr;
    if (size)
        *size = 0;
}
} // namespace

int bdelta_create_patch(const void* oldData, size_t oldSize, const void* newData, size_t newSize,
                        void** patch, size_t* patchSize)
{
    Clear(patch, patchSize);
    const auto* a = static_cast<const unsigned char*>(oldData);
    const auto* b = static_cast<const unsigned char*>(newData);
    Bytes result;
    bool literal = true;
    if (newSize > 0)
    {
        Bytes operations;
        const int made = OperationsPatch(a, oldSize, b, newSize, operations);
        if (made == 1)
            return 1;
        if (made == 0 && operations.Size() - 1 <= newSize)
        {
            // The patch must reproduce new exactly, or the literal one goes instead.
            void* check = nullptr;
            size_t checkSize = 0;
            const int applied = bdelta_apply_patch(a, oldSize, operations.Data(), operations.Size(),
                                                   &check, &checkSize);
            if (applied == 1)
                return 1;
            const bool same =
                applied == 0 && checkSize == newSize && std::memcmp(check, b, newSize) == 0;
            std::free(check);
            if (same)
            {
                result.Swap(operations);
                literal = false;
            }
        }
    }
    if (literal && (!result.Push(kLiteral) || !result.Append(b, newSize)))
        return 1;
    size_t size = 0;
    unsigned char* data = result.Release(size);
    if (!data)
        return 1;
    if (!patch)
    {
        std::free(data);
        return 0;
    }
    *patch = data;
    if (patchSize)
        *patchSize = size;
    return 0;
}

int bdelta_apply_patch(const void* oldData, size_t oldSize, const void* patch, size_t patchSize,
                       void** newData, size_t* newSize)
{
    Clear(newData, newSize);
    const auto* a = static_cast<const unsigned char*>(oldData);
    const auto* p = static_cast<const unsigned char*>(patch);
    if (patchSize == 0 || (p[0] != kLiteral && p[0] != kOperations))
        return 2;
    Bytes out;
    if (p[0] == kLiteral)
    {
        if (!out.Append(p + 1, patchSize - 1))
            return 1;
    }
    else
    {
        size_t pos = 1;
        size_t oldPos = 0;
        while (pos < patchSize)
        {
            const unsigned head = p[pos++];
            const unsigned op = head & 3u;
            const unsigned n = head >> 2;
            if (op == 0 || head >= 20 || n > patchSize - pos)
                return 2;
            size_t length = n == 0 ? 1 : 0;
            for (unsigned i = 0; i < n; ++i)
                length = (length << 8) | p[pos++];
            if (op == Insert)
            {
                if (length > patchSize - pos)
                    return 2;
                if (!out.Append(p + pos, length))
                    return 1;
                pos += length;
                continue;
            }
            if (length > oldSize - oldPos)
                return 3;
            if (op == Copy && !out.Append(a + oldPos, length))
                return 1;
            oldPos += length;
        }
    }
    size_t size = 0;
    unsigned char* data = out.Release(size);
    if (!data)
        return 1;
    if (newData)
        *newData = data;
    else
        std::free(data);
    if (newSize)
        *newSize = size;
    return 0;
}
