#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"
#include "foundation/voxels/readers/dicom/records/DICOMFileInfo.h"
#include "foundation/voxels/readers/dicom/records/DICOMPlaneDescription.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DICOMFileStream;

// A DICOM series as one volume: a list of files holding one plane each, or one
// file holding several frames. Headers are read by the reader's own walker
// (GetDICOMFileInfo); uncompressed samples straight from the file, JPEG 2000
// through DecodeJ2K and the other JPEG syntaxes through DCMTK, whose decoders are
// registered on first use. A plane read reads and decodes that plane's frame only.
// Planes come out as unsigned 8- or 16-bit samples, one or three channels, mapped
// as DICOMSampleMapping describes from the data set's own header: a signed series
// is shifted as a whole by 2^(Bits Stored - 1) (GetDCMBiasAndScale records that
// shift from the open on) and 12-bit samples are stretched to 16 bits.
//
// The series is described by the first readable file given (its reference); files
// that cannot be read, or whose image does not fit the reference's (size, samples
// per pixel, bits, signedness), are left out with a logged reason and do not count
// as planes. A reader with nothing it can decode reports the size (0, 0, 0). A
// plane that cannot be decoded is logged and read as the default raster, never as
// a black plane.
//
// Serves whole planes only. ReadBlock may be called from several threads (planes
// are read one at a time); OpenFiles, GetNIfTIAffine, GetDCMBiasAndScale and
// GetWindowString must not run during reads.
class VE_API DICOMReader : public IReader
{
public:
    // One decoded plane and the shape of the file it came from.
    using Description = DICOMPlaneDescription;

    DICOMReader() = default;
    ~DICOMReader() override;
    DICOMReader(const DICOMReader&) = delete;
    DICOMReader& operator=(const DICOMReader&) = delete;

    // Puts the files in reading order (by position along the reference's slice normal,
    // or by instance number when that tells more files apart), works out the slice
    // spacing and describes the series from its reference. Slices that are unevenly
    // spaced or do not lie along one axis are reported with the spacing used.
    void OpenFiles(const std::vector<std::string>& files);

    // The header walk. True when the file is DICOM this reader can locate an image
    // in. Until a series is opened it also sets this reader's voxel size from the
    // spacing elements met.
    bool GetDICOMFileInfo(const std::string& fileName, DICOMFileInfo& info);

    // DCMTK's JPEG decoders (baseline, extended, spectral selection, progressive,
    // lossless). The reader registers them itself when it first needs them; a host
    // may do so at start-up and remove them when it is done.
    static void RegisterDecoderCodecs();
    static void CleanupDecoderCodecs();

    // Whole planes only: offset (0, 0, z), size (width, height, 1).
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    // (width, height, files), or the first file's frames when the list holds one.
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override { return 1; }
    // The column and row spacing (Pixel Spacing holds row, then column) and the slice
    // spacing, each 1 where the file's value is 0 or not a number.
    glm::vec3 GetVoxelDimensions() override;
    // DICOM gives every distance in millimetres.
    std::string GetVoxelUnit() const override { return "mm"; }
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    // Voxel to patient space: the row direction, column direction and slice normal
    // scaled by the voxel size along x, y and z, the first two rows negated; element
    // [k][j] is row k, column j.
    glm::mat4 GetNIfTIAffine() override;
    // (Rescale Intercept, Rescale Slope, Bits Stored, signed shift) of the series:
    // the shift (-2^(Bits Stored - 1) for signed samples, else 0) was subtracted from
    // every stored sample. Fixed when the series is opened.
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
    // One frame of a file, decoded and mapped; the description's m_pData is a new[]
    // array the caller frees.
    Ve::Result<Description> ReadDICOM(const std::string& fileName, int32_t frameIndex);
    // One frame's samples as the file stores them, in local byte order.
    static Ve::Result<std::vector<uint8_t>> ReadFrameSamples(const DICOMFileInfo& info,
                                                             int32_t frameIndex);
    // One frame of a JPEG-encoded file decompressed by DCMTK, colour interleaved.
    static Ve::Result<std::vector<uint8_t>> DecodeWithDCMTK(const DICOMFileInfo& info,
                                                            int32_t frameIndex);
    // The slice spacing of the files in reading order (logging what is irregular
    // about their positions) and the voxel size of the series.
    void DescribeGeometry(const std::vector<DICOMFileInfo>& ordered, size_t distinctPositions);
    Raster ReadImagePlane(int32_t index);
    static void Read(Raster& raster, const Description& plane);
    bool HasSeries() const;

    Description m_series;
    // The header of the file that describes the series.
    DICOMFileInfo m_reference;
    // Guarded, because planes are read on several threads while the volume's
    // description is asked for. Header walks write the voxel size until a series
    // is opened; from then on it is the series'.
    mutable std::mutex m_voxelMutex;
    glm::vec3 m_voxelSize = glm::vec3(1.0f);
    bool m_voxelSizeFixed = false;
    float m_sliceSpacing = 0.0f;
    int32_t m_signedShift = 0;
    std::vector<std::string> m_files;
    // The header last walked for a read. A multi-frame file holds a record per frame in
    // its header, so walking it again for every plane made a plane's read grow with the
    // frame count. Guarded by the read mutex.
    std::optional<DICOMFileInfo> m_walked;
    std::mutex m_readMutex;
};
