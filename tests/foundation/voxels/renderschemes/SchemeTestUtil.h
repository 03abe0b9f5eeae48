#pragma once
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "foundation/voxels/renderschemes/SchemeFile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace SchemeTest
{
using Render = RenderSchemes::Render;

// Variants without programs: the option model runs without GL.
inline std::shared_ptr<Qe::Shader> NoProgram(const std::string&, const std::string&,
                                             const std::string&)
{
    return nullptr;
}

// The renders of a scheme document, their variants built without programs.
inline SchemeFile::Document Parse(const std::string& xml)
{
    Ve::Result<SchemeFile::Document> document = SchemeFile::Parse(xml);
    EXPECT_TRUE(document) << document.Reason();
    if (!document)
        return {};
    for (Render& render : document->renders)
        render.BuildVariants(document->globalOptions, NoProgram);
    return *document;
}

inline Render ParseOne(const std::string& xml)
{
    SchemeFile::Document document = Parse(xml);
    EXPECT_EQ(document.renders.size(), 1u);
    return document.renders.empty() ? Render() : document.renders[0];
}

// The catalogue of the process replaced by the renders of a document (no palettes).
inline void InstallCatalogue(const std::string& xml)
{
    RenderSchemes::GetRenders() = Parse(xml).renders;
    RenderSchemes::GetPalettes().clear();
    RenderSchemes::GetOldPalettes().clear();
    RenderSchemes::GetPaletteRaster().clear();
}

inline std::vector<std::string> EnabledOptions(const Render& render)
{
    std::vector<std::string> names;
    for (const auto& [name, option] :
         render.GetVariants()[size_t(render.GetActiveVariant())].options)
        names.push_back(name);
    return names;
}

// Every slider kind once under the names the channel and threshold logic looks for.
inline const char* k_channelSliders = R"(
    <parameter type="float" name="Brightness" uniform="u_intensity" logScale="1" min="-4" max="4" default="1" />
    <parameter type="float" name="Brightness  Ch. 4" uniform="u_intensity_alpha" logScale="1" min="-4" max="4" default="1" />
    <parameter type="float" name="Contrast" uniform="u_contrast" logScale="1" min="-3" max="3" default="1" />
    <parameter type="vec2" name="Threshold" uniform="u_threshold" logScale="1" unit="1" min="-4 -4" max="0 0" default="0 0.9816844" />
    <parameter type="vec2" name="Window" uniform="u_select" logScale="1" unit="1" min="-4 -4" max="0 0" default="0 0.9816844" />
    <parameter type="vec3" name="Brightness" uniform="u_intensity_rgb" logScale="1" min="-4" max="4" default="1" />
    <parameter type="vec4" name="Contrast" uniform="u_channelContrasts" logScale="1" min="-3" max="3" default="1" />
    <parameter type="vec4" name="RGBA Threshold Low" uniform="u_channelThresholdsLow" logScale="1" unit="1" min="-4" max="0" default="0" />
    <parameter type="vec4" name="RGBA Threshold High" uniform="u_channelThresholdsHigh" logScale="1" unit="1" min="-4" max="0" default="0.9816844" />
    <parameter type="vec4" name="RGBA Window Low" uniform="u_channelWindowsLow" logScale="1" unit="1" min="-4" max="0" default="0" />
    <parameter type="vec4" name="RGBA Window High" uniform="u_channelWindowsHigh" logScale="1" unit="1" min="-4" max="0" default="0.9816844" />
)";
} // namespace SchemeTest
