// JPEG-encoded DICOM files (other than JPEG 2000) are decompressed by DCMTK one frame
// at a time, straight into the reader's buffer.
#include "dcmtklog/DcmtkMessages.h"
#include "foundation/voxels/readers/dicom/DICOMReader.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>

#include <cstring>
#include <mutex>

namespace
{
// DCMTK's registration is process-wide and not synchronised; whoever reads DICOM
// first registers the decoders, and a host may remove them (and a later read
// registers them again).
std::mutex g_codecsMutex;
bool g_codecsRegistered = false;

void EnsureDecodersRegistered()
{
    RouteDcmtkMessages();
    std::lock_guard<std::mutex> lock(g_codecsMutex);
    if (!g_codecsRegistered)
    {
        DJDecoderRegistration::registerCodecs();
        g_codecsRegistered = true;
    }
}

// Colour planes (R...R G...G B...B) of one frame as interleaved pixels.
std::vector<uint8_t> Interleave(const std::vector<uint8_t>& planes, size_t pixels,
                                size_t sampleBytes)
{
    std::vector<uint8_t> out(planes.size());
    for (size_t c = 0; c < 3; ++c)
    {
        for (size_t p = 0; p < pixels; ++p)
        {
            std::memcpy(&out[(p * 3 + c) * sampleBytes], &planes[(c * pixels + p) * sampleBytes],
                        sampleBytes);
        }
    }
    return out;
}
std::string NameOf(E_TransferSyntax syntax)
{
    const DcmXfer xfer(syntax);
    return std::string(xfer.getXferID()) + " (" + xfer.getXferName() + ")";
}
} // namespace

void DICOMReader::RegisterDecoderCodecs()
{
    std::lock_guard<std::mutex> lock(g_codecsMutex);
    DJDecoderRegistration::registerCodecs();
    g_codecsRegistered = true;
}

void DICOMReader::CleanupDecoderCodecs()
{
    std::lock_guard<std::mutex> lock(g_codecsMutex);
    DJDecoderRegistration::cleanup();
    g_codecsRegistered = false;
}

Ve::Result<std::vector<uint8_t>> DICOMReader::DecodeWithDCMTK(const DICOMFileInfo& info,
                                                              int32_t frameIndex)
{
    using Failure = Ve::Result<std::vector<uint8_t>>;
    EnsureDecodersRegistered();

    // Large values (the pixel data among them) stay in the file until asked for.
    DcmFileFormat file;
    OFCondition status = file.loadFile(OFFilename(info.m_strFileName.c_str()), EXS_Unknown,
                                       EGL_noChange, 4096, ERM_autoDetect);
    if (status.bad())
    {
        return Failure::Error(std::string("DCMTK cannot load it (") + status.text() + ")");
    }
    DcmDataset* dataset = file.getDataset();
    const E_TransferSyntax syntax = dataset->getOriginalXfer();
    if (!DcmCodecList::canChangeCoding(syntax, EXS_LittleEndianExplicit))
    {
        return Failure::Error("no decoder for its transfer syntax " + NameOf(syntax) +
                              " is available");
    }
    DcmElement* element = nullptr;
    if (dataset->findAndGetElement(DCM_PixelData, element).bad() || element == nullptr ||
        element->ident() != EVR_PixelData)
    {
        return Failure::Error("DCMTK finds no pixel data in it");
    }
    DcmPixelData* pixels = static_cast<DcmPixelData*>(element);

    const uint64_t pixelCount = uint64_t(uint32_t(info.m_ivSize.x)) * uint32_t(info.m_ivSize.y);
    const uint64_t sampleBytes = info.m_iAllocated / 8;
    const uint64_t frameBytes = pixelCount * info.m_iComponentCount * sampleBytes;
    // DCMTK wants a buffer of even size.
    std::vector<uint8_t> samples(frameBytes + (frameBytes & 1), 0);
    Uint32 startFragment = 0;
    OFString colourModel;
    status = pixels->getUncompressedFrame(dataset, Uint32(frameIndex), startFragment,
                                          samples.data(), Uint32(samples.size()), colourModel);
    if (status.bad())
    {
        return Failure::Error("DCMTK cannot decode frame " + std::to_string(frameIndex) + " of " +
                              NameOf(syntax) + " data (" + status.text() + ")");
    }
    samples.resize(frameBytes);

    // The decoder hands colour out as the data set's Planar Configuration says.
    Uint16 planar = 0;
    if (info.m_iComponentCount == 3 &&
        dataset->findAndGetUint16(DCM_PlanarConfiguration, planar).good() && planar == 1)
    {
        samples = Interleave(samples, size_t(pixelCount), size_t(sampleBytes));
    }
    return samples;
}
