// Answers of the data-sharing site's upload-URL service as the relay reads them. The
// input is the answer ("<status> <content type>\n<body>", or a JSON body), served by
// the loopback server through the HTTP service.
#include "support/AnswerBody.h"
#include "tessery/detail/UploadLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int status = 0;
    std::string body;
    if (!Fuzz::FetchAnswer(data, size, status, body))
        return 0;
    const Ve::Result<std::string> address = Tessery::ReadUploadUrlAnswer(status, body);
    if (address)
        Tessery::BuildUploadLink("https://site", "presentation", address.Value(), "", "n", "x");
    return 0;
}
