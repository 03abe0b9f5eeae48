// Answers of the log-in service as the log-in reads them, for a log-in and for a
// renewal: the input is the answer ("<status> <content type>\n<body>", or a JSON body),
// served by the loopback server through the engine's HTTP service.
#include "online/detail/UserAuthDetail.h"
#include "online/http/Service.h"
#include "support/LoopbackServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ServiceAnswers().SetAnswersFromParts(data, size, 1);
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::POST);
    request.SetUrl(Fuzz::ServiceAnswers().Url() + "/api/login/dXNlcjpwYXNz/");
    request.AddHeader("Accept", "application/vnd.api+json");
    request.SetMaxBodySize(UserAuth::kMaxAnswerBytes);
    const WebUtils::UrlResponsePtr response =
        WebUtils::Service::GetInstance().AddRequestAndWait(request, std::chrono::milliseconds(1));
    if (response)
    {
        UserAuth::ReadAnswer(*response, true);
        UserAuth::ReadAnswer(*response, false);
    }
    return 0;
}
