#include "datalibraries/presentation/PresentationFile.h"

#include "foundation/learningmodules/LearningModuleFile.h"
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <exception>
#include <memory>

namespace
{
Qe::FileHandle NewPresentationMemoryFile()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
}

// Smallest encodings of a project (three empty strings), a supplementary file (empty name,
// format, empty blob) and a narration (empty name, duration, empty recording).
constexpr size_t kMinProject = 12;
constexpr size_t kMinSupplementaryFile = 16;
constexpr size_t kMinNarration = 16;

void WriteText(QeSerialisation::Serialiser& s, const std::string& text)
{
    QeSerialisation::Serialise(s, const_cast<std::string&>(text));
}

void ReadNarrationEntry(QeSerialisation::Serialiser& s, PresentationFile::Narration& narration,
                        uint16_t version)
{
    using namespace QeSerialisation;
    s.Read(narration.narrationName);
    s.ReadInt(narration.narrationDurationSeconds);
    ReadBlob(s, narration.narrationRecording);
    if (version >= 2)
        ReadBlob(s, narration.narrationThumbnail);
    if (version < 4)
        return;
    ReadBlob(s, narration.narrationAudioTrack);
    if (version >= 5)
        ReadNarrationIndex(s, narration.narrationIndex);
    else
        ReadLegacyNarrationIndex(s, narration.narrationIndex);
    s.ReadUInt16(narration.narrationFormatVersion);
    ReadSeekThumbnails(s, narration.seekThumbnails);
}

void WriteNarrationEntry(QeSerialisation::Serialiser& s,
                         const PresentationFile::Narration& narration, uint16_t version)
{
    using namespace QeSerialisation;
    WriteText(s, narration.narrationName);
    s.WriteInt(narration.narrationDurationSeconds);
    WriteBlob(s, narration.narrationRecording);
    if (version >= 2)
        WriteBlob(s, narration.narrationThumbnail);
    if (version < 4)
        return;
    WriteBlob(s, narration.narrationAudioTrack);
    // The index writers only read the states; they take them by reference.
    auto& index =
        const_cast<std::map<double, NarrationFile::NarrationIndexEntry>&>(narration.narrationIndex);
    if (version >= 5)
        WriteNarrationIndex(s, index);
    else
        WriteLegacyNarrationIndex(s, index);
    s.WriteUInt16(narration.narrationFormatVersion);
    WriteSeekThumbnails(s, narration.seekThumbnails);
}

void ReadPresentationBody(QeSerialisation::Serialiser& s, PresentationFile& value)
{
    using namespace QeSerialisation;
    Serialise(s, value.header);
    ReadStringVector(s, value.tags);
    ReadBlob(s, value.preview);

    value.projects.resize(ReadBoundedCount(s, kMinProject, "projects"));
    for (PresentationFile::NarrationProject& project : value.projects)
    {
        s.Read(project.name);
        s.Read(project.hash);
        s.Read(project.url);
    }

    value.files.resize(ReadBoundedCount(s, kMinSupplementaryFile, "supplementary files"));
    for (PresentationFile::SupplementaryFile& file : value.files)
    {
        int32_t format = 0;
        s.Read(file.name);
        s.ReadInt(format);
        file.format = PresentationFile::SupplementaryFileFormat(format);
        ReadBlob(s, file.file);
    }

    const uint16_t version = value.header.GetVersion();
    value.narrations.resize(ReadBoundedCount(s, kMinNarration, "narrations"));
    for (PresentationFile::Narration& narration : value.narrations)
        ReadNarrationEntry(s, narration, version);

    if (version < 3)
        return;
    ReadLearningModuleList(s, value.learningModules);
    value.presentationOrder.resize(ReadBoundedCount(s, 4, "items of the playing order"));
    for (PresentationFile::PresentationItemType& item : value.presentationOrder)
    {
        int32_t kind = 0;
        s.ReadInt(kind);
        item = PresentationFile::PresentationItemType(kind);
    }
}
} // namespace

PresentationFile::SupplementaryFile::SupplementaryFile() : file(NewPresentationMemoryFile()) {}

PresentationFile::Narration::Narration()
    : narrationRecording(NewPresentationMemoryFile()),
      narrationThumbnail(NewPresentationMemoryFile()),
      narrationAudioTrack(NewPresentationMemoryFile())
{
}

Raster PresentationFile::Narration::GetRaster() const
{
    Raster picture;
    if (!narrationThumbnail.Valid() || narrationThumbnail.GetSize() == 0)
        return picture;
    narrationThumbnail.Seek(0);
    try
    {
        QeSerialisation::ReadRaster(narrationThumbnail, picture);
    }
    catch (const std::exception&)
    {
        picture = Raster();
    }
    narrationThumbnail.Seek(0);
    return picture;
}

PresentationFile::ThumbnailGrabber::ThumbnailGrabber() : thumbnail(NewPresentationMemoryFile()) {}

PresentationFile::PresentationFile() : preview(NewPresentationMemoryFile()) {}

namespace QeSerialisation
{
void Serialise(Serialiser& s, PresentationFile::PresentationFileHeader& value)
{
    if (s.m_writing)
    {
        s.WriteUInt16(value.formatVersion);
        s.WriteUInt(value.minBuildNumber);
        WriteText(s, value.title);
        WriteText(s, value.author);
        WriteText(s, value.creationDateString);
        WriteText(s, value.description);
        return;
    }
    s.ReadUInt16(value.formatVersion);
    s.ReadUInt(value.minBuildNumber);
    s.Read(value.title);
    s.Read(value.author);
    s.Read(value.creationDateString);
    s.Read(value.description);
}

void Serialise(Serialiser& s, PresentationFile& value)
{
    if (s.m_writing)
        WritePresentationFile(s, value);
    else
        ReadPresentationFile(s, value);
}

void Serialise(Serialiser& s, PresentationFile::ThumbnailGrabber& value)
{
    PresentationFile::PresentationFileHeader header;
    std::vector<std::string> tags;
    Serialise(s, header);
    ReadStringVector(s, tags);
    ReadBlob(s, value.thumbnail);
}

void ReadPresentationFile(Serialiser& s, PresentationFile& value)
{
    ReadFromMemory(s, [&value](Serialiser& inner) { ReadPresentationBody(inner, value); });
}

void WritePresentationFile(Serialiser& s, const PresentationFile& value)
{
    PresentationFile::PresentationFileHeader header = value.header;
    Serialise(s, header);
    WriteStringVector(s, value.tags);
    WriteBlob(s, value.preview);

    s.WriteInt(int32_t(value.projects.size()));
    for (const PresentationFile::NarrationProject& project : value.projects)
    {
        WriteText(s, project.name);
        WriteText(s, project.hash);
        WriteText(s, project.url);
    }

    s.WriteInt(int32_t(value.files.size()));
    for (const PresentationFile::SupplementaryFile& file : value.files)
    {
        WriteText(s, file.name);
        s.WriteInt(int32_t(file.format));
        WriteBlob(s, file.file);
    }

    const uint16_t version = value.header.GetVersion();
    s.WriteInt(int32_t(value.narrations.size()));
    for (const PresentationFile::Narration& narration : value.narrations)
        WriteNarrationEntry(s, narration, version);

    if (version < 3)
        return;
    WriteLearningModuleList(s, value.learningModules);
    s.WriteInt(int32_t(value.presentationOrder.size()));
    for (PresentationFile::PresentationItemType item : value.presentationOrder)
        s.WriteInt(int32_t(item));
}
} // namespace QeSerialisation
