#include "foundation/voxels/j2khelper/J2KHelper.h"

#include "foundation/voxels/readers/dicom/records/DICOMSampleMapping.h"
#include "logging/Print.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <openjpeg.h>
#include <stdexcept>
#include <string>

namespace
{
constexpr OPJ_SIZE_T kStreamBufferSize = 1 << 20;

struct MemoryInput
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

OPJ_SIZE_T ReadFromMemory(void* buffer, OPJ_SIZE_T count, void* user)
{
    MemoryInput* input = static_cast<MemoryInput*>(user);
    if (input->position >= input->size)
    {
        return OPJ_SIZE_T(-1);
    }
    const size_t n = std::min<size_t>(count, input->size - input->position);
    std::memcpy(buffer, input->data + input->position, n);
    input->position += n;
    return n;
}

OPJ_OFF_T SkipInMemory(OPJ_OFF_T count, void* user)
{
    MemoryInput* input = static_cast<MemoryInput*>(user);
    if (count < 0)
    {
        const size_t back = std::min<size_t>(size_t(-count), input->position);
        input->position -= back;
        return -OPJ_OFF_T(back);
    }
    const size_t forward = std::min<size_t>(size_t(count), input->size - input->position);
    input->position += forward;
    return OPJ_OFF_T(forward);
}

OPJ_BOOL SeekInMemory(OPJ_OFF_T position, void* user)
{
    MemoryInput* input = static_cast<MemoryInput*>(user);
    if (position < 0 || size_t(position) > input->size)
    {
        return OPJ_FALSE;
    }
    input->position = size_t(position);
    return OPJ_TRUE;
}

std::string WithoutLineEnd(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    {
        text.pop_back();
    }
    return text;
}

// OpenJPEG reports through C callbacks, which must not throw: the first error is
// kept and thrown once the failing call has returned.
struct Messages
{
    std::string firstError;
    // Where the codestream comes from, named in every message ("" when unknown).
    std::string source;
};

// The message with the file it is about.
std::string About(const Messages& messages, const char* message)
{
    const std::string text = WithoutLineEnd(message);
    return messages.source.empty() ? text : text + " (in \"" + messages.source + "\")";
}

void OnError(const char* message, void* user)
{
    Messages* messages = static_cast<Messages*>(user);
    VE_LOG_ERROR("[ERROR] %s", About(*messages, message).c_str());
    const std::string text = WithoutLineEnd(message);
    if (messages->firstError.empty())
    {
        messages->firstError = text.empty() ? "[ERROR] openjpeg" : text;
    }
}

void OnWarning(const char* message, void* user)
{
    VE_LOG_WARNING("[WARNING] %s", About(*static_cast<Messages*>(user), message).c_str());
}

void OnInfo(const char* message, void* user)
{
    Print(LogLevel::Info, "[INFO] %s", About(*static_cast<Messages*>(user), message).c_str());
}

struct StreamDeleter
{
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct CodecDeleter
{
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageDeleter
{
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
} // namespace

DICOMPlaneDescription DecodeJ2K(const uint8_t* data, size_t count, DICOMFileInfo& info)
{
    if (data == nullptr)
    {
        throw std::logic_error("input data is null");
    }
    MemoryInput input{data, count, 0};
    const std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create(kStreamBufferSize, OPJ_TRUE));
    if (!stream)
    {
        throw std::logic_error("fail to ceate stream:opj_stream_create");
    }
    opj_stream_set_user_data(stream.get(), &input, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(count));
    opj_stream_set_read_function(stream.get(), ReadFromMemory);
    opj_stream_set_skip_function(stream.get(), SkipInMemory);
    opj_stream_set_seek_function(stream.get(), SeekInMemory);

    const std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(OPJ_CODEC_J2K));
    if (!codec)
    {
        throw std::logic_error("invalid decod_format");
    }
    Messages messages;
    messages.source = info.m_strFileName;
    opj_set_error_handler(codec.get(), OnError, &messages);
    opj_set_warning_handler(codec.get(), OnWarning, &messages);
    opj_set_info_handler(codec.get(), OnInfo, &messages);
    auto fail = [&messages](const char* message)
    {
        throw std::logic_error(messages.firstError.empty() ? std::string(message)
                                                           : messages.firstError);
    };

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters) || !messages.firstError.empty())
    {
        fail("[ERROR] openjpeg - failed to setup the decoder");
    }
    opj_image_t* header = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    const std::unique_ptr<opj_image_t, ImageDeleter> image(header);
    if (!headerRead || !image || !messages.firstError.empty())
    {
        fail("[ERROR] openjpeg - failed to read the header");
    }
    // The data set's Rows and Columns bound what is decoded: a damaged size in the
    // codestream must not make the decoder allocate and fill gigabytes.
    const uint64_t imageWidth = uint64_t(image->x1) - image->x0;
    const uint64_t imageHeight = uint64_t(image->y1) - image->y0;
    if (info.m_ivSize.x > 0 && info.m_ivSize.y > 0 &&
        (imageWidth != uint64_t(info.m_ivSize.x) || imageHeight != uint64_t(info.m_ivSize.y)))
    {
        throw std::logic_error("The JPEG 2000 image is " + std::to_string(imageWidth) + " x " +
                               std::to_string(imageHeight) + " where the data set says " +
                               std::to_string(info.m_ivSize.x) + " x " +
                               std::to_string(info.m_ivSize.y) + ".");
    }
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !messages.firstError.empty())
    {
        fail("[ERROR] openjpeg - failed to decode image");
    }
    if (!opj_end_decompress(codec.get(), stream.get()) || !messages.firstError.empty())
    {
        fail("[ERROR] openjpeg - failed to decode tile");
    }

    const uint32_t components = image->numcomps;
    if (components == 0 || image->comps == nullptr)
    {
        fail("[ERROR] openjpeg - failed to decode image");
    }
    const opj_image_comp_t& first = image->comps[0];
    for (uint32_t i = 0; i < components; ++i)
    {
        const opj_image_comp_t& c = image->comps[i];
        if (c.w != first.w || c.h != first.h || c.prec != first.prec)
        {
            throw std::logic_error("Components have different sizes or precisions.");
        }
    }
    const uint32_t channels = std::min<uint32_t>(components, 4);
    for (uint32_t i = 0; i < channels; ++i)
    {
        if (image->comps[i].data == nullptr)
        {
            fail("[ERROR] openjpeg - failed to decode image");
        }
    }
    const uint32_t precision = first.prec;
    if (precision > 16)
    {
        throw std::logic_error("Samples of " + std::to_string(precision) +
                               " bits are not supported.");
    }
    // The data set's header says what the samples are, as for every other encoding:
    // a codestream that calls them 16-bit or unsigned where the header says 12-bit or
    // signed is read as the header says. Only a record without Bits Stored leaves it
    // to the codestream.
    DICOMSampleMapping mapping;
    if (info.m_iStored > 0)
    {
        mapping = DescribeSamples(info);
    }
    else
    {
        mapping.bitsAllocated = precision > 8 ? 16 : 8;
        mapping.bitsStored = std::max<uint32_t>(precision, 1);
        mapping.isSigned = first.sgnd != 0;
    }
    const uint32_t storedMask = mapping.bitsStored >= 32 ? ~0u : (1u << mapping.bitsStored) - 1u;

    float centre = 0.0f;
    float width = 0.0f;
    mapping.MapWindow(info, centre, width);
    info.m_fWindowCenter = centre;
    info.m_fWindowWidth = width;

    const size_t pixels = size_t(first.w) * size_t(first.h);
    const bool wide = mapping.bitsAllocated == 16;
    const size_t bytesPerSample = wide ? 2 : 1;
    std::unique_ptr<uint8_t[]> out(new uint8_t[pixels * channels * bytesPerSample]);
    for (uint32_t ch = 0; ch < channels; ++ch)
    {
        const OPJ_INT32* samples = image->comps[ch].data;
        for (size_t p = 0; p < pixels; ++p)
        {
            // Signed per the header: two's complement of Bits Stored bits, whatever the
            // codestream's sign; unsigned: a negative sample's bits as they are.
            const uint32_t bits = uint32_t(samples[p]);
            const int32_t value = mapping.isSigned
                                      ? mapping.ValueOfWord(bits)
                                      : (samples[p] < 0 ? int32_t(bits & storedMask) : samples[p]);
            const uint32_t v = mapping.Voxel(value);
            const size_t at = (p * channels + ch) * bytesPerSample;
            if (wide)
            {
                out[at] = uint8_t(v & 0xFF);
                out[at + 1] = uint8_t(v >> 8);
            }
            else
            {
                out[at] = uint8_t(v);
            }
        }
    }

    DICOMPlaneDescription result;
    result.m_dataType = wide ? 1 : 0;
    result.m_bitDepth = wide ? 16 : 8;
    result.m_width = first.w;
    result.m_height = first.h;
    result.m_channels = int32_t(channels);
    result.m_colorchannels = uint16_t(channels);
    result.m_pData = out.release();
    return result;
}
