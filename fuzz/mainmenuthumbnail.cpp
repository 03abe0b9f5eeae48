// Thumbnail texts of volume-library entries as the main menu decodes them: the input is
// the entry's text (base64 of an image file), decoded and then read as a picture.
#include "menustates/mainmenu/MainMenuThumbnail.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (Ve::Result<std::string> bytes = MainMenuThumbnail::DecodeText(text))
        (void)MainMenuThumbnail::DecodeImage(*bytes);
    // The raw bytes as a picture too, so that the image decode is reached directly.
    (void)MainMenuThumbnail::DecodeImage(text);
    return 0;
}
