#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/DataProvider.h"

#include <memory>
#include <string>

namespace Platform
{
class SlideBookFile;
}

// A SlideBook file, read through the SlideBook library (platform/SlideBookLibrary.h):
// one capture (volume) at a time, whole z-planes of 16-bit voxels, all channels
// at once. Without SetSelectedVolume the reader serves capture 0 with empty
// window and contrast texts.
//
// A file the library cannot open (on Linux no library ships, so none opens) is
// logged; the reader then describes an empty volume and reads nothing.
//
// Copies share the library's file object; the file is closed when the last copy
// that holds it goes (or OpenFile replaces it in the last one). No locks: every
// library call is made on the calling thread.
class VE_API IIIReader : public IReader
{
public:
    IIIReader() = default;
    IIIReader(const IIIReader&) = default;
    IIIReader& operator=(const IIIReader&) = default;
    ~IIIReader() override;

    // Opens the file through the library (path as given, flags 0). The capture
    // index is kept.
    void OpenFile(const std::string& path);

    // Planes offset.z to offset.z + size.z - 1 of time point `frame`, whole:
    // the x and y parts of the box are not used. One channel gives R16, two to
    // four RG16 to RGBA16; more than four are read but give an empty raster.
    // Throws std::runtime_error "ReadImagePlaneBuf unexpectedly failed." when the
    // library fails to deliver a plane.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    // (columns, rows, planes) of the selected capture.
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    // As the library gives it; (0, 0, 0) without a file.
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
    // Not capped at four.
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    std::vector<std::string> GetChannelNames() override;
    int GetVolumeCount() const override;
    // One entry per capture: its name, comments, date, channel count and
    // "columns x rows x planes".
    std::vector<VolumeInfo> GetVolumeInfo() const override;
    // Selects the capture and builds the window text (two numbers per channel,
    // ln(v / 65535 * (1 - e^-4) + e^-4) of its two window values) and the
    // contrast text (one number per channel). An index that names no capture is
    // logged and changes nothing.
    void SetSelectedVolume(int volume) override;
    std::string GetWindowString() const override { return m_windowString; }
    std::string GetContrastString() const override { return m_contrastString; }
    OpticalModel GetDefaultOpticalModel() const override { return MIP; }

private:
    std::shared_ptr<Platform::SlideBookFile> m_file;
    int32_t m_selectedCapture = 0;
    std::string m_windowString;
    std::string m_contrastString;
};

// A provider over a new IIIReader that has opened `path`. Whether the file
// opened shows only in what the reader reports.
VE_API DataProvider Open3i(const std::string& path);
