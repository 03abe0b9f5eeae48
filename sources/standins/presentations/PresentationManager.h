#pragma once
#include "datalibraries/presentation/PresentationFile.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <string>
#include <vector>

class Core;

// Stand-in: presentations. State 0 (idle).
class PresentationManager
{
public:
    explicit PresentationManager(Core* /*core*/) {}
    // 0 idle, 1 playing.
    int GetState() const { return 0; }
    // The projects of the presentation playing: (name, hash, url).
    struct ProjectItem
    {
        std::string name;
        std::string hash;
        std::string url;
    };
    std::vector<ProjectItem> GetCurrentPresentationProjects() const { return {}; }
    // The presentation playing, of which only its supplementary files (name, format, the
    // bytes) are carried: none.
    struct SupplementaryFile
    {
        std::string name;
        int format = 5;
        Qe::FileHandle file;
    };
    // Its title (empty when none plays) and files.
    struct CurrentPresentation
    {
        std::string title;
        std::vector<SupplementaryFile> files;
    };
    CurrentPresentation GetCurrentPresentation() const { return {}; }
    void Update() {}
    float GetElapsedSeconds() const { return 0.0f; }
    float GetCurrentPlayingPresentationDuration() const { return 0.0f; }
    // shared: the stop is sent to the session too.
    void StopPlaying(bool /*shared*/) {}
    // path: a presentation file (UTF-8), relative ones resolved by the manager; or a
    // presentation's name with a flag (the main menu passes 0).
    void PlayPresentation(const std::string& /*path*/) {}
    void PlayPresentation(const std::string& /*name*/, int /*flag*/) {}
    void UpdatePresentationOverview() {}
    void PlayNextPresentationItem() {}
    void PlayPreviousPresentationItem() {}
    void Seek(double /*seconds*/) {}
    // The picture of the presentation at that time (8-bit RGB); empty without one.
    Raster GetSeekThumbnail(float /*seconds*/) const { return Raster(); }
    // The narration converted for the presentation being converted (none is).
    void UpdateCurrentNarration(const PresentationFile::Narration& /*narration*/) {}
};
