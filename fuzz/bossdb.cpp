// The BossDB service's answers as the BossDB reader takes them: the experiment, its
// coordinate frame, its channel list and each channel's description (JSON), the
// blosc cut-outs of the boxes read (and the refusal that makes the reader ask for
// octants), and the browsing lists. Each input part is one answer, in the order the
// reader asks: "<status> <content type>\n<body>", or a JSON body.
#include "foundation/voxels/readers/bossdb/BossDBReader.h"
#include "foundation/voxels/readers/bossdb/BossDBSettings.h"
#include "support/FuzzSupport.h"
#include "support/LoopbackServer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BossDBSettings settings = BossDBSettings::Default();
    settings.apiEndpoint = Fuzz::ServiceAnswers().Url() + "/v1";
    settings.accessToken = "fuzz";
    settings.requestTimeLimit = std::chrono::seconds(2);
    settings.retryPause = std::chrono::milliseconds(0);
    settings.cutoutAttempts = 2;
    BossDBSettings::Set(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ServiceAnswers().SetAnswersFromParts(data, size, 24);

    BossDBReader reader;
    reader.OpenExperiment("col", "exp", "em", glm::ivec3(10, 20, 30), glm::ivec3(16, 12, 3));
    reader.GetTotalSize();
    Fuzz::ReadVolumeSample(reader);
    reader.GetCollections();
    reader.GetCollectionExperiments("col");
    reader.GetCollectionExperimentsChannels("col", "exp");
    reader.GetChannelBitDepth("col", "exp", "em");
    return 0;
}
