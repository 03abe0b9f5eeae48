#include "foundation/voxels/directorydescription/DirectoryDescription.h"

#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "foundation/voxels/readers/nd2/Nd2Reader.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <locale>
#include <system_error>

namespace fs = std::filesystem;

thread_local std::vector<int32_t> DirectoryDescription::FileKeyCombo::keyPosOrder;

namespace
{
// What the description needs of a DICOM file's header.
struct DicomHeader
{
    uint32_t series = 0;
    uint32_t imageIndex = 0;
    bool hasImageIndex = false;
    std::string studyId;
    std::string seriesDescription;
};

// The walker of the DICOM reader decides what counts as DICOM; `reader` only
// serves the walk (it also notes voxel sizes, which nobody asks it for here).
bool ReadDicomHeader(DICOMReader& reader, const fs::path& file, DicomHeader& header)
{
    const std::string name = file.string();
    DICOMFileInfo info(name);
    if (!reader.GetDICOMFileInfo(name, info))
    {
        return false;
    }
    header.series = info.m_iSeries;
    header.imageIndex = info.m_iImageIndex;
    header.hasImageIndex = info.m_hasImageIndex;
    header.studyId = info.m_strStudyID;
    header.seriesDescription = info.m_strSeriesDesc;
    return true;
}

// From the last dot of the file name, dot included: a name whose only dot is its
// first character (".zattrs") is all extension.
std::string ExtensionOf(const fs::path& file)
{
    const std::string name = file.filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ToLower(std::string text)
{
    const std::locale locale;
    for (char& c : text)
    {
        c = std::tolower(c, locale);
    }
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A name as its digit runs and the text between them: literals has one entry more
// than digits (possibly empty ones at either end).
struct NameParts
{
    std::vector<std::string> literals;
    std::vector<std::string> digits;
};

NameParts SplitName(const std::string& name)
{
    NameParts parts;
    parts.literals.emplace_back();
    size_t i = 0;
    while (i < name.size())
    {
        if (IsDigit(name[i]))
        {
            const size_t start = i;
            while (i < name.size() && IsDigit(name[i]))
            {
                ++i;
            }
            parts.digits.push_back(name.substr(start, i - start));
            parts.literals.emplace_back();
        }
        else
        {
            parts.literals.back() += name[i++];
        }
    }
    return parts;
}

// Two digit runs by value, whatever their length: -1, 0 or 1.
int CompareDecimal(const std::string& a, const std::string& b)
{
    const size_t aStart = std::min(a.find_first_not_of('0'), a.size());
    const size_t bStart = std::min(b.find_first_not_of('0'), b.size());
    const size_t aDigits = a.size() - aStart;
    const size_t bDigits = b.size() - bStart;
    if (aDigits != bDigits)
    {
        return aDigits < bDigits ? -1 : 1;
    }
    const int c = a.compare(aStart, aDigits, b, bStart, bDigits);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace

void DirectoryDescription::Reset(const std::string& referenceFile)
{
    *this = DirectoryDescription();
    m_referenceFile = fs::path(referenceFile);
    m_fileType = Invalid;
}

void DirectoryDescription::InspectByReferenceFile(std::string referenceFile, bool ignoreExtension)
{
    Reset(referenceFile);
    std::error_code ec;
    const fs::file_status status = fs::status(m_referenceFile, ec);
    if (ec || !fs::exists(status))
    {
        return;
    }
    m_extension = ExtensionOf(m_referenceFile);

    const std::string extension = ToLower(m_extension);
    bool dicomTest = false;
    if (extension == ".tif" || extension == ".tiff")
    {
        m_fileType = TIFF;
    }
    else if (extension == ".ims")
    {
        m_fileType = Imaris;
    }
    else if (extension == ".png")
    {
        m_fileType = PNG;
    }
    else if (extension == ".jpg" || extension == ".jpeg")
    {
        m_fileType = JPEG;
    }
    else if (extension == ".dcm" || extension.empty() || ignoreExtension)
    {
        dicomTest = true;
    }
    else if (extension == ".vsi")
    {
        m_fileType = VSI;
    }
    else if (extension == ".oir")
    {
        m_fileType = OIR;
    }
    else if (extension == ".nd2")
    {
        // Only a file the ND2 library opens is worth offering.
        Nd2Reader reader;
        reader.OpenFile(referenceFile);
        if (!reader.IsOpen())
        {
            return;
        }
        m_fileType = ND2;
    }
    else if (extension == ".czi")
    {
        m_fileType = CZI;
    }
    else if (extension == ".lif")
    {
        m_fileType = LIF;
    }
    else if (extension == ".sld" || extension == ".sldy")
    {
        m_fileType = SLD;
    }
    else if (extension == ".zattrs")
    {
        m_fileType = ZARR;
    }
    else if (extension == ".bmp")
    {
        m_fileType = BMP;
    }
    // Any other extension stays Invalid, yet the folder is still described.

    DICOMReader dicomReader;
    DicomHeader reference;
    if (dicomTest)
    {
        if (!ReadDicomHeader(dicomReader, m_referenceFile, reference))
        {
            return;
        }
        m_fileType = DICOM;
    }

    ListFolder(ignoreExtension ? "*" : "*" + m_extension);

    if (m_fileType == DICOM && reference.hasImageIndex)
    {
        // By image index; of two files with one index the later listed one stays.
        std::map<int32_t, std::string> byIndex;
        for (const std::string& name : m_dicomFiles)
        {
            DicomHeader header;
            if (ReadDicomHeader(dicomReader, m_directory / name, header) &&
                header.series == reference.series)
            {
                byIndex[int32_t(header.imageIndex)] = name;
            }
        }
        m_dicomFiles.clear();
        for (const auto& entry : byIndex)
        {
            m_dicomFiles.push_back(entry.second);
        }
        m_template = "<0>";
        m_keyPosCount = 1;
        if (m_dicomFiles.empty())
        {
            m_fileType = Invalid;
        }
        return;
    }

    AnalyseNumberedSeries();

    if (m_fileType == DICOM)
    {
        // Without image indices the DICOM reader orders the files by position; it
        // must not be handed files of other series, nor files that are no DICOM.
        std::vector<std::string> series;
        for (const std::string& name : m_dicomFiles)
        {
            DicomHeader header;
            if (ReadDicomHeader(dicomReader, m_directory / name, header) &&
                header.series == reference.series)
            {
                series.push_back(name);
            }
        }
        m_dicomFiles = std::move(series);
        if (m_dicomFiles.empty())
        {
            m_fileType = Invalid;
        }
    }
}

void DirectoryDescription::ListFolder(const std::string& wildcard)
{
    m_directory = m_referenceFile.parent_path();
    m_dicomFiles.clear();
    m_template.clear();
    m_keyPosCount = 0;
    // A bare file name lies in the working folder; an empty folder would send the
    // listing to the resource archives instead.
    const fs::path folder = m_directory.empty() ? fs::path(".") : m_directory;
    Qe::FileSystem::GetFileList((folder / wildcard).string(), m_dicomFiles, false);
}

void DirectoryDescription::AnalyseNumberedSeries()
{
    const NameParts reference = SplitName(m_referenceFile.filename().string());
    for (size_t i = 0; i < reference.digits.size(); ++i)
    {
        m_template += reference.literals[i] + "<" + std::to_string(m_keyPosCount) + ">";
        ++m_keyPosCount;
    }
    m_template += reference.literals.back();

    // A name fits when only its digit runs differ from the reference's; since the
    // text between the runs holds no digits, it then has as many runs.
    for (const std::string& name : m_dicomFiles)
    {
        NameParts parts = SplitName(name);
        if (parts.literals == reference.literals)
        {
            m_fileKeyCombos.push_back(FileKeyCombo{name, std::move(parts.digits)});
        }
    }
    if (m_fileKeyCombos.empty())
    {
        return;
    }

    // Which positions vary; the scan stops after the second one.
    const FileKeyCombo& first = m_fileKeyCombos.front();
    const size_t positions = m_fileKeyCombos.back().keyValues.size();
    for (size_t i = 0; i < positions && m_numberOfKeyPositionsWithUniqueValues <= 1; ++i)
    {
        for (const FileKeyCombo& combo : m_fileKeyCombos)
        {
            if (combo.keyValues[i] != first.keyValues[i])
            {
                ++m_numberOfKeyPositionsWithUniqueValues;
                m_keyPos = int32_t(i);
                break;
            }
        }
    }
}

std::map<uint32_t, std::string>
DirectoryDescription::InspectForDicomSeriesByReferenceFile(const std::string& referenceFile)
{
    Reset(referenceFile);
    m_directory = m_referenceFile.parent_path();
    m_extension = ExtensionOf(m_referenceFile);
    m_template = "<0>";
    m_keyPosCount = 1;

    std::map<uint32_t, std::string> seriesDescriptions;
    DICOMReader dicomReader;
    DicomHeader reference;
    if (!ReadDicomHeader(dicomReader, m_referenceFile, reference) || !reference.hasImageIndex)
    {
        return seriesDescriptions;
    }
    m_fileType = DICOM;
    ListFolder("*" + m_extension);
    m_template = "<0>";
    m_keyPosCount = 1;

    for (const std::string& name : m_dicomFiles)
    {
        DicomHeader header;
        if (ReadDicomHeader(dicomReader, m_directory / name, header) &&
            header.studyId == reference.studyId)
        {
            seriesDescriptions[header.series] = header.seriesDescription;
            m_dicomFilesBySeries[header.series].push_back(name);
        }
    }
    return seriesDescriptions;
}

void DirectoryDescription::SelectDicomFilesBySeries(uint32_t series)
{
    const auto found = m_dicomFilesBySeries.find(series);
    if (found != m_dicomFilesBySeries.end())
    {
        m_dicomFiles = found->second;
    }
    else
    {
        m_dicomFiles.clear();
    }
    if (m_dicomFiles.empty())
    {
        m_fileType = Invalid;
    }
}

std::vector<std::string> DirectoryDescription::GetFileList()
{
    switch (m_fileType)
    {
    case Invalid:
        return {};
    case Imaris:
    case VSI:
    case OIR:
    case ND2:
    case CZI:
    case LIF:
    case SLD:
    {
        const std::string name = m_referenceFile.filename().string();
        return {name.substr(0, name.size() - std::min(name.size(), m_extension.size()))};
    }
    case DICOM:
    {
        std::vector<std::string> files;
        files.reserve(m_dicomFiles.size());
        for (const std::string& name : m_dicomFiles)
        {
            files.push_back(JoinDirectory(name));
        }
        return files;
    }
    default:
        return GetNumberedSeries();
    }
}

std::vector<std::string> DirectoryDescription::GetNumberedSeries()
{
    std::vector<int32_t> order;
    for (int32_t i = 0; i < m_keyPosCount; ++i)
    {
        order.push_back(int32_t((int64_t(i) + m_keyPos) % m_keyPosCount));
    }

    // By value at each position in turn, so that the order is strict and weak
    // however the keys are written; names decide between equal keys.
    std::sort(m_fileKeyCombos.begin(), m_fileKeyCombos.end(),
              [&order](const FileKeyCombo& a, const FileKeyCombo& b)
              {
                  for (int32_t p : order)
                  {
                      const int c = CompareDecimal(a.keyValues[p], b.keyValues[p]);
                      if (c != 0)
                      {
                          return c < 0;
                      }
                  }
                  return a.filename < b.filename;
              });
    FileKeyCombo::keyPosOrder = order;

    std::vector<std::string> files;
    files.reserve(m_fileKeyCombos.size());
    for (const FileKeyCombo& combo : m_fileKeyCombos)
    {
        files.push_back(JoinDirectory(combo.filename));
    }
    return files;
}

std::string DirectoryDescription::JoinDirectory(const std::string& name) const
{
    return (m_directory / name).string();
}

std::string DirectoryDescription::GetOnlyReferenceFile() const
{
    return m_referenceFile.filename().string();
}

void DirectoryDescription::SetKeyPos(int keyPos)
{
    if (keyPos >= 0)
    {
        m_keyPos = keyPos;
    }
}
