#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class SupplementalFileServices;
struct SupplementalFileGuard;

// The one supplemental file on the room's TV: a PNG picture or a capture card's picture,
// letterboxed to 3:2, or an MP4 video played by the decoder. It steps through the
// supplemental library's active file list as slides, shares pictures and cards with a
// session's peers (videos are not shared: connected, video slides are skipped with a
// prompt until "Do Not Warn"), reports the file shown to a narration being recorded and,
// while a narration plays back or a session is connected, shows what the shared world
// state names. It also restores the scene of a capture card.
//
// Paths are library paths below the ProgramData root. A path that leaves the root is
// refused; names that come from the world state or a presentation only select files of
// the library or bytes the world state or presentation carries, never a path of their own.
//
// Core owns one instance; every member runs on the thread that owns the engine. The
// sharing tasks read and encode on the worker pool, each with a work file of its own, and
// hand the picture to the session client on the frame's thread (among the pool's
// completions), only while the manager lives.
//
//   SupplementalFileManager manager(&services);
//   manager.SetSlideIndex(0);        // the first slide of the active slide show
//   manager.SetDisplayImage("");     // the TV off
//   manager.Update();                // every frame
class VE_API SupplementalFileManager
{
public:
    explicit SupplementalFileManager(SupplementalFileServices* services);
    ~SupplementalFileManager();
    SupplementalFileManager(const SupplementalFileManager&) = delete;
    SupplementalFileManager& operator=(const SupplementalFileManager&) = delete;

    // Shows the library file at path; an empty path (or one of no picture or video format)
    // turns the TV off. A path where no file exists changes nothing.
    void SetDisplayImage(const std::filesystem::path& path);
    // Shows the slide at index of the active file list; the index equal to the list's
    // length is the blank position (TV off), one past it wraps to the first slide, a
    // negative one blanks the TV.
    void SetSlideIndex(int32_t index, bool forward = true);
    int32_t GetSlideIndex() const { return m_slideIndex; }
    std::string GetDisplayImageName() const { return m_displayImageName; }
    // Restores the scene stored in the card at path.
    void LaunchVEX(const std::filesystem::path& path);
    // Follows the shared world state and the library's active directory, once per frame.
    void Update();

    // The picture letterboxed to 3:2 on a canvas of its type: centred, rows and columns
    // outside it empty.
    static Raster Letterbox(const Raster& picture);

private:
    void ShowImageFile(const std::filesystem::path& path);
    void ShowImage(const std::string& name);
    void ShowCard(const std::filesystem::path& path);
    void ShowVideo(const std::filesystem::path& path);
    void ClearDisplay();
    void ShowPicture(const std::filesystem::path& pictureFile);
    // The picture file, or else the shared bytes when there are any.
    void ShowPictureOrData(std::filesystem::path pictureFile, const Qe::FileHandle& data);
    void ShareCard(const std::filesystem::path& absolute, const std::string& name);
    void ShareImage(const std::filesystem::path& absolute, const std::string& name);
    void CloseVideo();
    bool IsConnected() const;

    SupplementalFileServices* m_services;
    std::string m_lastSharedName;
    std::string m_displayImageName;
    int32_t m_slideIndex = 0;
    bool m_warnOnSkippedVideo = true;
    // What the sharing tasks hold of the manager: whether it still lives.
    std::shared_ptr<SupplementalFileGuard> m_guard;
};
