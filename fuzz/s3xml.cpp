// Answers of the cloud storage as its layer reads them: listing pages, the start of a
// multipart upload and error answers. The input is the answer ("<status> <content
// type>\n<body>", or a body), served by the loopback server through the HTTP service.
#include "platform/aws/CloudRequest.h"
#include "platform/aws/StorageApi.h"
#include "support/AnswerBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int status = 0;
    std::string body;
    if (!Fuzz::FetchAnswer(data, size, status, body))
        return 0;
    std::vector<CloudApi::StoredObject> objects;
    std::string token;
    std::string reason;
    CloudApi::ReadListPage(body, objects, token, reason);
    std::string uploadId;
    CloudApi::ReadInitiateAnswer(body, uploadId, reason);
    std::string code;
    std::string message;
    CloudApi::ReadErrorAnswer(body, code, message);
    return 0;
}
