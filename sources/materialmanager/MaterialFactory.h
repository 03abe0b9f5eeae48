#pragma once
#include "common/VeApi.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/IMaterialFactory.h"

#include <map>
#include <string>

// The application's material factory: keeps the templates of "Materials.xml" by name and
// gives every part of a loaded model a material made from one of five of them, chosen
// by the description's channels:
//   "GlassDisplay"        channel 8 a given value above 0.8
//   "UnlitTexture"        channels 2 and 1 textures (channel 1's texture)
//   "LitTextureLightmap"  channels 2 and 0 textures (channel 2's, then channel 0's)
//   "LitTexture"          channel 2 a texture (its texture)
//   "LitColor"            otherwise
// Texture names have their last three characters replaced by "pvr". A "LitColor" material
// takes channel 2's colour (a display colour, stored linear) as its "u_materialColor",
// which the proxies' colours multiply. GL thread.
class VE_API MaterialFactory : public Qe::IMaterialFactory
{
public:
    // Reads "Materials.xml" from the resources; a missing file is logged and leaves the
    // factory empty.
    void LoadMaterialList();
    // Parses a material list's text (what LoadMaterialList reads).
    void LoadMaterialListText(const std::string& text, const std::string& name);

    // Null, logged, when the list lacks the chosen template.
    MaterialPtr CreateMaterial(const ModelMaterialDescription& description,
                               const std::string& symbol) override;

    // The template a description gets (one of the five names above).
    static std::string ChooseTemplate(const ModelMaterialDescription& description);
    // "wall.png" -> "wall.pvr"; shorter than three characters: "pvr" appended.
    static std::string TextureFileName(const std::string& name);

    MaterialTemplatePtr GetTemplate(const std::string& name) const;
    const std::map<std::string, MaterialTemplatePtr>& GetTemplates() const { return m_templates; }

private:
    std::map<std::string, MaterialTemplatePtr> m_templates;
};
