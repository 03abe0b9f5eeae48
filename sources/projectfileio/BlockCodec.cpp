#include "projectfileio/BlockCodec.h"

#include "foundation/memorymanagement/BufferPool.h"
#include "projectfileio/detail/FileFormat.h"
#include "qeframework/qefilesystem/zip/Scramble.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <lz4.h>
#include <memory>
#include <sstream>
#include <thread>
#include <xxhash.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ProjectIO
{
namespace
{
// Image blocks are compressed with a search that skips ahead sooner over bytes in which it
// finds no match. Unshuffled noisy 16-bit voxels compressed 1.4 to 1.9 times as fast into a
// slightly larger body (odd, because the steps of an even value stay on one byte of each
// voxel); shuffled bytes compress alike at any acceleration from 1 to 5, and 8-bit blocks
// with many matches as before. Any LZ4 decoder reads the result.
constexpr int ImageAcceleration = 3;

// Byte shuffling: the first bytes of all w-byte components, then their second bytes, and
// so on. Noisy 16-bit voxels vary in their low bytes while their high bytes repeat, so
// LZ4 finds long matches in the high half it cannot find among interleaved bytes: the
// body shrinks by a third or more and compresses and decodes faster. Bytes past the last
// whole component stay where they are.
void Shuffle(const uint8_t* in, uint8_t* out, size_t n, int w)
{
    const size_t count = n / size_t(w);
    size_t i = 0;
    if (w == 2)
    {
#if defined(__SSE2__)
        const __m128i low = _mm_set1_epi16(0x00FF);
        for (; i + 16 <= count; i += 16)
        {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count + i),
                             _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
        }
#endif
        for (; i < count; ++i)
        {
            out[i] = in[2 * i];
            out[count + i] = in[2 * i + 1];
        }
    }
    else
    {
        for (; i < count; ++i)
        {
            for (int b = 0; b < w; ++b)
            {
                out[size_t(b) * count + i] = in[i * size_t(w) + size_t(b)];
            }
        }
    }
    std::memcpy(out + count * size_t(w), in + count * size_t(w), n - count * size_t(w));
}

void Unshuffle(const uint8_t* in, uint8_t* out, size_t n, int w)
{
    const size_t count = n / size_t(w);
    size_t i = 0;
    if (w == 2)
    {
#if defined(__SSE2__)
        for (; i + 16 <= count; i += 16)
        {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + count + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(lo, hi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16),
                             _mm_unpackhi_epi8(lo, hi));
        }
#endif
        for (; i < count; ++i)
        {
            out[2 * i] = in[i];
            out[2 * i + 1] = in[count + i];
        }
    }
    else
    {
        for (; i < count; ++i)
        {
            for (int b = 0; b < w; ++b)
            {
                out[i * size_t(w) + size_t(b)] = in[size_t(b) * count + i];
            }
        }
    }
    std::memcpy(out + count * size_t(w), in + count * size_t(w), n - count * size_t(w));
}

// One piece's worth of shuffled bytes per thread: compressing threads come back for more.
// Null when no memory is left. The buffers are mapped together and handed on to later
// threads as threads end: a new thread's own buffer was faulted in page by page, while a
// conversion's other threads faulted in theirs, and the file waited for its first pieces.
uint8_t* ShuffleScratch()
{
    static const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    static BufferPool scratches(ImagePieceBytes, cores);
    static const bool prepared = (scratches.Prepare(cores), true);
    (void)prepared;
    thread_local std::shared_ptr<uint8_t[]> scratch = scratches.Take();
    return scratch.get();
}

// At most one piece of raw bytes, shuffled first for shuffleBytes above 1.
int CompressImageBytes(const uint8_t* raw, char* out, int size, int capacity, int shuffleBytes)
{
    if (shuffleBytes > 1)
    {
        uint8_t* shuffled = ShuffleScratch();
        if (shuffled == nullptr)
        {
            return 0;
        }
        Shuffle(raw, shuffled, size_t(size), shuffleBytes);
        raw = shuffled;
    }
    return LZ4_compress_fast(reinterpret_cast<const char*>(raw), out, size, capacity,
                             ImageAcceleration);
}

bool ParseWord(const std::string& text, uint64_t& word)
{
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    {
        digits = digits.substr(2);
    }
    if (digits.empty() || digits.size() > 16)
    {
        return false;
    }
    word = 0;
    for (char c : digits)
    {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
        {
            return false;
        }
        word = (word << 4) | uint64_t(std::isdigit(static_cast<unsigned char>(c))
                                          ? c - '0'
                                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return true;
}
} // namespace

std::optional<ProtectionKey> ReadKeyFile(const std::filesystem::path& path)
{
    std::error_code error;
    // A key file is two short words; anything large is not one.
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > 4096)
    {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string first;
    std::string second;
    std::string extra;
    text >> first >> second >> extra;
    ProtectionKey key;
    if (!extra.empty() || !ParseWord(first, key.k0) || !ParseWord(second, key.k1))
    {
        return std::nullopt;
    }
    return key;
}

std::optional<ProtectionKey> FindProjectKey(const std::filesystem::path& containerPath)
{
    const char* const name = "encryptionKey.txt";
    if (auto key = ReadKeyFile(containerPath.parent_path() / name))
    {
        return key;
    }
    std::filesystem::path dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
    {
        dataHome = xdg;
    }
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    {
        dataHome = std::filesystem::path(home) / ".local" / "share";
    }
    if (dataHome.empty())
    {
        return std::nullopt;
    }
    return ReadKeyFile(dataHome / "Veltrin" / name);
}

void ScrambleBlockBody(void* body, uint64_t size, const ProtectionKey& key, int32_t frame,
                       int32_t path)
{
    // Every block gets its own keystream, so equal blocks do not scramble alike.
    const int32_t id[2] = {frame, path};
    const uint64_t s0 = XXH64(id, sizeof(id), key.k0);
    const uint64_t s1 = XXH64(id, sizeof(id), key.k1);
    Qe::Scramble(body, size, s0, s1);
}

uint64_t MaxImageBodySize(uint64_t rawSize)
{
    return 4 + rawSize;
}

uint64_t EncodeBufferBytes(uint64_t rawSize)
{
    if (rawSize == 0 || rawSize >= uint64_t(LZ4_MAX_INPUT_SIZE))
    {
        return 0;
    }
    return 4 + std::max<uint64_t>(uint64_t(LZ4_compressBound(int(rawSize))), rawSize);
}

EncodedBody EncodeImageBody(const uint8_t* raw, uint64_t rawSize, const ProtectionKey* key,
                            int32_t frame, int32_t path, BufferPool* buffers, int shuffleBytes)
{
    EncodedBody body;
    const uint64_t capacity = EncodeBufferBytes(rawSize);
    if (capacity == 0)
    {
        return body;
    }
    const int bound = LZ4_compressBound(int(rawSize));
    const int pieceCount = ImagePieceCount(rawSize);
    if (buffers != nullptr && buffers->GetBufferBytes() == capacity)
    {
        // A reused buffer: its pages are in place already.
        std::shared_ptr<uint8_t[]> pooled = buffers->Take();
        if (!pooled)
        {
            return body;
        }
        body.bytes = std::shared_ptr<char[]>(pooled, reinterpret_cast<char*>(pooled.get()));
    }
    else
    {
        body.bytes.reset(new char[capacity]);
    }
    if (pieceCount > 1)
    {
        // All pieces in one scratch buffer: large enough to go back to the system at once.
        const uint64_t pieceBytes = ImagePieceBufferBytes(rawSize);
        std::shared_ptr<char[]> scratch(new char[pieceBytes * uint64_t(pieceCount)]);
        std::vector<CompressedPiece> pieces;
        for (int i = 0; i < pieceCount; ++i)
        {
            pieces.push_back(CompressImagePiece(
                raw, rawSize, i,
                std::shared_ptr<char[]>(scratch, scratch.get() + pieceBytes * uint64_t(i)),
                shuffleBytes));
        }
        const JoinedBody joined = JoinImagePieces(raw, rawSize, pieces);
        if (joined.parts.empty())
        {
            body.bytes.reset();
            return body;
        }
        char* to = body.bytes.get();
        for (const auto& [data, length] : joined.parts)
        {
            std::memcpy(to, data, length);
            to += length;
        }
        body.size = int32_t(joined.size);
        if (key != nullptr)
        {
            ScrambleBlockBody(body.bytes.get(), joined.size, *key, frame, path);
        }
        return body;
    }
    const int n = CompressImageBytes(raw, body.bytes.get() + 4, int(rawSize), bound, shuffleBytes);
    int32_t prefix = 0;
    uint64_t size = 0;
    if (n > 0 && uint64_t(n) < rawSize)
    {
        prefix = n;
        size = 4 + uint64_t(n);
    }
    else
    {
        prefix = -1;
        size = 4 + rawSize;
        std::memcpy(body.bytes.get() + 4, raw, rawSize);
    }
    if (size > uint64_t(IO_MAX_BODY_SIZE))
    {
        body.bytes.reset();
        return body;
    }
    std::memcpy(body.bytes.get(), &prefix, 4);
    body.size = int32_t(size);
    if (key != nullptr)
    {
        ScrambleBlockBody(body.bytes.get(), size, *key, frame, path);
    }
    return body;
}

int ImagePieceCount(uint64_t rawSize)
{
    return int((rawSize + ImagePieceBytes - 1) / ImagePieceBytes);
}

uint64_t ImagePieceBufferBytes(uint64_t rawSize)
{
    return uint64_t(LZ4_compressBound(int(std::min(rawSize, ImagePieceBytes))));
}

CompressedPiece CompressImagePiece(const uint8_t* raw, uint64_t rawSize, int piece,
                                   std::shared_ptr<char[]> buffer, int shuffleBytes)
{
    CompressedPiece out;
    const uint64_t at = uint64_t(piece) * ImagePieceBytes;
    if (!buffer || piece < 0 || at >= rawSize || rawSize >= uint64_t(LZ4_MAX_INPUT_SIZE))
    {
        return out;
    }
    const int n = int(std::min(ImagePieceBytes, rawSize - at));
    const int size =
        CompressImageBytes(raw + at, buffer.get(), n, LZ4_compressBound(n), shuffleBytes);
    if (size <= 0)
    {
        return out;
    }
    // Walks the sequences to the last one, which holds literals only: token, literal
    // count (15 and bytes adding up to it), literals, then offset and match count.
    const auto* b = reinterpret_cast<const uint8_t*>(buffer.get());
    int32_t pos = 0;
    bool first = true;
    while (pos < size)
    {
        const int32_t token = pos++;
        int64_t literals = b[token] >> 4;
        if (literals == 15)
        {
            uint8_t more = 255;
            while (more == 255 && pos < size)
            {
                more = b[pos++];
                literals += more;
            }
        }
        if (first)
        {
            out.headLiteralsAt = pos;
            out.headLiterals = int32_t(literals);
            first = false;
        }
        const int32_t literalsAt = pos;
        if (literals > int64_t(size - pos))
        {
            return CompressedPiece();
        }
        pos += int32_t(literals);
        if (pos == size)
        {
            out.tailAt = token;
            out.tailLiteralsAt = literalsAt;
            out.tailLiterals = int32_t(literals);
            out.bytes = std::move(buffer);
            out.size = size;
            return out;
        }
        pos += 2;
        if ((b[token] & 15) == 15)
        {
            uint8_t more = 255;
            while (more == 255 && pos < size)
            {
                more = b[pos++];
            }
        }
    }
    return CompressedPiece();
}

struct PieceJoiner::State
{
    // The rewritten sequence heads, in blocks that never move, so that ranges into them
    // stay valid. A head counts the literals before a piece's first match, a few kB for
    // noisy voxels (a byte per 255 literals): each in its own allocation, the joining
    // thread's heap grew by a page for most of them, and each growth stalls every thread
    // of the process that faults memory in meanwhile.
    std::vector<std::unique_ptr<char[]>> heads;
    size_t headUsed = 0;
    size_t headSize = 0;
    std::vector<Range> pending;
    uint64_t pendingLiterals = 0;
    int pieces = 0;
    int firstHeld = 0;
    uint64_t size = 0;

    void Put(std::vector<Range>& ranges, Range range)
    {
        ranges.push_back(range);
        size += range.second;
    }

    char* HeadBytes(size_t n)
    {
        constexpr size_t kHeadBlock = size_t(64) << 10;
        if (headSize - headUsed < n)
        {
            headSize = std::max(n, kHeadBlock);
            headUsed = 0;
            heads.push_back(std::make_unique_for_overwrite<char[]>(headSize));
        }
        char* at = heads.back().get() + headUsed;
        headUsed += n;
        return at;
    }

    // A sequence head carrying the waiting literals, then the literals themselves.
    void Head(std::vector<Range>& ranges, uint8_t matchNibble, uint64_t literals)
    {
        const uint64_t rest = literals >= 15 ? literals - 15 : 0;
        const size_t n = 1 + (literals >= 15 ? size_t(rest / 255) + 1 : 0);
        char* head = HeadBytes(n);
        head[0] = char(uint8_t(std::min<uint64_t>(literals, 15) << 4) | matchNibble);
        if (literals >= 15)
        {
            std::memset(head + 1, 255, n - 2);
            head[n - 1] = char(rest % 255);
        }
        Put(ranges, {head, n});
        for (const Range& r : pending)
        {
            Put(ranges, r);
        }
    }
};

PieceJoiner::PieceJoiner() : m_state(std::make_unique<State>()) {}
PieceJoiner::~PieceJoiner() = default;
PieceJoiner::PieceJoiner(PieceJoiner&&) noexcept = default;
PieceJoiner& PieceJoiner::operator=(PieceJoiner&&) noexcept = default;

bool PieceJoiner::Add(const CompressedPiece& p, std::vector<Range>& ranges)
{
    State& s = *m_state;
    if (!p.bytes)
    {
        return false;
    }
    const char* b = p.bytes.get();
    const int index = s.pieces++;
    const Range tail{b + p.tailLiteralsAt, size_t(p.tailLiterals)};
    if (p.tailAt == 0)
    {
        // Literals only: they join those waiting.
        s.pending.push_back(tail);
        s.pendingLiterals += uint64_t(p.tailLiterals);
        return true;
    }
    if (s.pending.empty())
    {
        s.Put(ranges, {b, size_t(p.tailAt)});
    }
    else
    {
        s.Head(ranges, uint8_t(b[0]) & 15, s.pendingLiterals + uint64_t(p.headLiterals));
        s.Put(ranges, {b + p.headLiteralsAt, size_t(p.tailAt - p.headLiteralsAt)});
    }
    s.pending = {tail};
    s.pendingLiterals = uint64_t(p.tailLiterals);
    s.firstHeld = index;
    return true;
}

void PieceJoiner::Finish(std::vector<Range>& ranges)
{
    m_state->Head(ranges, 0, m_state->pendingLiterals);
    m_state->pending.clear();
    m_state->firstHeld = m_state->pieces;
}

int PieceJoiner::FirstPieceHeld() const
{
    return m_state->firstHeld;
}

uint64_t PieceJoiner::Size() const
{
    return m_state->size;
}

JoinedBody JoinImagePieces(const uint8_t* raw, uint64_t rawSize,
                           const std::vector<CompressedPiece>& pieces)
{
    JoinedBody body;
    body.joiner = std::make_shared<PieceJoiner>();
    body.own.assign(4, 0);
    body.parts.push_back({body.own.data(), 4});
    for (const CompressedPiece& p : pieces)
    {
        if (!body.joiner->Add(p, body.parts))
        {
            return JoinedBody();
        }
    }
    body.joiner->Finish(body.parts);
    const uint64_t lz4 = body.joiner->Size();
    int32_t prefix = 0;
    if (lz4 < rawSize)
    {
        prefix = int32_t(lz4);
        body.size = 4 + lz4;
    }
    else
    {
        prefix = -1;
        body.size = 4 + rawSize;
        body.parts.resize(1);
        body.parts.push_back({reinterpret_cast<const char*>(raw), size_t(rawSize)});
    }
    if (body.size > uint64_t(IO_MAX_BODY_SIZE))
    {
        return JoinedBody();
    }
    std::memcpy(body.own.data(), &prefix, 4);
    return body;
}

uint64_t InPlaceDecodeBytes(uint64_t rawSize, uint64_t bodySize)
{
    return std::max(rawSize + (bodySize >> 8) + 32, bodySize) + 4;
}

bool DecodeImageBody(uint8_t* body, uint64_t bodySize, uint8_t* out, uint64_t rawSize,
                     const ProtectionKey* key, int32_t frame, int32_t path, int shuffleBytes)
{
    if (bodySize < 4 || bodySize > MaxImageBodySize(rawSize) ||
        rawSize >= uint64_t(LZ4_MAX_INPUT_SIZE))
    {
        return false;
    }
    if (key != nullptr)
    {
        ScrambleBlockBody(body, bodySize, *key, frame, path);
    }
    int32_t n = 0;
    std::memcpy(&n, body, 4);
    if (n == -1)
    {
        if (bodySize != 4 + rawSize)
        {
            return false;
        }
        // The body may lie inside `out`, behind it.
        std::memmove(out, body + 4, rawSize);
        return true;
    }
    if (n < 1 || uint64_t(n) != bodySize - 4)
    {
        return false;
    }
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(body) + 4,
                                            reinterpret_cast<char*>(out), n, int(rawSize));
    if (decoded < 0 || uint64_t(decoded) != rawSize)
    {
        return false;
    }
    if (shuffleBytes > 1)
    {
        uint8_t* scratch = ShuffleScratch();
        if (scratch == nullptr)
        {
            return false;
        }
        for (uint64_t at = 0; at < rawSize; at += ImagePieceBytes)
        {
            const size_t length = size_t(std::min(ImagePieceBytes, rawSize - at));
            std::memcpy(scratch, out + at, length);
            Unshuffle(scratch, out + at, length, shuffleBytes);
        }
    }
    return true;
}
} // namespace ProjectIO
