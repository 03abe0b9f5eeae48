// HTTP answers as the engine's HTTP client takes them from a server: status lines,
// header lines (interim answers and redirects included), bodies in every transfer
// and content encoding, and the response's headers and JSON body as callers read
// them. The input is the server's whole answer; a redirect is answered with 404.
#include "online/http/UrlConnection.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/LoopbackServer.h"

#include <json/value.h>
#include <memory>

namespace
{
Fuzz::LoopbackServer* g_server = nullptr;
WebUtils::UrlConnection* g_connection = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Fuzz::LoopbackServer server;
    // An answer that stalls is given up after a second.
    static WebUtils::UrlConnection connection(WebUtils::ConnectionSettings(1, 1));
    g_server = &server;
    g_connection = &connection;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_server->SetAnswers({std::string(reinterpret_cast<const char*>(data), size)});
    WebUtils::UrlRequest request;
    request.SetUrl(g_server->Url() + "/v1/resource?x=1");
    request.AddHeader("Accept", "application/json");
    auto response = std::make_shared<WebUtils::UrlResponse>(
        Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), {}));
    if (g_connection->AttachRequest(request, response))
        g_connection->RunRequest();
    response->GetHeaders();
    response->GetHeader("Content-Type");
    response->GetJson();
    std::string body;
    ResponseBodyToString(response, body);
    return 0;
}
