// GUI documents as the GUI loader builds them: the element tree with its classes,
// layout rules, proxies (shader, colour, textures), widgets and actors, and the colour
// variables of "_ColorVariables.xml" they name. The first input part is the document,
// the second, when there is one, the colour variables (else the shipped ones). Built in
// a real OpenGL context without a window, as the widgets make their GL objects.
#include "guiactors/GuiActors.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "support/FuzzSupport.h"
#include "support/HeadlessGL.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::UseHeadlessGL();
    // The documents are written here, under the folder the loader is pointed at.
    Qe::FileSystem::AddResourcesSearchPath(Fuzz::ProcessFolder());
    RegisterGuiActors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string shippedColors = Fuzz::SourceFile("data/Menus/_ColorVariables.xml");
    const std::vector<std::string_view> parts = Fuzz::Split(data, size, 2);
    const Fuzz::TempFolder folder("FuzzMenus");
    folder.Write("document.xml", parts[0]);
    folder.Write("_ColorVariables.xml", parts.size() > 1 ? parts[1] : shippedColors);
    GUILoader::Instance().SetGuiFolder("FuzzMenus/");
    std::unique_ptr<GuiElement>(GUILoader::Instance().LoadDOC("document.xml"));
    return 0;
}
