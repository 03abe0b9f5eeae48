#pragma once
#include "common/VeApi.h"
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// What a user means by pointing at one image file (the reference file): its format,
// which reader must open it, and, for formats that keep one plane or one stack per
// file, the sibling files of the same numbered series in reading order. It also
// groups the DICOM files of a folder by series, so that one series of a study can
// be chosen.
//
// Numbered series: every run of digits in the reference name is a key position
// ("stack_t001_z0042.tif" gives the template "stack_t<0>_z<1>.tif"); siblings whose
// names differ from the reference only in those digits belong to the series. Names
// are compared case-sensitively, extension included. The list is ordered by the
// numeric value of the keys, starting with the varying position (the second one
// when two or more positions vary, see SetKeyPos), the others following cyclically;
// digits of any length compare by value ("9" before "10", "007" equal to "7", which
// are then ordered by name).
//
// DICOM: a reference that reads as DICOM (by its header, not its name) selects the
// readable files of its folder that belong to its series; by image index when the
// reference has one (of two files with the same index the later listed one stays),
// else in listing order, which the DICOM reader sorts itself.
//
// Paths are narrow strings as the file system takes them (UTF-8 on this platform);
// nothing is executed or written. Failures (a missing or unrecognised file, a
// reference that does not read as DICOM, an ND2 file the ND2 library cannot open,
// an empty DICOM selection) give the type Invalid and an empty list; nothing is
// thrown and nothing is logged here.
//
// Each inspection starts afresh. A description keeps no shared state, so different
// descriptions may be used on different threads at once.
class VE_API DirectoryDescription
{
public:
    enum FileType : int32_t
    {
        Invalid = 0,
        Imaris = 1, // one ".ims" file
        DICOM = 2,  // a DICOM series, one image per file
        TIFF = 3,   // numbered ".tif"/".tiff" files
        PNG = 4,    // numbered ".png" files
        JPEG = 5,   // numbered ".jpg"/".jpeg" files
        BMP = 6,    // numbered ".bmp" files
        VSI = 7,    // one ".vsi" file
        OIR = 8,    // one ".oir" file
        ND2 = 9,    // one ".nd2" file
        CZI = 10,   // one ".czi" file
        LIF = 11,   // one ".lif" file
        SLD = 12,   // one ".sld"/".sldy" file
        ZARR = 13,  // a Zarr store, given by its ".zattrs" file
        Null = 14,  // nothing inspected yet
    };

    // One sibling that fits the reference name's pattern.
    struct FileKeyCombo
    {
        std::string filename; // without folder
        // Its digit runs, left to right, as written (leading zeros kept).
        std::vector<std::string> keyValues;
        // The order in which key positions were compared by the last GetFileList of
        // a numbered series made on this thread.
        static thread_local std::vector<int32_t> keyPosOrder;
    };

    DirectoryDescription() = default;

    // Classifies the reference file and describes its series. With
    // `ignoreExtension`, every file that is not TIFF, Imaris, PNG or JPEG by its
    // extension is tried as DICOM, and the whole folder is listed.
    void InspectByReferenceFile(std::string referenceFile, bool ignoreExtension = false);
    // Groups the DICOM files beside the reference (same extension, same study) by
    // series number; the value is the series description of the last file listed.
    // Empty, with type Invalid, when the reference is not DICOM with an image index.
    std::map<uint32_t, std::string>
    InspectForDicomSeriesByReferenceFile(const std::string& referenceFile);
    // Makes the files of one series grouped by the call above the DICOM list (in
    // listing order); type Invalid when that leaves it empty.
    void SelectDicomFilesBySeries(uint32_t series);

    // The files to read, in reading order, with their folder. For the single-file
    // types (Imaris, VSI, OIR, ND2, CZI, LIF, SLD) one entry only: the reference
    // file's name without folder and extension; open those by the reference file.
    std::vector<std::string> GetFileList();

    FileType GetFileType() const { return m_fileType; }
    // The reference name with each digit run replaced by "<n>"; "<0>" for DICOM.
    std::string GetTemplateString() const { return m_template; }
    int GetKeyPosCount() const { return m_keyPosCount; }
    // How many key positions differ between the files of the series, up to 2.
    int GetNumberOfKeyPositionsWithUniqueValues() const
    {
        return m_numberOfKeyPositionsWithUniqueValues;
    }
    // The reference file's name without its folder.
    std::string GetOnlyReferenceFile() const;
    // The key position compared first (taken modulo the key count); negative
    // values are ignored.
    void SetKeyPos(int keyPos);

private:
    // Forgets everything an earlier inspection found.
    void Reset(const std::string& referenceFile);
    // m_directory and its names matching `wildcard` into m_dicomFiles.
    void ListFolder(const std::string& wildcard);
    // m_template, m_keyPosCount, the fitting siblings and the varying positions.
    void AnalyseNumberedSeries();
    std::vector<std::string> GetNumberedSeries();
    std::string JoinDirectory(const std::string& name) const;

    std::filesystem::path m_referenceFile;
    FileType m_fileType = Null;
    std::vector<std::string> m_dicomFiles;
    std::filesystem::path m_directory;
    std::string m_extension;
    std::string m_template;
    int32_t m_keyPosCount = 0;
    int32_t m_keyPos = 0;
    int32_t m_numberOfKeyPositionsWithUniqueValues = 0;
    std::vector<FileKeyCombo> m_fileKeyCombos;
    std::map<uint32_t, std::vector<std::string>> m_dicomFilesBySeries;
};
