#include "menustates/mainmenu/MainMenuThumbnail.h"

#include "qeframework/qeutils/Base64.h"

#include <cstring>
#include <stb_image.h>

namespace MainMenuThumbnail
{
namespace
{
bool IsBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}
} // namespace

Ve::Result<std::string> DecodeText(const std::string& text)
{
    const size_t end = text.find('=');
    const size_t length = end == std::string::npos ? text.size() : end;
    if (length == 0)
        return Ve::Status::Error("the thumbnail text is empty");
    for (size_t i = 0; i < length; ++i)
        if (!IsBase64Character(text[i]))
            return Ve::Status::Error("the thumbnail text is no base64 (character " +
                                     std::to_string(i) + ")");
    if (length % 4 == 1)
        return Ve::Status::Error("the thumbnail text is cut short");
    return Base64Decode(text);
}

Ve::Result<Image> DecodeImage(const std::string& bytes)
{
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX))
        return Ve::Status::Error("the thumbnail holds no picture");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = int(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, size, &width, &height, &channels))
        return Ve::Status::Error(std::string("the thumbnail is no picture: ") +
                                 stbi_failure_reason());
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
        return Ve::Status::Error("the thumbnail claims " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels");
    stbi_uc* pixels = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
    if (!pixels)
        return Ve::Status::Error(std::string("the thumbnail does not decode: ") +
                                 stbi_failure_reason());
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * size_t(height) * 4);
    std::memcpy(image.rgba.data(), pixels, image.rgba.size());
    stbi_image_free(pixels);
    return image;
}
} // namespace MainMenuThumbnail
