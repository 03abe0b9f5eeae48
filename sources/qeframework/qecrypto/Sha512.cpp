#include "qeframework/qecrypto/detail/Sha512.h"

#include <openssl/err.h>
#include <openssl/evp.h>

int32_t Sha512(const unsigned char* data, size_t length, unsigned char* digest)
{
    if (data == nullptr || digest == nullptr)
    {
        return 1;
    }
    if (EVP_Digest(data, length, digest, nullptr, EVP_sha512(), nullptr) != 1)
    {
        ERR_clear_error();
        return 1;
    }
    return 0;
}
