#include "multiplayer/bdelta/BDelta.h"

#include <algorithm>
#include <climits>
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

// The search gives up, and the patch is literal, past this many furthest-reaching entries
// computed: time grows with the square of the edit distance, and a patch that costs more
// than this (seconds) is worth less than sending the new bytes whole.
constexpr uint64_t kMaxSearchEntries = uint64_t(1) << 28;
// Rows kept whole for the walk back: every kCheckpointRows-th row; the rows between two
// are computed again from the earlier one when the walk reaches them.
constexpr size_t kCheckpointRows = 256;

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

// The furthest-reaching x of the diagonals lo, lo + 2, ... of one edit distance, with one
// absent entry on either side (kAbsent: a diagonal the search does not follow).
struct Row
{
    int64_t lo = 0;
    std::vector<int32_t> x;
    size_t Count() const { return x.size() - 2; }
    int32_t At(int64_t k) const
    {
        const int64_t i = (k - lo) / 2;
        return k < lo || i >= int64_t(Count()) ? kAbsent : x[size_t(i + 1)];
    }
    static constexpr int32_t kAbsent = INT32_MIN / 2;
};

// Whether the step into diagonal k came down from k + 1 (an insertion) rather than from
// k - 1 (a skip): from k + 1 when k - 1 was not reached as far, or is absent (k = -d).
bool CameDown(const Row& previous, int64_t k)
{
    return previous.At(k - 1) < previous.At(k + 1);
}

// The greedy forward search over the diagonals that can lie on a shortest path. A path
// through diagonal k at distance d costs at least d + |k - (n - m)|, and one script, a
// skip and an insertion for every byte that differs from the byte at its offset in the
// other string, costs `bound`: diagonals beyond that are left out. A diagonal left out
// only ever lowers the entries that depend on it, and an entry on the path the full search
// walks back is reached as far as there, its predecessor never being left out; so the
// decisions along that path, and the patch, are the ones of the full search.
class Search
{
public:
    Search(const unsigned char* a, size_t n, const unsigned char* b, size_t m)
        : m_a(a), m_b(b), m_n(int64_t(n)), m_m(int64_t(m)), m_delta(int64_t(n) - int64_t(m))
    {
        m_bound = uint64_t(m_delta < 0 ? -m_delta : m_delta);
        const size_t common = n < m ? n : m;
        size_t i = 0;
        for (; i + 8 <= common; i += 8)
        {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            uint64_t t = x ^ y;
            t |= t >> 4;
            t |= t >> 2;
            t |= t >> 1;
            m_bound += 2 * uint64_t(__builtin_popcountll(t & 0x0101010101010101ull));
        }
        for (; i < common; ++i)
            m_bound += a[i] != b[i] ? 2 : 0;
    }

    // 0 found, -1 over the budget.
    int Run()
    {
        Row row;
        row.lo = 0;
        row.x = {Row::kAbsent, int32_t(CommonRun(m_a, size_t(m_n), m_b, size_t(m_m))),
                 Row::kAbsent};
        m_prefix = size_t(row.x[1]);
        m_checkpoints.clear();
        m_checkpoints.push_back(row);
        if (row.x[1] >= m_n && row.x[1] >= m_m)
            return 0;
        Row next;
        uint64_t work = 0;
        for (int64_t d = 1; uint64_t(d) <= m_bound; ++d)
        {
            const int64_t k = Advance(row, d, next);
            work += next.Count();
            if (k != kNone)
            {
                m_solutionD = size_t(d);
                m_solutionK = k;
                return 0;
            }
            if (work > kMaxSearchEntries || next.Count() == 0)
                return -1;
            std::swap(row, next);
            if (size_t(d) % kCheckpointRows == 0)
                m_checkpoints.push_back(row);
        }
        return -1;
    }

    // The diagonal, the furthest x and the direction of each step of the path, walked back
    // from the solution.
    void WalkBack(std::vector<int64_t>& diagonal, std::vector<int64_t>& reached,
                  std::vector<bool>& down)
    {
        const size_t depth = m_solutionD;
        diagonal.assign(depth + 1, 0);
        reached.assign(depth + 1, 0);
        down.assign(depth + 1, false);
        reached[0] = int64_t(m_prefix);
        int64_t k = m_solutionK;
        std::vector<Row> rows;
        for (size_t end = depth; end > 0;)
        {
            const size_t start = (end - 1) / kCheckpointRows * kCheckpointRows;
            rows.resize(end - start + 1);
            rows[0] = m_checkpoints[start / kCheckpointRows];
            for (size_t d = start + 1; d <= end; ++d)
                Advance(rows[d - start - 1], int64_t(d), rows[d - start]);
            for (size_t d = end; d > start; --d)
            {
                diagonal[d] = k;
                reached[d] = rows[d - start].At(k);
                down[d] = CameDown(rows[d - start - 1], k);
                k += down[d] ? 1 : -1;
            }
            end = start;
        }
    }

    size_t Depth() const { return m_solutionD; }
    size_t Prefix() const { return m_prefix; }

private:
    static constexpr int64_t kNone = INT64_MIN;

    // Row d from row d - 1, over the diagonals a shortest path may use; the first diagonal
    // whose entry reaches the end of both, or kNone.
    int64_t Advance(const Row& previous, int64_t d, Row& row) const
    {
        const int64_t slack = int64_t(m_bound) - d;
        int64_t lo = std::max(previous.lo - 1, std::max(-d, m_delta - slack));
        int64_t hi =
            std::min(previous.lo + 2 * int64_t(previous.Count()) - 1, std::min(d, m_delta + slack));
        if (((lo + d) & 1) != 0)
            ++lo;
        if (((hi + d) & 1) != 0)
            --hi;
        row.lo = lo;
        if (hi < lo)
        {
            row.x.assign(2, Row::kAbsent);
            return kNone;
        }
        const size_t count = size_t((hi - lo) / 2 + 1);
        row.x.resize(count + 2);
        row.x[0] = row.x[count + 1] = Row::kAbsent;
        // Entry j (diagonal lo + 2j) reads diagonals k - 1 and k + 1 of the row before,
        // at its padded indices j + offset and j + offset + 1.
        const int64_t offset = (lo - 1 - previous.lo) / 2 + 1;
        // Entries past the end of old (x > n) lie on no path: kept at n + 1, they stay
        // below what the full search holds there, and n + 2 fits 32 bits (n + m < 2^31 - 1
        // and m > 0).
        const int32_t* p = previous.x.data() + offset;
        int32_t* out = row.x.data() + 1;
        const auto beyond = int32_t(m_n + 1);
        for (size_t j = 0; j < count; ++j)
            out[j] = std::min(std::max(p[j + 1], p[j] + 1), beyond);
        int64_t found = kNone;
        for (size_t j = 0; j < count; ++j)
        {
            int64_t x = out[j];
            if (x < 0)
            {
                out[j] = Row::kAbsent;
                continue;
            }
            const int64_t k = lo + 2 * int64_t(j);
            int64_t y = x - k;
            if (x < m_n && y >= 0 && y < m_m && m_a[x] == m_b[y])
            {
                const size_t run = CommonRun(m_a + x, size_t(m_n - x), m_b + y, size_t(m_m - y));
                x += int64_t(run);
                y += int64_t(run);
            }
            out[j] = int32_t(x);
            if (found == kNone && x >= m_n && y >= m_m)
                found = k;
        }
        return found;
    }

    const unsigned char* m_a;
    const unsigned char* m_b;
    int64_t m_n, m_m, m_delta;
    uint64_t m_bound = 0;
    size_t m_prefix = 0;
    size_t m_solutionD = 0;
    int64_t m_solutionK = 0;
    std::vector<Row> m_checkpoints;
};

// 0 made, 1 out of memory, -1 no operations patch (too large to search).
int OperationsPatch(const unsigned char* a, size_t n, const unsigned char* b, size_t m, Bytes& out)
{
    if (n > 0x7FFFFFFE || n + m >= 0x7FFFFFFF)
        return -1;
    std::vector<int64_t> diagonal, reached;
    std::vector<bool> steppedDown;
    size_t depth = 0, prefix = 0;
    try
    {
        Search search(a, n, b, m);
        const int found = search.Run();
        if (found != 0)
            return found;
        search.WalkBack(diagonal, reached, steppedDown);
        depth = search.Depth();
        prefix = search.Prefix();
    }
    catch (const std::bad_alloc&)
    {
        return 1;
    }

    if (!out.Push(kOperations))
        return 1;
    size_t outPos = 0;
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
    for (size_t d = 1; d <= depth; ++d)
    {
        const bool down = steppedDown[d];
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
        const int64_t before = reached[d - 1] + (down ? 0 : 1);
        if (reached[d] > before)
        {
            if (!flush() || !EmitOp(out, Copy, size_t(reached[d] - before), nullptr))
                return 1;
            outPos += size_t(reached[d] - before);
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
        if (made == 0 && operations.Size() <= newSize)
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
    if (patchSize)
        *patchSize = size;
    if (patch)
        *patch = data;
    else
        std::free(data);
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
