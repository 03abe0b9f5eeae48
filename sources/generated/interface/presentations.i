// sources/presentations: the presentation manager and the podium's previews. Hosts reach
// the manager through Core (Core::GetPresentationManager): they play a library presentation
// by name or a file by path, step, jump and seek, read the timeline and the seek thumbnails,
// record a movie, check the projects, write quiz results, generate subtitles, convert old
// presentations with progress and hand it the four callbacks. The current preview
// (Core::GetPreview) steps through the slides and refreshes. The application's services and
// the textures stay inside.

%{
#include "presentations/PresentationManager.h"
#include "presentations/previews/CapturePreview.h"
#include "presentations/previews/Preview.h"
#include "presentations/previews/PresentationPreview.h"
%}

%ignore PresentationManager::PresentationManager;
%ignore PresentationManager::PlayPresentation(const char*, int);
%ignore PresentationManager::PlayPresentation(const char*);
%rename(PlayPresentationFile) PresentationManager::PlayPresentation(const std::filesystem::path&);
%ignore PresentationManager::ReadPresentationFrom;
%include "presentations/PresentationManager.h"

%ignore Preview::SetServices;
%ignore Preview::UploadPicture;
%ignore Preview::GetTextures;
%ignore Preview::GetSizes;
%include "presentations/previews/Preview.h"
%include "presentations/previews/CapturePreview.h"
%include "presentations/previews/PresentationPreview.h"

%extend Preview {
    // The panels' sizes of the last refresh as (width, height) pairs.
    std::vector<float> GetPanelSizes() const
    {
        std::vector<float> sizes;
        for (const glm::vec2& size : $self->GetSizes())
        {
            sizes.push_back(size.x);
            sizes.push_back(size.y);
        }
        return sizes;
    }
}
