// Answers of the room directory as the relay reads them: the input's parts are the answers
// ("<status> <content type>\n<body>", or a JSON body) to the listing of open servers, the
// lookup of a private room, the scheduled rooms, the hash check and the codes in use, in
// that order, served by the loopback server through the engine's HTTP service.
#include "configsettings/ConfigManager.h"
#include "multiplayer/ServerSecretaryRelay.h"
#include "support/LoopbackServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = []
    {
        ConfigManager::SetStringVariable(
            "serviceBaseUrls", "{\"roomDirectory\": \"" + Fuzz::ServiceAnswers().Url() + "\"}");
        return true;
    }();
    (void)configured;
    Fuzz::ServiceAnswers().SetAnswersFromParts(data, size, 5);
    size_t read = ServerSecretaryRelay::GetServerInfos().size();
    read += ServerSecretaryRelay::FindPrivateRoom("abc123").name.size();
    const ServerSecretaryRelay relay("key");
    read += relay.GetPrivateRooms().size();
    read += ServerSecretaryRelay::checkValidRoomHash("hash") ? 1 : 0;
    read += relay.GetAccessCode().size();
    return read == 0 ? 0 : 0;
}
