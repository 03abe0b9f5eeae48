#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ImageRender;
class InteractiveObject;
class NarrationPlayer;
class PresentationManager;

// What the previews call of the application: the active slides and the slide index, the
// image render that holds the panels, the card reader, the narration player and the
// presentation manager, and the object scene where the hands grab the panels. Core implements it;
// every member answers neutrally when its component does not exist.
class PreviewServices
{
public:
    // The active supplemental files, relative to the ProgramData root.
    virtual std::vector<std::filesystem::path> GetActiveSlides() const = 0;
    virtual int GetSlideIndex() const = 0;
    virtual void SetSlideIndex(int index, bool forward) = 0;
    virtual ImageRender* GetImageRender() const = 0;
    // The preview picture of a card file: PNG bytes in standard base64, empty without one.
    virtual std::string GetCardPicture(const std::filesystem::path& path) const = 0;
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual PresentationManager* GetPresentationManager() const = 0;
    // A panel's grab box into (or out of) the object scene's group "Default", where the
    // hands press it.
    virtual void AddToScene(const std::shared_ptr<InteractiveObject>& object) = 0;
    virtual void RemoveFromScene(const std::shared_ptr<InteractiveObject>& object) = 0;

protected:
    ~PreviewServices() = default;
};
