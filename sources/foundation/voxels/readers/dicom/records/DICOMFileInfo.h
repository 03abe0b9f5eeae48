#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <glm/mat2x3.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// The value representations the DICOM header walker tells apart. The value is the
// index of the two-letter code in DICOM_eTypeNames.
enum DICOM_eType
{
    TYPE_AE = 0,
    TYPE_AS = 1,
    TYPE_AT = 2,
    TYPE_CS = 3,
    TYPE_DA = 4,
    TYPE_DS = 5,
    TYPE_DT = 6,
    TYPE_FL = 7,
    TYPE_FD = 8,
    TYPE_IS = 9,
    TYPE_LO = 10,
    TYPE_LT = 11,
    TYPE_OB = 12,
    TYPE_OW = 13,
    TYPE_OF = 14,
    TYPE_PN = 15,
    TYPE_SH = 16,
    TYPE_SL = 17,
    TYPE_SQ = 18,
    TYPE_SS = 19,
    TYPE_ST = 20,
    TYPE_TM = 21,
    TYPE_UI = 22,
    TYPE_UL = 23,
    TYPE_US = 24,
    TYPE_UT = 25,
    TYPE_UN = 26,
    TYPE_Implicit = 27,
};

// The codes of DICOM_eType in order; the last entry is the word "Implicit" and
// takes no part in the look-up of an explicit value representation.
extern const std::string DICOM_eTypeNames[28];

// What the header walk (DICOMReader::GetDICOMFileInfo) learns of one DICOM file,
// and where the file's pixel data lies. Fields are read and written directly.
// Text fields hold the value bytes exactly as stored, padding included.
//
// Offsets and sizes are 32-bit: files of 4 GiB or more cannot be described.
class VE_API DICOMFileInfo
{
public:
    // Position, size and aspect (0, 0, 0), orientation (1, 0, 0), (0, 1, 0);
    // callers use the other constructor before a walk.
    DICOMFileInfo();
    // Every field at its default, for the named file. Reads nothing.
    explicit DICOMFileInfo(const std::string& fileName);

    // Resizes `data` to the data size and reads the pixel data of all frames.
    bool GetData(std::vector<uint8_t>& data) const;
    // Reads `count` bytes from `start` bytes past the pixel-data offset into the
    // vector the caller has sized (never past its end); a short read leaves the
    // rest as it was. False when the file cannot be opened.
    bool GetData(std::vector<uint8_t>& data, uint32_t count, uint32_t start) const;
    // Everything from the pixel-data offset to the end of the file: the JPEG 2000
    // codestream with whatever follows it (item and sequence delimiters).
    bool GetJ2kData(std::vector<uint8_t>& data) const;

    // Sets the offset and the data size of uncompressed samples of all frames.
    void SetOffsetToData(uint32_t offset);
    uint32_t GetDataSize() const { return m_iDataSize; }
    uint32_t GetOffsetToData() const { return m_iOffsetToData; }

    // (Bits Allocated / 8) x Samples per Pixel x Columns x Number of Frames x Rows,
    // the division first (0 for 1-bit samples); 64-bit, so that sizes the record
    // cannot hold are seen.
    uint64_t ComputeDataSize() const;
    // Columns x Bits Allocated x Samples per Pixel x Number of Frames x Rows / 8:
    // the byte count of the uncompressed pixel data element.
    uint64_t ComputeExpectedPixelBytes() const;

    bool m_bSigned = false;
    float m_fBias = 0.0f;
    float m_fScale = 1.0f;
    float m_fWindowWidth = 0.0f;
    float m_fWindowCenter = 0.0f;
    float m_fSliceLocation = 0.0f;
    uint32_t m_iComponentCount = 1;
    uint32_t m_iStudyID = 0; // not filled by the walk
    uint32_t m_iSeries = 0;
    glm::vec3 m_fvPatientPosition = glm::vec3(0.0f);
    // Column 0: the row direction; column 1: the column direction.
    glm::mat2x3 m_fvPatientOrientation =
        glm::mat2x3(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // Columns, Rows, Number of Frames.
    glm::ivec3 m_ivSize = glm::ivec3(0, 0, 1);
    // Column spacing, row spacing (Pixel Spacing holds them as row, then column),
    // Slice Thickness.
    glm::vec3 m_fvfAspect = glm::vec3(1.0f);
    float m_fsliceSpacing = 0.0f;
    uint32_t m_iAllocated = 0;
    uint32_t m_iStored = 0;
    uint32_t m_iPlanarConfig = 0;
    bool m_bIsBigEndian = false;
    // JPEG, JPEG-LS or JPEG 2000; m_isJ2K tells JPEG 2000 apart.
    bool m_bIsJPEGEncoded = false;
    bool m_isJ2K = false;
    std::string m_strAcquDate;
    std::string m_strAcquTime;
    std::string m_strModality;
    std::string m_strDesc;
    std::string m_strStudyID;
    std::string m_strSeriesDesc;
    // Photometric Interpretation, raw bytes.
    std::string m_strPhotometric;
    std::string m_strFileName;
    uint32_t m_iImageIndex = 0;
    bool m_hasImageIndex = false;
    // Where the pixel data, or the compressed stream, begins.
    uint32_t m_iOffsetToData = 0;
    // Uncompressed bytes of all frames.
    uint32_t m_iDataSize = 0;
};
