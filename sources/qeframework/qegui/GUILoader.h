#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiActor.h"

#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>

class GuiElement;
namespace pugi
{
class xml_node;
}

// Builds GuiElement trees from GUI documents (XML under the GUI folder of the resources,
// "Menus/" in the application) and holds the theme colours of "_ColorVariables.xml" that
// documents ("$Name" in a proxy's colour) and code share. Documents whose names end in
// Template hold one item that menus load once and copy with CloneTree. Actor classes are
// registered by name before documents load; an element naming one gets a clone.
// Problems in a document (unknown classes, colour variables or actors, numbers that are no
// finite numbers, nesting without end) are reported with the document and the element,
// and the rest of the document still loads. Process-wide; used on the GUI thread.
class VE_API GUILoader
{
public:
    static GUILoader& Instance();

    GUILoader();
    ~GUILoader();
    GUILoader(const GUILoader&) = delete;
    GUILoader& operator=(const GUILoader&) = delete;

    // Stores the folder and (re)loads the colour variables from it.
    void SetGuiFolder(const std::string& folder);
    const std::string& GetGuiFolder() const { return m_guiFolder; }
    // A new tree the caller owns, or null (reported) when the document is missing or has
    // no "body".
    GuiElement* LoadDOC(const std::string& path);
    // The colour (components 0-1), or (0, 0, 0, 0) after reporting an unknown name.
    glm::vec4 GetColorVariable(const std::string& name);
    bool HasColorVariable(const std::string& name) const { return m_colors.count(name) != 0; }
    // Takes the prototype; a name registered again gets the new one.
    void RegisterActor(const std::string& name, GuiActor* prototype);
    const GuiActor* FindActor(const std::string& name) const;

    // Nesting deeper than this is refused (a document that nests without end).
    static constexpr int kMaxDepth = 64;

private:
    VE_INTERNAL GuiElement* BuildElement(const pugi::xml_node& node, const std::string& document,
                                         int depth);

    std::map<std::string, std::unique_ptr<GuiActor>> m_actors;
    std::map<std::string, glm::vec4> m_colors;
    std::map<std::string, std::string> m_colorTexts;
    std::string m_guiFolder;
};
