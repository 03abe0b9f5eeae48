// Answers of the cloud machines' query API as the layer reads them: a page of the
// machines' listing and error answers. The input is the answer ("<status> <content
// type>\n<body>", or a body), served by the loopback server through the HTTP service.
#include "platform/aws/CloudRequest.h"
#include "platform/aws/MachinesApi.h"
#include "support/AnswerBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int status = 0;
    std::string body;
    if (!Fuzz::FetchAnswer(data, size, status, body))
        return 0;
    std::vector<CloudApi::MachineInstance> instances;
    std::string token;
    std::string reason;
    CloudApi::ReadInstancesPage(body, instances, token, reason);
    std::string code;
    std::string message;
    CloudApi::ReadErrorAnswer(body, code, message);
    return 0;
}
