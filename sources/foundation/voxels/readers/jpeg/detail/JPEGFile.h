#pragma once
#include "common/Result.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace JPEGDetail
{
// The picture a JPEG file decodes to: grey (1 channel) or red, green and blue (3).
struct PictureFormat
{
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;

    uint64_t RowBytes() const { return uint64_t(width) * uint64_t(channels); }
};

// One JPEG file being decoded. libjpeg reports errors by a long jump: every call
// into it is made from a member that sets the jump target itself and holds no
// object with a destructor, so the jump never passes over C++ frames that need
// unwinding. The failure is then the member's false result with the message in
// Error(). Data the decoder could decode around (a damaged or cut scan) is not a
// failure: its first complaint is in Warning().
class JPEGFile
{
public:
    JPEGFile();
    ~JPEGFile();
    JPEGFile(const JPEGFile&) = delete;
    JPEGFile& operator=(const JPEGFile&) = delete;

    // Opens the file and reads its header. CMYK and other four-channel files are refused.
    bool Open(const std::string& path, PictureFormat& format);
    // Starts decoding to `channels` (1 grey, 3 RGB) whatever the file holds.
    bool Start(int channels);
    // Decodes every row; the first `rows` rows are copied, `bytes` bytes each, to
    // `target` + row x `stride`. `line` holds one decoded row of the file.
    bool ReadRows(uint8_t* target, size_t stride, uint32_t rows, size_t bytes, uint8_t* line);

    const char* Error() const { return m_error; }
    const char* Warning() const { return m_warning; }

private:
    static void OnError(j_common_ptr info);
    static void OnMessage(j_common_ptr info, int level);
    static void OnProgress(j_common_ptr info);

    FILE* m_file = nullptr;
    jpeg_decompress_struct m_info;
    jpeg_error_mgr m_errorManager;
    jpeg_progress_mgr m_progress;
    std::jmp_buf m_jump;
    bool m_created = false;
    char m_error[JMSG_LENGTH_MAX] = {};
    char m_warning[JMSG_LENGTH_MAX] = {};
};

// Walks the markers up to the first scan and looks for the end-of-image marker
// after it: fails for a file that is no JPEG file, whose headers reach past its
// end, or that ends before its image does (a truncated file).
Ve::Status CheckStructure(std::FILE* file, uint64_t size);
} // namespace JPEGDetail
