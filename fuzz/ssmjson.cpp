// Answers of the remote commands' JSON API as the layer reads them: a sent command's
// answer and error answers. The input is the answer ("<status> <content type>\n<body>",
// or a JSON body), served by the loopback server through the HTTP service.
#include "platform/aws/CloudRequest.h"
#include "platform/aws/MachinesApi.h"
#include "support/AnswerBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int status = 0;
    std::string body;
    if (!Fuzz::FetchAnswer(data, size, status, body))
        return 0;
    std::string commandId;
    std::string reason;
    CloudApi::ReadSendCommandAnswer(body, commandId, reason);
    std::string code;
    std::string message;
    CloudApi::ReadErrorAnswer(body, code, message);
    return 0;
}
