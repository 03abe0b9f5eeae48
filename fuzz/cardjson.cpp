// A card document from a host: every reader takes any JSON without throwing, and a card
// filled from it writes a document that fills a card with the same texts and frame.
#include "jsontext/JsonText.h"
#include "studio/CardRecord.h"

#include <json/reader.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    Json::Value value;
    std::string errors;
    const char* text = reinterpret_cast<const char*>(data);
    if (!JsonText::Parse(std::string_view(text, size), value, errors))
        value = Json::Value(std::string(text, size)); // as text, for the string rule
    CardRecord card;
    card.FromJson(value);
    card.PoseFromJson(value);
    card.ScenePoseFromJson(value);
    const Json::Value written = card.ToJson();
    CardRecord back;
    back.FromJson(written);
    if (back.m_title != card.m_title || back.m_projectName != card.m_projectName ||
        back.m_currentFrame != card.m_currentFrame || !back.m_hasPose)
        std::abort();
    return 0;
}
