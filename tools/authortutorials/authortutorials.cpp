// Writes the help menu's built-in tutorials into the folder given: one presentation per
// tutorial, named after its title, in the current presentation format. The files are the
// same at every build (no creation time), so the packed archive only changes with them.
#include "datalibraries/presentation/PresentationFile.h"
#include "datalibraries/presentation/PresentationWriters.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
struct Tutorial
{
    const char* title;
    const char* description;
};

const Tutorial kTutorials[] = {
    {"Introduction", "What the headset shows: the main menu, the volume and the hand tools."},
    {"Basic Controls", "Pointing, the trigger, the grip and the menu button of each hand."},
    {"Menu Management", "Opening, moving, pinning and closing the menus."},
    {"Visualization Menu", "Render modes, colours, thresholds and cut planes of the volume."},
    {"Tools and Tool Menus", "Choosing a tool for each hand and using its menu."},
    {"Delete Mode", "Removing annotations and undoing a removal."},
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: authortutorials <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (const Tutorial& tutorial : kTutorials)
    {
        PresentationFile file;
        file.header.formatVersion = PresentationFile::k_currentVersion;
        file.header.title = tutorial.title;
        file.header.author = "Veltrin";
        file.header.description = tutorial.description;
        const std::filesystem::path target = folder / (std::string(tutorial.title) + ".vep");
        if (Ve::Status written = PresentationWriters::WritePresentationFileTo(file, target);
            !written)
        {
            std::fprintf(stderr, "%s: %s\n", target.string().c_str(), written.Reason().c_str());
            return 1;
        }
    }
    return 0;
}
