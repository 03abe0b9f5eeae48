// DVID's answers as the DVID image source takes them: the instance's "info" (JSON,
// the voxel size) and the arbitrary plane (a PNG, turned grey and placed into the
// buffer asked for). The first input part is the info answer, the second the
// plane's: "<status> <content type>\n<body>", or a JSON body.
#include "foundation/voxels/readers/dvid/DVIDImageSource.h"
#include "support/LoopbackServer.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ServiceAnswers().SetAnswersFromParts(data, size, 3);

    DVIDConfig config;
    config.serverAddress = Fuzz::ServiceAnswers().Url();
    config.uuid = "a1b2c3";
    config.dataInstance = "grayscale";
    config.requestTimeLimit = std::chrono::seconds(2);
    DVIDImageSource source(config);
    std::vector<uint8_t> plane(64 * 48);
    source.RetrieveArbitraryImage(64, 48, glm::ivec3(100, 200, 300), glm::dvec3(1, 0, 0),
                                  glm::dvec3(0, 1, 0), plane.data(), 0, false);
    source.GetVoxelSize();
    return 0;
}
