// Answers of a publishing catalogue to the read of an entry, as both catalogues read
// them: the input is the answer ("<status> <content type>\n<body>", or a JSON body),
// served by the loopback server through the engine's HTTP service.
#include "online/http/Service.h"
#include "online/http/UrlResponse.h"
#include "support/LoopbackServer.h"
#include "tessery/detail/CatalogueClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ServiceAnswers().SetAnswersFromParts(data, size, 1);
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(Fuzz::ServiceAnswers().Url() + "/catalogue/presentation/1");
    request.SetMaxBodySize(1u << 20);
    const WebUtils::UrlResponsePtr response =
        WebUtils::Service::GetInstance().AddRequestAndWait(request, std::chrono::milliseconds(1));
    if (response)
    {
        const Ve::Result<Json::Value> entry = Tessery::ReadEntryAnswer(*response);
        if (entry)
            Tessery::ParseDataSize(entry.Value().get("dataSize", "").asString());
    }
    return 0;
}
