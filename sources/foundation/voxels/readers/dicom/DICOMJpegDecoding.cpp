// JPEG-encoded DICOM files (other than JPEG 2000) are decompressed by DCMTK into a
// temporary explicit little-endian copy, which the reader's own walker then reads.
#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "platform/UniqueFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>

#include <filesystem>
#include <system_error>

namespace
{
// Removes the temporary copy on every way out.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~TemporaryFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

private:
    std::filesystem::path m_path;
};
} // namespace

void DICOMReader::RegisterDecoderCodecs()
{
    DJDecoderRegistration::registerCodecs();
}

void DICOMReader::CleanupDecoderCodecs()
{
    DJDecoderRegistration::cleanup();
}

Ve::Status DICOMReader::DecodeWithDCMTK(const std::string& fileName, int32_t frameIndex,
                                        DICOMFileInfo& decoded, std::vector<uint8_t>& samples)
{
    DcmFileFormat file;
    OFCondition status = file.loadFile(OFFilename(fileName.c_str()), EXS_Unknown, EGL_noChange,
                                       4096, ERM_autoDetect);
    if (status.bad())
    {
        return Ve::Status::Error(std::string("DCMTK cannot load it (") + status.text() + ")");
    }
    DcmDataset* dataset = file.getDataset();
    dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    if (!dataset->canWriteXfer(EXS_LittleEndianExplicit))
    {
        return Ve::Status::Error("no registered decoder can decompress its transfer syntax");
    }

    // A name of its own for every decoding: readers decode side by side, and
    // nobody else may place a file or a link where the copy is written.
    std::error_code ec;
    const std::filesystem::path folder =
        Qe::FileSystem::GetAbsolutePath(std::filesystem::path(), Qe::Location::ProgramData);
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path tempPath =
        Platform::CreateUniqueFile(folder, std::to_string(frameIndex) + "temp", ".dcm");
    if (tempPath.empty())
    {
        return Ve::Status::Error("no temporary file can be created in \"" + folder.string() + "\"");
    }
    const TemporaryFile remover(tempPath);

    status =
        file.saveFile(OFFilename(tempPath.c_str()), EXS_LittleEndianExplicit, EET_ExplicitLength,
                      EGL_recalcGL, EPD_withoutPadding, 0, 0, EWM_fileformat);
    if (status.bad())
    {
        return Ve::Status::Error(std::string("its decompressed copy cannot be written (") +
                                 status.text() + ")");
    }

    decoded = DICOMFileInfo(tempPath.string());
    if (const Ve::Status walked = WalkHeader(tempPath.string(), decoded); !walked)
    {
        return Ve::Status::Error("its decompressed copy cannot be read: " + walked.Reason());
    }
    samples.assign(decoded.m_iDataSize, 0);
    if (!decoded.GetData(samples, decoded.m_iDataSize, 0))
    {
        return Ve::Status::Error("its decompressed copy cannot be opened");
    }
    return Ve::Status::Ok();
}
