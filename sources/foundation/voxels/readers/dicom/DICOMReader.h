#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"
#include "foundation/voxels/readers/dicom/records/DICOMFileInfo.h"
#include "foundation/voxels/readers/dicom/records/DICOMPlaneDescription.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class DICOMFileStream;

// A DICOM series as one volume: a list of files holding one plane each, or one
// file holding several frames. Headers are read by the reader's own walker
// (GetDICOMFileInfo); uncompressed samples straight from the file, JPEG 2000
// through DecodeJ2K and the other JPEG syntaxes through DCMTK (RegisterDecoderCodecs
// must have run). Planes come out as unsigned 8- or 16-bit samples, one or three
// channels: signed planes are shifted so that their minimum is 0 and 12-bit
// samples are stretched to 16 bits.
//
// Serves whole planes only. Files that cannot be read are left out with a logged
// error; a reader with nothing it can decode reports the size (0, 0, 0).
// ReadBlock may be called from several threads (planes are read one at a time);
// OpenFiles, GetNIfTIAffine, GetDCMBiasAndScale and GetWindowString must not run
// during reads.
class VE_API DICOMReader : public IReader
{
public:
    // One decoded plane and the shape of the file it came from.
    using Description = DICOMPlaneDescription;

    DICOMReader() = default;
    ~DICOMReader() override;
    DICOMReader(const DICOMReader&) = delete;
    DICOMReader& operator=(const DICOMReader&) = delete;

    // Puts the files in reading order (by position along z, or by instance number
    // when that tells more files apart), works out the slice spacing and describes
    // the series from its first file.
    void OpenFiles(const std::vector<std::string>& files);

    // The header walk. True when the file is DICOM this reader can locate an image
    // in. Also sets this reader's voxel size from the spacing elements met.
    bool GetDICOMFileInfo(const std::string& fileName, DICOMFileInfo& info);

    // DCMTK's JPEG decoders (baseline, extended, spectral selection, progressive,
    // lossless); the application registers them once at start-up.
    static void RegisterDecoderCodecs();
    static void CleanupDecoderCodecs();

    // Whole planes only: offset (0, 0, z), size (width, height, 1).
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    // (width, height, files), or the first file's frames when the list holds one.
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override { return 1; }
    // Pixel Spacing and the slice spacing (Slice Thickness when the spacing is 0).
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    // Voxel to patient space, rows scaled by the voxel size, the first two rows
    // negated; element [k][j] is row k, column j.
    glm::mat4 GetNIfTIAffine() override;
    // (Rescale Intercept, Rescale Slope, Bits Stored, the most negative plane
    // minimum shifted away so far).
    glm::vec4 GetDCMBiasAndScale() override;
    // The window as two log-scaled fractions of the sample range, "%f %f".
    std::string GetWindowString() const override;
    OpticalModel GetDefaultOpticalModel() const override { return ABSORPTION; }

private:
    // The walk itself; a failure tells why a file is not readable.
    Ve::Status WalkHeader(const std::string& fileName, DICOMFileInfo& info);
    static bool GetFileStats(const std::string& fileName, uint64_t& fileSize);
    bool ReadHeaderElemStart(DICOMFileStream& in, uint16_t& group, uint16_t& element,
                             DICOM_eType& type, uint32_t& length, bool implicitVR, bool bigEndian);
    uint32_t GetUInt(DICOMFileStream& in, DICOM_eType type, uint32_t length, bool bigEndian);
    void ReadSizedElement(DICOMFileStream& in, std::string& value, uint32_t length);
    void SkipUnusedElement(DICOMFileStream& in, std::string& scratch, uint32_t length);
    void ParseUndefLengthSequence(DICOMFileStream& in, uint16_t group, uint16_t element,
                                  DICOMFileInfo& info, bool implicitVR, bool bigEndian,
                                  int nesting);
    // Items of an encapsulated value, passed over by their lengths.
    void SkipEncapsulated(DICOMFileStream& in, bool bigEndian);
    Ve::Status LocatePixelData(DICOMFileStream& in, DICOMFileInfo& info, DICOM_eType type,
                               uint32_t length, bool implicitVR);
    void SearchPixelData(DICOMFileStream& in, DICOMFileInfo& info, uint64_t expected);
    bool LocateCompressedStream(DICOMFileStream& in, DICOMFileInfo& info, uint32_t length);
    static bool IsBigEndian() { return false; }
    static bool IsLittleEndian() { return true; }

    void Cleanup();
    Description ReadDICOM(const std::string& fileName, int32_t frameIndex);
    // Decompresses a JPEG-encoded file with DCMTK into a temporary file and
    // reads its samples; fails when DCMTK cannot.
    Ve::Status DecodeWithDCMTK(const std::string& fileName, int32_t frameIndex,
                               DICOMFileInfo& decoded, std::vector<uint8_t>& samples);
    Raster ReadImagePlane(int32_t index);
    static void Read(Raster& raster, const Description& plane);
    bool HasSeries() const;

    Description m_series;
    // Written by every header walk; guarded, because planes are read on several
    // threads while the volume's description is asked for.
    mutable std::mutex m_voxelMutex;
    glm::vec3 m_voxelSize = glm::vec3(1.0f);
    float m_sliceSpacing = 0.0f;
    std::atomic<int32_t> m_signedShift{0};
    std::vector<std::string> m_files;
    std::mutex m_readMutex;
};
