#pragma once
#include <string>

class Core;

// Stand-in: the supplemental files (images, documents) of the open project.
class SupplementalFileManager
{
public:
    explicit SupplementalFileManager(Core* /*core*/) {}
    // Shows a supplemental image; an empty path clears it.
    void SetDisplayImage(const std::string& /*path*/) {}
    void Update() {}
    // The supplemental image on the room TV; empty while none is shown.
    const std::string& GetDisplayImageName() const { return m_displayImageName; }

private:
    std::string m_displayImageName;
};
