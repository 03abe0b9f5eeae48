// A render-settings file named by a script: its length prefix is checked against the bytes
// there are, never trusted for an allocation, and whatever it holds parses or is refused.
#include "ipc/detail/ShaderSettingsFile.h"
#include "jsontext/JsonText.h"

#include <json/reader.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Ve::Result<std::string> text = ShaderSettingsFile::Parse(bytes);
    if (!text)
        return 0;
    if (text->size() + 4 > size)
        std::abort();
    // As the command reads it.
    Json::Value value;
    std::string errors;
    JsonText::Parse(*text, value, errors);
    return 0;
}
