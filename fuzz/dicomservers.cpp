// The stored PACS archive list ("dicomServerJsonStr") as the client loads it, and its
// archives' ports as a query checks them before any network use.
#include "pacs/detail/PacsDetail.h"
#include "support/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Ve::Result<DicomServerList> servers = Pacs::ParseServerList(text);
    if (servers)
        for (const DicomServerInfo& server : *servers)
            (void)Pacs::CheckedPort(server.port);
    return 0;
}
