#include "qeframework/qecrypto/SHA256.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace
{
// Hashing a file reads it in pieces of this size, so memory stays bounded.
constexpr size_t kPieceSize = 65535;

std::string ToHex(const unsigned char* digest, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(size * 2, '0');
    for (size_t i = 0; i < size; ++i)
    {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}

void ReportFailure(const char* step)
{
    VE_LOG_ERROR("sha256: libcrypto failed to %s the digest", step);
    // The failure stays out of later calls on this thread (libcurl reads the queue too).
    ERR_clear_error();
}
} // namespace

// libcrypto's digest context; `failed` keeps a failed step from passing as a digest.
struct SHA256::Context
{
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    bool failed = false;
};

SHA256::SHA256() : m_context(new Context)
{
    init();
}

SHA256::~SHA256()
{
    EVP_MD_CTX_free(m_context->digest);
    delete m_context;
}

void SHA256::init()
{
    m_context->failed = m_context->digest == nullptr ||
                        EVP_DigestInit_ex(m_context->digest, EVP_sha256(), nullptr) != 1;
    if (m_context->failed)
    {
        ReportFailure("start");
    }
}

void SHA256::update(const unsigned char* message, uint32_t length)
{
    if (m_context->failed || length == 0)
    {
        return;
    }
    if (EVP_DigestUpdate(m_context->digest, message, length) != 1)
    {
        m_context->failed = true;
        ReportFailure("update");
    }
}

void SHA256::final(unsigned char* digest)
{
    if (!m_context->failed && EVP_DigestFinal_ex(m_context->digest, digest, nullptr) == 1)
    {
        // Another final without init gives the zero digest, as a failure does.
        m_context->failed = true;
        return;
    }
    if (!m_context->failed)
    {
        ReportFailure("finish");
    }
    m_context->failed = true;
    std::memset(digest, 0, DIGEST_SIZE);
}

std::string sha256(const std::string& input)
{
    return sha256(input.data(), input.size());
}

std::string sha256(const void* data, size_t length)
{
    if (data == nullptr && length > 0)
    {
        return std::string();
    }
    static const unsigned char kNothing = 0;
    unsigned char digest[SHA256::DIGEST_SIZE];
    if (EVP_Digest(length > 0 ? data : &kNothing, length, digest, nullptr, EVP_sha256(), nullptr) !=
        1)
    {
        ReportFailure("compute");
        return std::string();
    }
    return ToHex(digest, sizeof(digest));
}

std::string sha256(const Qe::FileHandle& file, unsigned int length)
{
    if (!file.Valid())
    {
        VE_LOG_ERROR("sha256: the file handle is not valid");
        return std::string();
    }
    const size_t position = file.Tell();
    file.Seek(0);

    SHA256 hasher;
    std::string piece(std::min<size_t>(length, kPieceSize), '\0');
    size_t remaining = length;
    bool complete = true;
    while (remaining > 0)
    {
        const size_t wanted = std::min(remaining, kPieceSize);
        size_t count = 0;
        if (!file.Read(piece.data(), wanted, &count) || count != wanted)
        {
            complete = false;
            break;
        }
        hasher.update(reinterpret_cast<const unsigned char*>(piece.data()),
                      static_cast<uint32_t>(wanted));
        remaining -= wanted;
    }
    file.Seek(position);

    if (!complete)
    {
        // A digest of fewer bytes than asked for would pass for the file's own.
        VE_LOG_ERROR("sha256: %s ended before the %u bytes to hash",
                     file.GetPath().string().c_str(), length);
        return std::string();
    }
    unsigned char digest[SHA256::DIGEST_SIZE];
    hasher.final(digest);
    return ToHex(digest, sizeof(digest));
}
