#include "foundation/voxels/readers/jpeg/detail/JPEGFile.h"

#include "foundation/voxels/readers/common/MemoryFit.h"
#include "foundation/voxels/readers/common/PlaneFiles.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace JPEGDetail
{
namespace
{
// Progressive files may hold any number of scans, each a pass over the whole
// picture: a hostile file uses that to keep the decoder busy for hours. Real
// files have about ten.
constexpr int kMaxScans = 1000;
} // namespace

JPEGFile::JPEGFile()
{
    std::memset(&m_info, 0, sizeof(m_info));
    std::memset(&m_errorManager, 0, sizeof(m_errorManager));
    std::memset(&m_progress, 0, sizeof(m_progress));
}

JPEGFile::~JPEGFile()
{
    if (m_created)
    {
        jpeg_destroy_decompress(&m_info);
    }
    if (m_file != nullptr)
    {
        std::fclose(m_file);
    }
}

void JPEGFile::OnError(j_common_ptr info)
{
    JPEGFile* self = static_cast<JPEGFile*>(info->client_data);
    (*info->err->format_message)(info, self->m_error);
    std::longjmp(self->m_jump, 1);
}

void JPEGFile::OnMessage(j_common_ptr info, int level)
{
    if (level >= 0)
    {
        return; // trace messages
    }
    JPEGFile* self = static_cast<JPEGFile*>(info->client_data);
    if (info->err->num_warnings++ == 0)
    {
        (*info->err->format_message)(info, self->m_warning);
    }
}

void JPEGFile::OnProgress(j_common_ptr info)
{
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
    {
        JPEGFile* self = static_cast<JPEGFile*>(info->client_data);
        std::snprintf(self->m_error, sizeof(self->m_error), "the file has more than %d scans",
                      kMaxScans);
        std::longjmp(self->m_jump, 1);
    }
}

bool JPEGFile::Open(const std::string& path, PictureFormat& format)
{
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr)
    {
        std::snprintf(m_error, sizeof(m_error), "%s", std::strerror(errno));
        return false;
    }
    m_info.err = jpeg_std_error(&m_errorManager);
    m_errorManager.error_exit = &JPEGFile::OnError;
    m_errorManager.emit_message = &JPEGFile::OnMessage;
    m_info.client_data = this;
    m_progress.progress_monitor = &JPEGFile::OnProgress;
    if (setjmp(m_jump))
    {
        return false;
    }
    // Destroying a decoder whose creation failed is harmless: it has no memory yet.
    m_created = true;
    jpeg_create_decompress(&m_info);
    m_info.client_data = this;
    m_info.progress = &m_progress;
    // Beyond this the decoder refuses rather than allocates (progressive files
    // keep all their coefficients).
    m_info.mem->max_memory_to_use = long(ReaderCommon::MemoryLimit());
    jpeg_stdio_src(&m_info, m_file);
    jpeg_read_header(&m_info, TRUE);
    if (m_info.num_components != 1 && m_info.num_components != 3)
    {
        std::snprintf(m_error, sizeof(m_error),
                      "JPEG files of %d colour components (CMYK) are not supported",
                      m_info.num_components);
        return false;
    }
    format.width = m_info.image_width;
    format.height = m_info.image_height;
    format.channels = m_info.num_components;
    return true;
}

bool JPEGFile::Start(int channels)
{
    if (setjmp(m_jump))
    {
        return false;
    }
    m_info.out_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&m_info);
    if (m_info.output_components != channels)
    {
        std::snprintf(m_error, sizeof(m_error), "its pixels cannot be converted to the stack's");
        return false;
    }
    return true;
}

bool JPEGFile::ReadRows(uint8_t* target, size_t stride, uint32_t rows, size_t bytes, uint8_t* line)
{
    if (setjmp(m_jump))
    {
        return false;
    }
    while (m_info.output_scanline < m_info.output_height)
    {
        const uint32_t y = m_info.output_scanline;
        JSAMPROW row = line;
        jpeg_read_scanlines(&m_info, &row, 1);
        if (y < rows)
        {
            std::memcpy(target + size_t(y) * stride, line, bytes);
        }
    }
    jpeg_finish_decompress(&m_info);
    return true;
}

Ve::Status CheckStructure(std::FILE* file, uint64_t size)
{
    auto readByte = [&](uint64_t& position) -> int
    {
        const int c = std::fgetc(file);
        if (c != EOF)
        {
            ++position;
        }
        return c;
    };
    uint64_t position = 0;
    if (readByte(position) != 0xFF || readByte(position) != 0xD8)
    {
        return Ve::Status::Error("it is not a JPEG file");
    }
    uint64_t scan = 0;
    while (scan == 0)
    {
        // Bytes between segments are tolerated, as the decoder tolerates them.
        int c = readByte(position);
        while (c != EOF && c != 0xFF)
        {
            c = readByte(position);
        }
        while (c == 0xFF)
        {
            c = readByte(position);
        }
        if (c == EOF)
        {
            return Ve::Status::Error("it ends before its image data (the file is truncated)");
        }
        if (c == 0xD9)
        {
            return Ve::Status::Error("it holds no image data");
        }
        if (c == 0xDA)
        {
            scan = position;
        }
        else if (c != 0x01 && (c < 0xD0 || c > 0xD7))
        {
            const int high = readByte(position);
            const int low = readByte(position);
            const uint64_t length = high == EOF || low == EOF ? 0 : uint64_t(high << 8 | low);
            if (length < 2 || position - 2 + length > size)
            {
                return Ve::Status::Error("a header segment reaches past the end of the file (the "
                                         "file is truncated)");
            }
            position += length - 2;
            if (std::fseek(file, long(position), SEEK_SET) != 0)
            {
                return Ve::Status::Error("it cannot be read");
            }
        }
    }
    // The end-of-image marker after the scan: look for it from the end backwards.
    std::vector<unsigned char> block;
    for (uint64_t end = size; end > scan + 1;)
    {
        const uint64_t start = end - scan > 65536 ? end - 65536 : scan;
        block.resize(size_t(end - start));
        if (std::fseek(file, long(start), SEEK_SET) != 0 ||
            std::fread(block.data(), 1, block.size(), file) != block.size())
        {
            return Ve::Status::Error("it cannot be read");
        }
        for (size_t i = block.size() - 1; i > 0; --i)
        {
            if (block[i - 1] == 0xFF && block[i] == 0xD9)
            {
                return Ve::Status::Ok();
            }
        }
        if (start == scan)
        {
            break;
        }
        end = start + 1; // a marker split between two blocks is seen in the next
    }
    return Ve::Status::Error("it ends before its image does (the file is truncated)");
}
} // namespace JPEGDetail
