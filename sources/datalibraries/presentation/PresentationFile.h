#pragma once
#include "common/VeApi.h"
#include "datalibraries/narration/NarrationFile.h"
#include "foundation/learningmodules/LearningModule.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A presentation in memory: a descriptive header, tags, a preview image and an ordered run
// of narrations and learning modules with the projects and supplementary files they need.
// On disk it is a ".vep" file: the header (format word, minimum build, title, author,
// creation date, description), never scrambled, then the body, which a protected file
// holds scrambled with the library's key from its first byte to the end. What the body
// holds depends on the format version (1: tags, preview, projects, files, narrations with
// name, duration and recording; 2: + the narration's thumbnail; 3: + learning modules and
// the playing order; 4: + each narration's audio track, seek index in its old form, format
// and thumbnails; 5: the seek index in its current form). A newer version reads and writes
// as version 5. The scramble keeps casual readers out; it is no encryption.
//
// Copies share their in-memory files and exercises with the source.
//
//   PresentationFile file;
//   QeSerialisation::Read(Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, root), file);
struct VE_API PresentationFile
{
    static constexpr uint16_t k_currentVersion = 5;
    static constexpr uint16_t k_encryptedFlag = 0x8000;
    // A header with four empty strings.
    static constexpr size_t k_smallestHeaderBytes = 22;

    struct PresentationFileHeader
    {
        // Bits 0 to 14: the format version; bit 15: the body is scrambled.
        uint16_t formatVersion = 0;
        uint32_t minBuildNumber = 0;
        std::string title;
        std::string author;
        std::string creationDateString;
        std::string description;

        uint16_t GetVersion() const { return formatVersion & 0x7FFF; }
        bool IsEncrypted() const { return (formatVersion & k_encryptedFlag) != 0; }
        void SetEncrypted(bool encrypted)
        {
            formatVersion = encrypted ? uint16_t(formatVersion | k_encryptedFlag)
                                      : uint16_t(formatVersion & 0x7FFF);
        }
    };

    struct NarrationProject
    {
        std::string name;
        std::string hash;
        std::string url;
    };

    enum SupplementaryFileFormat : int32_t
    {
        PNG = 0,
        JPEG = 1,
        PDF = 2,
        VEX = 3,
        MP4 = 4,
        Unknown = 5
    };

    struct SupplementaryFile
    {
        SupplementaryFile();

        std::string name;
        SupplementaryFileFormat format = Unknown;
        // The file's bytes.
        Qe::FileHandle file;
    };

    struct Narration
    {
        Narration();

        std::string narrationName;
        int32_t narrationDurationSeconds = 0;
        // What a narration file's recording and audio track hold, and its thumbnail image.
        Qe::FileHandle narrationRecording;
        Qe::FileHandle narrationThumbnail;
        Qe::FileHandle narrationAudioTrack;
        std::map<double, NarrationFile::NarrationIndexEntry> narrationIndex;
        std::map<double, Raster> seekThumbnails;
        uint16_t narrationFormatVersion = 1;

        // The thumbnail as a picture; empty when there is none or it cannot be read.
        Raster GetRaster() const;
    };

    enum PresentationItemType : int32_t
    {
        NarrationItem = 0,
        LearningModuleItem = 1
    };

    // The target of the preview-only read.
    struct ThumbnailGrabber
    {
        ThumbnailGrabber();

        Qe::FileHandle thumbnail;
    };

    // For the host; not stored in the file.
    struct ExerciseInfo
    {
        int32_t type = 0;
        IExercisePtr exercise;
    };
    struct PresentationInfo
    {
        PresentationItemType type = NarrationItem;
        int32_t index = 0;
    };

    // Empty header strings and lists, a preview on a new empty in-memory file.
    PresentationFile();

    PresentationFileHeader header;
    std::vector<std::string> tags;
    // One serialised raster (the thumbnail), or empty.
    Qe::FileHandle preview;
    std::vector<NarrationProject> projects;
    std::vector<SupplementaryFile> files;
    std::vector<Narration> narrations;
    std::vector<LearningModule> learningModules;
    // The n-th NarrationItem plays the n-th narration, the n-th LearningModuleItem runs the
    // n-th module.
    std::vector<PresentationItemType> presentationOrder;
};

// Every read checks its counts and lengths against the bytes the stream still holds and
// throws std::runtime_error with the reason for a negative or impossible one, an unknown
// exercise type and a short read; the presentation keeps what was read before. The readers
// never unscramble: a protected body is unscrambled by the caller first.
namespace QeSerialisation
{
VE_API void Serialise(Serialiser& s, PresentationFile::PresentationFileHeader& value);
VE_API void Serialise(Serialiser& s, PresentationFile& value);
// Reading only: the header and tags (discarded) and the preview.
VE_API void Serialise(Serialiser& s, PresentationFile::ThumbnailGrabber& value);

// The header and the body in the layout of the version read or held.
VE_API void ReadPresentationFile(Serialiser& s, PresentationFile& value);
VE_API void WritePresentationFile(Serialiser& s, const PresentationFile& value);
} // namespace QeSerialisation
