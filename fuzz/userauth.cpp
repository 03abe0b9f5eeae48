// The remembered log-in file ("UserAuth_1_8_0.bin") as the log-in reads it at start-up:
// the whole input is the file.
#include "online/detail/UserAuthDetail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ve::Result<UserAuthenticator::UserCredentials> saved =
        UserAuth::ParseSaved(std::string_view(reinterpret_cast<const char*>(data), size));
    if (saved)
        UserAuth::SerialiseSaved(saved.Value());
    return 0;
}
