#include "qeframework/qetextengine/FontStyleFile.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <pugixml.hpp>
#include <vector>

void LoadFontStyleFile(TextEngine& engine, const std::string& path)
{
    Print(LogLevel::Info, "Reading Font File: %s\n", path.c_str());
    Qe::FileHandle file = Qe::FileSystem::OpenFile(path);
    if (!file.Valid())
    {
        VE_LOG_ERROR("Missing file: %s", path.c_str());
        return;
    }
    std::string content(size_t(file.GetSize()), '\0');
    if (!content.empty())
        file.Read(content.data(), content.size());
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
    // What parsed up to the fault is used all the same; the fault is worth a line.
    if (!parsed)
        VE_LOG_WARNING("%s: %s at byte %td", path.c_str(), parsed.description(), parsed.offset);
    const pugi::xml_node typefaces = document.child("typefaces");
    if (!typefaces)
    {
        VE_LOG_ERROR("No root node in document!");
        return;
    }
    static const char* const kVariants[4] = {"styleNone", "styleBold", "styleItalic",
                                             "styleBoldItalic"};
    std::vector<TypefaceDescription> descriptions;
    for (const pugi::xml_node typeface : typefaces.children("typeface"))
    {
        TypefaceDescription description;
        for (size_t v = 0; v < 4; ++v)
            if (const pugi::xml_node variant = typeface.child(kVariants[v]))
                description.paths[v] = "fonts/" + std::string(variant.attribute("value").value());
        descriptions.push_back(description);
    }
    engine.Init(descriptions);
    for (const pugi::xml_node style : document.child("styles").children("style"))
        engine.AddFontStyle(style.attribute("name").value(),
                            style.child("height").attribute("value").as_int(0),
                            style.child("stroke").attribute("value").as_int(0),
                            style.child("shadow").attribute("value").as_int(0));
}
