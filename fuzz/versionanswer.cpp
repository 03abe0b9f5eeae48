// Answers of the version service as the version check reads them: the version answer,
// then the installer answer checked against a fixed key. The input's parts are the two
// answers ("<status> <content type>\n<body>", or a JSON body), served by the loopback
// server through the engine's HTTP service.
#include "online/detail/VersionCheckDetail.h"
#include "online/http/Service.h"
#include "support/LoopbackServer.h"

namespace
{
WebUtils::UrlResponsePtr Ask(const std::string& path)
{
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(Fuzz::ServiceAnswers().Url() + path);
    request.SetMaxBodySize(VersionCheck::kMaxAnswerBytes);
    return WebUtils::Service::GetInstance().AddRequestAndWait(request,
                                                              std::chrono::milliseconds(1));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ServiceAnswers().SetAnswersFromParts(data, size, 2);
    const WebUtils::UrlResponsePtr version = Ask("/v/serverApp/latestVersion/?version=1234");
    const WebUtils::UrlResponsePtr installer = Ask("/v/serverApp/getInstallerName/");
    int number = 0;
    std::string reason;
    if (version)
        VersionCheck::ReadVersionAnswer(*version, number, reason);
    std::string name;
    std::string sha256;
    // Any 32 bytes: the check runs whole whether or not a signature verifies.
    const std::string key(32, '\x42');
    if (installer)
        VersionCheck::ReadInstallerAnswer(*installer, key, number, name, sha256, reason);
    return 0;
}
