#include "foundation/surfacemesh/detail/GltfImages.h"
#include "foundation/surfacemesh/detail/MeshImport.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiny_gltf.h>

namespace
{
// Progressive JPEG images may hold any number of scans, each a pass over the whole
// picture: a hostile one keeps the decoder busy for hours, real ones have about ten.
constexpr int kMostScans = 1000;
// Beyond this libjpeg refuses rather than allocates (progressive images keep all their
// coefficients): three channels of the largest picture.
constexpr long kJpegMemory = (long(1) << 26) * 3 * 2 + (64L << 20);

// A decoded picture as rows of RGBA bytes, top row first, or why there is none.
struct Pixels
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    std::string error;
};

std::string SizeError(uint32_t width, uint32_t height)
{
    return "its " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels are more than a texture holds";
}

// libpng's simplified reader keeps its long jumps to itself.
Pixels DecodePng(const uint8_t* bytes, size_t size)
{
    Pixels out;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size))
    {
        out.error = image.message;
        return out;
    }
    if (!MeshImport::FitsTexture(image.width, image.height))
    {
        out.error = SizeError(image.width, image.height);
        png_image_free(&image);
        return out;
    }
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
    {
        out.error = image.message;
        out.rgba.clear();
        return out;
    }
    out.width = image.width;
    out.height = image.height;
    return out;
}

// One JPEG decoding. libjpeg reports errors by a long jump back into DecodeJpegInto, which
// holds no object with a destructor, so the jump passes over libjpeg's frames only.
struct JpegDecoding
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    JpegDecoding* self = static_cast<JpegDecoding*>(info->client_data);
    (*info->err->format_message)(info, self->message);
    std::longjmp(self->jump, 1);
}

// Data that ends before the picture does is refused, as the engine's JPEG reader refuses a
// file cut short; other damage is decoded around.
void OnJpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        OnJpegError(info);
}

void OnJpegProgress(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMostScans)
    {
        JpegDecoding* self = static_cast<JpegDecoding*>(info->client_data);
        std::snprintf(self->message, sizeof(self->message), "it has more than %d scans",
                      kMostScans);
        std::longjmp(self->jump, 1);
    }
}

// Decodes into `out` (its width and height are set once the header is read), `line` holding
// one row of red, green and blue; false with the reason in `d.message` or a size that does
// not fit.
bool DecodeJpegInto(JpegDecoding& d, const uint8_t* bytes, size_t size, Pixels& out,
                    std::vector<uint8_t>& line)
{
    std::memset(&d, 0, sizeof(d));
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = &OnJpegError;
    d.errors.emit_message = &OnJpegMessage;
    d.progress.progress_monitor = &OnJpegProgress;
    d.info.client_data = &d;
    if (setjmp(d.jump))
    {
        // Destroying a decoder whose creation failed is harmless: it has no memory yet.
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    jpeg_create_decompress(&d.info);
    d.info.client_data = &d;
    d.info.progress = &d.progress;
    d.info.mem->max_memory_to_use = kJpegMemory;
    jpeg_mem_src(&d.info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&d.info, TRUE);
    out.width = d.info.image_width;
    out.height = d.info.image_height;
    if (d.info.num_components != 1 && d.info.num_components != 3)
    {
        std::snprintf(d.message, sizeof(d.message),
                      "JPEG images of %d colour components (CMYK) are not read",
                      d.info.num_components);
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    if (!MeshImport::FitsTexture(out.width, out.height))
    {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.info);
    if (d.info.output_components != 3)
    {
        std::snprintf(d.message, sizeof(d.message), "its pixels do not decode to colour");
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    line.resize(size_t(out.width) * 3);
    out.rgba.resize(size_t(out.width) * out.height * 4);
    while (d.info.output_scanline < d.info.output_height)
    {
        uint8_t* row = out.rgba.data() + size_t(d.info.output_scanline) * out.width * 4;
        JSAMPROW decoded = line.data();
        jpeg_read_scanlines(&d.info, &decoded, 1);
        for (uint32_t x = 0; x < out.width; ++x)
        {
            std::memcpy(row + 4 * x, line.data() + 3 * x, 3);
            row[4 * x + 3] = 255;
        }
    }
    jpeg_finish_decompress(&d.info);
    jpeg_destroy_decompress(&d.info);
    return true;
}

Pixels DecodeJpeg(const uint8_t* bytes, size_t size)
{
    Pixels out;
    JpegDecoding decoding;
    std::vector<uint8_t> line;
    if (!DecodeJpegInto(decoding, bytes, size, out, line))
    {
        out.error = decoding.message[0] != '\0' ? std::string(decoding.message)
                                                : SizeError(out.width, out.height);
        out.rgba.clear();
    }
    return out;
}

bool StartsWith(const uint8_t* bytes, size_t size, const char* signature, size_t length)
{
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

// Why the bytes of an image's buffer view are not all inside its buffer, empty when they are.
std::string ViewError(const tinygltf::Model& model, int view)
{
    if (view < 0)
        return {};
    if (size_t(view) >= model.bufferViews.size() ||
        size_t(model.bufferViews[size_t(view)].buffer) >= model.buffers.size())
        return "it names no buffer view of a buffer";
    const tinygltf::BufferView& v = model.bufferViews[size_t(view)];
    const uint64_t size = model.buffers[size_t(v.buffer)].data.size();
    if (uint64_t(v.byteOffset) > size || uint64_t(v.byteLength) > size - v.byteOffset)
        return "its buffer view passes the end of its buffer";
    return {};
}
} // namespace

namespace GltfImages
{
Decoder::Decoder(tinygltf::TinyGLTF& loader, const tinygltf::Model& model) : m_model(model)
{
    loader.SetImageLoader(&Decoder::Decode, this);
}

bool Decoder::Decode(tinygltf::Image* image, int index, std::string*, std::string*, int width,
                     int height, const unsigned char* bytes, int size, void* self)
{
    Decoder& decoder = *static_cast<Decoder*>(self);
    // tinygltf checks that the view and its buffer exist, not that the one fits the other.
    std::string error = ViewError(decoder.m_model, image->bufferView);
    Pixels pixels;
    if (error.empty())
    {
        const size_t length = size > 0 ? size_t(size) : 0;
        if (StartsWith(bytes, length, "\x89PNG\r\n\x1a\n", 8))
            pixels = DecodePng(bytes, length);
        else if (StartsWith(bytes, length, "\xff\xd8", 2))
            pixels = DecodeJpeg(bytes, length);
        else
            pixels.error = "it is neither PNG nor JPEG";
        error = pixels.error;
    }
    if (error.empty() && ((width > 0 && uint32_t(width) != pixels.width) ||
                          (height > 0 && uint32_t(height) != pixels.height)))
        error = "it is " + std::to_string(pixels.width) + " x " + std::to_string(pixels.height) +
                " pixels, not the " + std::to_string(width) + " x " + std::to_string(height) +
                " its document names";
    if (!error.empty())
    {
        decoder.m_refused.push_back({index, error});
        image->width = image->height = image->component = 0;
        image->image.clear();
        return true;
    }
    image->width = int(pixels.width);
    image->height = int(pixels.height);
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image = std::move(pixels.rgba);
    return true;
}
} // namespace GltfImages
