// The older application's local database, as any bytes opened in memory: it is read or
// refused with a reason, and the cards it describes are built without a crash.
#include "online/detail/LegacyImport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Ve::Result<LegacyDb::Contents> contents = LegacyDb::ReadDatabaseBytes(bytes);
    if (!contents)
    {
        if (contents.Reason().empty())
            std::abort();
        return 0;
    }
    for (const auto& [key, card] : LegacyDb::BuildCards(contents.Value(), "/nonexistent-media"))
    {
        if (key.empty() || card.m_shaderSettings.empty() || !card.m_imageDataFull.empty())
            std::abort();
    }
    return 0;
}
