// sources/qeframework/qetextengine: the text engine (fonts, named styles, measuring and
// wrapping, drawing), the font description reader and the label textures. Hosts measure
// and wrap texts, ask for styles and label textures, and set the resolution.

%{
#include "qeframework/qetextengine/FontStyle.h"
#include "qeframework/qetextengine/FontStyleFile.h"
#include "qeframework/qetextengine/GlyphInfo.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
%}

// A typeface's four font files as an indexed pair of accessors.
%ignore TypefaceDescription::paths;
%extend TypefaceDescription {
    void SetPath(int variant, const std::string& path)
    {
        if (variant >= 0 && variant < 4)
            $self->paths[variant] = path;
    }
    std::string GetPath(int variant) const
    {
        return variant >= 0 && variant < 4 ? $self->paths[variant] : std::string();
    }
}
%include "qeframework/qetextengine/FontStyle.h"
%template(TypefaceDescriptionVector) std::vector<TypefaceDescription>;
%template(FontStyleVector) std::vector<FontStyle>;

%ignore GlyphInfo::color;
%include "qeframework/qetextengine/GlyphInfo.h"

// The engine's FreeType faces and working parts stay inside.
%ignore FontFamily;
%ignore TextEngine::TextEngine;
%ignore TextEngine::GetGlyphCache;
%ignore TextEngine::GetPipeline;
%ignore TextEngine::GetBatch;
%ignore TextEngine::GetFamilies;
%ignore TextEngine::SetShader;
%ignore TextEngine::GetShader;
%ignore TextEngine::MeasureText(const std::string&, const glm::ivec4&, int32_t, float*);
// The extension stands in for the defaulted form of the same three arguments.
%warnfilter(302) TextEngine::MeasureText;
%extend TextEngine {
    // The size and the largest ascender minus descender of a text in a colour and style.
    glm::ivec2 MeasureText(const std::string& text, const glm::ivec4& color, int32_t style)
    {
        return $self->MeasureText(text, color, style, nullptr);
    }
}
%include "qeframework/qetextengine/TextEngine.h"
%include "qeframework/qetextengine/FontStyleFile.h"

// The size goes by reference here.
%ignore LabelTextureFactory::GetLabelTexture;
%extend LabelTextureFactory {
    Qe::TexturePtr GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                   const glm::vec4& backgroundColor, int32_t fontStyle,
                                   const glm::ivec2& size, bool localCodePage)
    {
        return $self->GetLabelTexture(text, textColor, backgroundColor, fontStyle, &size,
                                      localCodePage);
    }
}
%include "qeframework/qetextengine/LabelTextureFactory.h"
