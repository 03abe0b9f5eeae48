// authordata <output folder> <source folder>
//
// Makes the resources of the archive that are generated rather than kept as files: the
// built-in models (written with the .bdae writer; the meeting room and its furniture too), the sky
// cube maps, the palettes and the ray-jitter noise and the icons (written with the PVR writer), the
// fragment-shader variants of the volume renders (from the scheme file and the templates of
// tools/authordata/templates) and the picture of the splash screen. The output folder is packed
// into data.qe beside data/.
#include "BdaeWriter.h"
#include "ColorMaps.h"
#include "DvrVariants.h"
#include "Icons.h"
#include "ModelParts.h"
#include "PvrWriter.h"
#include "RoomModels.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <glm/glm.hpp>
#include <png.h>
#include <vector>

namespace
{
using ModelParts::AddBox;
using ModelParts::Part;

// The flip menu's marker: a sphere of diameter 1 in a node named "Sphere", coloured per
// instance (a material without textures).
BdaeWriter::Model SphereModel()
{
    BdaeWriter::Model model;
    ModelParts::AddColour(model, "SphereMaterial", "SphereSurface", glm::vec4(1.0f));
    model.geometries.push_back({"SphereGeometry", {BdaeWriter::UvSphere(0.5f, 32, 16, "surface")}});
    BdaeWriter::Node node;
    node.name = "Sphere";
    node.geometry = "SphereGeometry";
    node.bind.emplace_back("surface", "SphereMaterial");
    model.collada = BdaeWriter::Collada({node});
    return model;
}

// The wristwatch: a dark case ("WatchBody"), its face ("WatchBody2") and four digit
// plates ("segDisplay_0" to "segDisplay_3", the tens and units of hour and minute) on the
// face, which looks along +z; each plate shows a digit texture unlit, starting at 8 (the
// texture's first row at the plate's top).
BdaeWriter::Model WristwatchModel()
{
    BdaeWriter::Model model;
    ModelParts::AddColour(model, "WatchMaterial", "WatchSurface", glm::vec4(1.0f));
    ModelParts::AddUnlitTexture(model, "DigitMaterial0", "WatchDigit", "7_segment_8.pvr");
    for (int i = 1; i < 4; ++i)
        model.materialKeys.emplace_back("DigitMaterial" + std::to_string(i), "WatchDigit");
    AddBox(model, "Case", {0.02f, 0.013f, 0.005f});
    AddBox(model, "Face", {0.018f, 0.011f, 0.0005f});
    const float w = 0.0038f, h = 0.0055f;
    const std::vector<glm::vec3> corners = {
        {-w, -h, 0.0f}, {w, -h, 0.0f}, {-w, h, 0.0f}, {w, h, 0.0f}};
    const std::vector<glm::vec3> normals(4, glm::vec3(0.0f, 0.0f, 1.0f));
    const std::vector<glm::vec2> uvs = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    model.geometries.push_back(
        {"Plate", {BdaeWriter::MakePart(corners, normals, uvs, {0, 1, 2, 1, 3, 2}, "surface")}});
    BdaeWriter::Node root;
    root.name = "Wristwatch";
    BdaeWriter::Node watchCase;
    watchCase.name = "WatchBody";
    watchCase.geometry = "Case";
    watchCase.bind.emplace_back("surface", "WatchMaterial");
    root.children = {watchCase, Part("WatchBody2", "Face", {0.0f, 0.0f, 0.0052f}, "WatchMaterial")};
    const float columns[4] = {-0.0125f, -0.0045f, 0.0045f, 0.0125f};
    for (int i = 0; i < 4; ++i)
        root.children.push_back(Part("segDisplay_" + std::to_string(i), "Plate",
                                     {columns[i], 0.0f, 0.0059f},
                                     "DigitMaterial" + std::to_string(i)));
    model.collada = BdaeWriter::Collada({root});
    return model;
}

// The tablet: a dark slab of 0.46 x 0.03 x 0.32 m with one corner at the origin, as its
// grab box lies, and on its -y face the screen ("Screen", unlit, showing the tablet's
// target, whose first row is the document's top, at the top) inside a margin of 0.0225 m left and
// right and 0.01 m at the top and bottom.
BdaeWriter::Model TabletModel()
{
    BdaeWriter::Model model;
    ModelParts::AddColour(model, "TabletMaterial", "TabletSurface",
                          glm::vec4(0.15f, 0.15f, 0.17f, 1.0f));
    ModelParts::AddUnlitTexture(model, "ScreenMaterial", "TabletScreen", "LaserPointer.pvr");
    AddBox(model, "Slab", {0.23f, 0.015f, 0.16f});
    const float x0 = 0.0225f, x1 = 0.46f - 0.0225f, z0 = 0.01f, z1 = 0.32f - 0.01f;
    const float y = -0.0005f;
    const std::vector<glm::vec3> corners = {{x0, y, z0}, {x1, y, z0}, {x0, y, z1}, {x1, y, z1}};
    const std::vector<glm::vec3> normals(4, glm::vec3(0.0f, -1.0f, 0.0f));
    const std::vector<glm::vec2> uvs = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    model.geometries.push_back(
        {"ScreenQuad",
         {BdaeWriter::MakePart(corners, normals, uvs, {0, 2, 1, 1, 2, 3}, "surface")}});
    BdaeWriter::Node root;
    root.name = "Tablet";
    const BdaeWriter::Node slab =
        Part("TabletBody", "Slab", {0.23f, 0.015f, 0.16f}, "TabletMaterial");
    BdaeWriter::Node face;
    face.name = "Screen";
    face.geometry = "ScreenQuad";
    face.bind.emplace_back("surface", "ScreenMaterial");
    root.children = {slab, face};
    model.collada = BdaeWriter::Collada({root});
    return model;
}

// The flip menu's buttons, a few centimetres across and coloured by the menu: an open and
// a closed hand ("Open", "Closed") for grab-to-move, the podium, the cut surfaces, and the
// microphone with its struck-through sign ("MicSign") shown while muted.
BdaeWriter::Model FlipMenuModel(const std::string& which)
{
    BdaeWriter::Model model;
    ModelParts::AddColour(model, "FlipMenuMaterial", "FlipMenuSurface", glm::vec4(1.0f));
    const std::string m = "FlipMenuMaterial";
    BdaeWriter::Node root;
    root.name = which;
    if (which == "Hand")
    {
        AddBox(model, "Palm", {0.012f, 0.004f, 0.014f});
        AddBox(model, "Finger", {0.002f, 0.003f, 0.01f});
        AddBox(model, "Fist", {0.012f, 0.009f, 0.006f});
        BdaeWriter::Node open;
        open.name = "Open";
        open.children.push_back(Part("OpenPalm", "Palm", glm::vec3(0.0f), m));
        for (int i = 0; i < 4; ++i)
            open.children.push_back(Part("OpenFinger" + std::to_string(i), "Finger",
                                         {-0.009f + 0.006f * float(i), 0.0f, -0.022f}, m));
        BdaeWriter::Node closed;
        closed.name = "Closed";
        closed.children.push_back(Part("ClosedPalm", "Palm", glm::vec3(0.0f), m));
        closed.children.push_back(Part("ClosedFist", "Fist", {0.0f, 0.004f, -0.016f}, m));
        root.children = {open, closed};
    }
    else if (which == "Podium")
    {
        AddBox(model, "Column", {0.008f, 0.008f, 0.014f});
        AddBox(model, "Desk", {0.014f, 0.01f, 0.002f});
        root.children = {Part("Column", "Column", glm::vec3(0.0f), m),
                         Part("Desk", "Desk", {0.0f, 0.0f, 0.016f}, m)};
    }
    else if (which == "Cut")
    {
        AddBox(model, "Plane", {0.016f, 0.016f, 0.001f});
        model.geometries.push_back({"Blob", {BdaeWriter::UvSphere(0.01f, 16, 8, "surface")}});
        root.children = {Part("Plane", "Plane", glm::vec3(0.0f), m),
                         Part("Blob", "Blob", {0.0f, 0.0f, -0.006f}, m)};
    }
    else
    {
        model.geometries.push_back({"Head", {BdaeWriter::UvSphere(0.008f, 16, 8, "surface")}});
        AddBox(model, "Stem", {0.002f, 0.002f, 0.008f});
        AddBox(model, "Strike", {0.016f, 0.0015f, 0.0015f});
        root.children = {Part("MicHead", "Head", {0.0f, 0.0f, 0.006f}, m),
                         Part("MicStem", "Stem", {0.0f, 0.0f, -0.008f}, m),
                         Part("MicSign", "Strike", {0.0f, 0.0f, 0.0f}, m)};
    }
    model.collada = BdaeWriter::Collada({root});
    return model;
}

// The hand controllers the tools are held in, one shape per headset type and hand, for the
// tool scene: a body (and its highlight shell "body_highlight"), the moving "trigger",
// "grip" and "thumbstick", the touch-pad marker "track_pip_group1" and the cut plane's
// built-in plane ("Plane001", "cutplane_group1" on the Reverb), which the scene hides; the
// tools' small screen "display" (a quad facing up, its picture's top row at the far end), the touch
// pad "trackpad" and the pad's direction mark "arrow". The controller points along -z; x is the
// hand's outer side.
enum class ControllerShape
{
    Vive,
    Oculus,
    Windows,
    Reverb,
};

BdaeWriter::Node ControllerPart(const char* name, const char* geometry, const glm::vec3& at,
                                const glm::vec3& scale = glm::vec3(1.0f))
{
    BdaeWriter::Node node = Part(name, geometry, at, "ControllerMaterial");
    if (scale != glm::vec3(1.0f))
        node.scale = scale;
    return node;
}

// A quad in the x-z plane facing +y, textured over its whole face: u along x, v from the
// far (-z) end (v = 0, the top row of a picture rendered by the text engine) towards the hand.
BdaeWriter::MeshPart ScreenQuad(float halfWidth, float halfDepth, const std::string& symbol)
{
    const std::vector<glm::vec3> positions = {{-halfWidth, 0.0f, -halfDepth},
                                              {halfWidth, 0.0f, -halfDepth},
                                              {halfWidth, 0.0f, halfDepth},
                                              {-halfWidth, 0.0f, halfDepth}};
    const std::vector<glm::vec3> normals(4, glm::vec3(0.0f, 1.0f, 0.0f));
    const std::vector<glm::vec2> uvs = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    return BdaeWriter::MakePart(positions, normals, uvs, {0, 2, 1, 0, 3, 2}, symbol);
}

BdaeWriter::Model ControllerModel(ControllerShape shape, bool right)
{
    BdaeWriter::Model model;
    ModelParts::AddColour(model, "ControllerMaterial", "ControllerSurface", glm::vec4(1.0f));
    const float side = right ? 1.0f : -1.0f;
    glm::vec3 body(0.018f, 0.02f, 0.065f);
    if (shape == ControllerShape::Vive)
        body = glm::vec3(0.017f, 0.017f, 0.085f);
    else if (shape == ControllerShape::Reverb)
        body = glm::vec3(0.02f, 0.024f, 0.055f);
    AddBox(model, "Body", body);
    model.geometries.push_back(
        {"Highlight", {BdaeWriter::Box(body + glm::vec3(0.003f), "surface")}});
    AddBox(model, "Trigger", {0.008f, 0.012f, 0.006f});
    AddBox(model, "Grip", {0.004f, 0.015f, 0.025f});
    model.geometries.push_back({"Stick", {BdaeWriter::UvSphere(0.008f, 16, 8, "surface")}});
    model.geometries.push_back({"Pip", {BdaeWriter::UvSphere(0.004f, 12, 6, "surface")}});
    model.geometries.push_back({"Ring", {BdaeWriter::UvSphere(0.045f, 32, 16, "surface")}});
    AddBox(model, "Plane", {0.08f, 0.001f, 0.08f});
    // Two to one, as the screen's picture.
    model.geometries.push_back({"Screen", {ScreenQuad(0.024f, 0.012f, "surface")}});
    model.geometries.push_back({"Pad", {BdaeWriter::UvSphere(0.016f, 24, 4, "surface")}});
    AddBox(model, "Arrow", {0.002f, 0.001f, 0.006f});

    BdaeWriter::Node root;
    root.name = "controller";
    const glm::vec3 centre(0.0f, 0.0f, body.z - 0.02f);
    root.children.push_back(ControllerPart("body", "Body", centre));
    root.children.push_back(ControllerPart("body_highlight", "Highlight", centre));
    root.children.push_back(ControllerPart("trigger", "Trigger", {0.0f, -body.y - 0.01f, -0.005f}));
    root.children.push_back(
        ControllerPart("grip", "Grip", {side * (body.x + 0.004f), -0.005f, 0.05f}));
    root.children.push_back(ControllerPart("thumbstick", "Stick", {0.0f, body.y + 0.004f, 0.01f}));
    root.children.push_back(
        ControllerPart("track_pip_group1", "Pip", {0.0f, body.y + 0.014f, 0.01f}));
    root.children.push_back(
        ControllerPart("trackpad", "Pad", {0.0f, body.y + 0.002f, 0.01f}, {1.0f, 0.15f, 1.0f}));
    root.children.push_back(ControllerPart("arrow", "Arrow", {0.0f, body.y + 0.005f, -0.002f}));
    root.children.push_back(
        ControllerPart("display", "Screen", {0.0f, body.y + 0.006f, body.z - 0.005f}));
    switch (shape)
    {
    case ControllerShape::Vive:
        // The tracking ring ahead of the handle.
        root.children.push_back(
            ControllerPart("ring", "Ring", {0.0f, 0.0f, -0.05f}, {1.0f, 0.35f, 1.0f}));
        break;
    case ControllerShape::Oculus:
        // The ring arches over the hand's inner side.
        root.children.push_back(
            ControllerPart("ring", "Ring", {-side * 0.02f, 0.03f, -0.01f}, {0.9f, 0.9f, 0.3f}));
        break;
    case ControllerShape::Windows:
        root.children.push_back(
            ControllerPart("ring", "Ring", {side * 0.03f, 0.025f, -0.02f}, {0.3f, 0.9f, 0.9f}));
        break;
    case ControllerShape::Reverb:
        root.children.push_back(
            ControllerPart("ring", "Ring", {0.0f, 0.035f, -0.015f}, {0.85f, 0.3f, 0.85f}));
        break;
    }
    root.children.push_back(
        ControllerPart(shape == ControllerShape::Reverb ? "cutplane_group1" : "Plane001", "Plane",
                       {0.0f, 0.0f, -0.12f}));
    model.collada = BdaeWriter::Collada({root});
    return model;
}

// The pointing indicator added to the controller: a small sphere ahead of the tip.
BdaeWriter::Model IndicatorModel()
{
    BdaeWriter::Model model;
    ModelParts::AddColour(model, "IndicatorMaterial", "IndicatorSurface", glm::vec4(1.0f));
    model.geometries.push_back({"Indicator", {BdaeWriter::UvSphere(0.006f, 16, 8, "surface")}});
    model.collada = BdaeWriter::Collada(
        {Part("indicator_tip", "Indicator", {0.0f, 0.0f, -0.07f}, "IndicatorMaterial")});
    return model;
}

bool WriteControllerModels(const std::filesystem::path& out)
{
    const std::pair<const char*, BdaeWriter::Model> models[] = {
        {"vive.bdae", ControllerModel(ControllerShape::Vive, true)},
        {"oculusLeft.bdae", ControllerModel(ControllerShape::Oculus, false)},
        {"oculusRight.bdae", ControllerModel(ControllerShape::Oculus, true)},
        {"windowsLeft.bdae", ControllerModel(ControllerShape::Windows, false)},
        {"windowsRight.bdae", ControllerModel(ControllerShape::Windows, true)},
        {"reverbLeft.bdae", ControllerModel(ControllerShape::Reverb, false)},
        {"reverbRight.bdae", ControllerModel(ControllerShape::Reverb, true)},
        {"indicator.bdae", IndicatorModel()},
    };
    for (const auto& [name, model] : models)
        if (Ve::Status written = BdaeWriter::WriteFile(out / "models/controllers" / name, model);
            !written)
        {
            std::fprintf(stderr, "authordata: %s\n", written.Reason().c_str());
            return false;
        }
    return true;
}

// Direction of a cube-map texel in GL's face convention (+X, -X, +Y, -Y, +Z, -Z).
glm::vec3 FaceDirection(int face, float s, float t)
{
    switch (face)
    {
    case 0:
        return {1.0f, -t, -s};
    case 1:
        return {-1.0f, -t, s};
    case 2:
        return {s, 1.0f, t};
    case 3:
        return {s, -1.0f, -t};
    case 4:
        return {s, -t, 1.0f};
    default:
        return {-s, -t, -1.0f};
    }
}

// A calm sky over a grey floor; the room is z-up.
glm::vec3 SkyColour(const glm::vec3& direction)
{
    const float elevation = glm::normalize(direction).z;
    const glm::vec3 horizon(0.78f, 0.85f, 0.93f);
    const glm::vec3 zenith(0.26f, 0.45f, 0.78f);
    const glm::vec3 ground(0.34f, 0.33f, 0.31f);
    if (elevation >= 0.0f)
        return glm::mix(horizon, zenith, std::sqrt(elevation));
    return glm::mix(horizon, ground, std::min(1.0f, -elevation * 6.0f));
}

std::vector<PvrWriter::Image> SkyFaces(uint32_t size)
{
    std::vector<PvrWriter::Image> faces(6);
    for (int face = 0; face < 6; ++face)
    {
        PvrWriter::Image& image = faces[size_t(face)];
        image.width = image.height = size;
        image.rgba.resize(size_t(size) * size * 4);
        for (uint32_t y = 0; y < size; ++y)
        {
            for (uint32_t x = 0; x < size; ++x)
            {
                const float s = 2.0f * (float(x) + 0.5f) / float(size) - 1.0f;
                const float t = 2.0f * (float(y) + 0.5f) / float(size) - 1.0f;
                const glm::vec3 colour = SkyColour(FaceDirection(face, s, t));
                uint8_t* texel = &image.rgba[(size_t(y) * size + x) * 4];
                for (int c = 0; c < 3; ++c)
                    texel[c] = uint8_t(std::lround(std::pow(colour[c], 1.0f / 2.2f) * 255.0f));
                texel[3] = 255;
            }
        }
    }
    return faces;
}
bool WriteTexture(const std::filesystem::path& path, const PvrWriter::Image& image)
{
    Ve::Result<std::vector<uint8_t>> bytes = PvrWriter::Encode({image}, PvrWriter::Options());
    if (!bytes)
    {
        std::fprintf(stderr, "authordata: %s\n", bytes.Reason().c_str());
        return false;
    }
    if (Ve::Status written = PvrWriter::WriteFile(path, *bytes); !written)
    {
        std::fprintf(stderr, "authordata: %s\n", written.Reason().c_str());
        return false;
    }
    return true;
}

// The palettes as plain RGBA8 (their ids are the SHA-256 of exactly these texels).
bool WritePalettes(const std::filesystem::path& out)
{
    const std::vector<ColorMaps::Map> maps = ColorMaps::BuiltIn();
    for (size_t i = 0; i < maps.size(); ++i)
    {
        const std::string name = "Textures/ColorMap_" + std::to_string(i + 1) + ".pvr";
        if (!WriteTexture(out / name, maps[i].image))
            return false;
    }
    return WriteTexture(out / "Textures/noise.pvr", ColorMaps::Noise());
}

// The empty icon of radial sections that show none.
PvrWriter::Image BlankTexture()
{
    PvrWriter::Image image;
    image.width = image.height = 4;
    image.rgba.assign(4 * 4 * 4, 0);
    return image;
}

// The face on the front of a geometric avatar head: a soft pale card, lighter towards the
// brow, its rim fading out. The head spans it with the texture's columns running up the
// face and its rows across it (the plane's first edge goes up, its second to the right).
PvrWriter::Image FaceTexture(uint32_t size)
{
    return Icons::Draw(
        [](const glm::vec2& p, float n)
        {
            const float up = p.x;
            const float across = 1.0f - p.y;
            const float rim = std::min({up, 1.0f - up, across, 1.0f - across}) * n;
            const float light = 0.78f + 0.17f * up;
            return glm::vec4(glm::vec3(235.0f, 222.0f, 210.0f) * light / 255.0f,
                             std::clamp(rim / 3.0f, 0.0f, 1.0f) * 200.0f / 255.0f);
        },
        size);
}

// The picture shown while the engine starts: a dark blue card with rounded, soft
// edges (8-bit RGBA, as the splash screen takes it).
bool WriteSplashPicture(const std::filesystem::path& path)
{
    const int width = 480, height = 240, radius = 24;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Distance outside the rounded rectangle, for a one-pixel soft edge.
            const float dx = std::max({float(radius - x), 0.0f, float(x - (width - 1 - radius))});
            const float dy = std::max({float(radius - y), 0.0f, float(y - (height - 1 - radius))});
            const float outside = std::sqrt(dx * dx + dy * dy) - float(radius);
            const float alpha = std::clamp(0.5f - outside, 0.0f, 1.0f);
            const float t = float(y) / float(height - 1);
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(20 + 30 * t);
            p[1] = uint8_t(40 + 60 * t);
            p[2] = uint8_t(90 + 110 * t);
            p[3] = uint8_t(std::lround(alpha * 255.0f));
        }
    }
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, &pixels[size_t(y) * width * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
// A closed cylinder of radius r from z = -h/2 to h/2 about the z axis.
BdaeWriter::MeshPart CylinderPart(float r, float h, int slices, const std::string& symbol)
{
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> indices;
    const auto vertex = [&](const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv)
    {
        positions.push_back(p);
        normals.push_back(n);
        uvs.push_back(uv);
        return uint32_t(positions.size() - 1);
    };
    for (int i = 0; i < slices; ++i)
    {
        const float a0 = 6.2831853f * float(i) / float(slices);
        const float a1 = 6.2831853f * float(i + 1) / float(slices);
        const glm::vec3 n0(std::cos(a0), std::sin(a0), 0.0f), n1(std::cos(a1), std::sin(a1), 0.0f);
        const float u0 = float(i) / float(slices), u1 = float(i + 1) / float(slices);
        const uint32_t b0 = vertex(r * n0 - glm::vec3(0, 0, h / 2), n0, {u0, 1.0f});
        const uint32_t b1 = vertex(r * n1 - glm::vec3(0, 0, h / 2), n1, {u1, 1.0f});
        const uint32_t t0 = vertex(r * n0 + glm::vec3(0, 0, h / 2), n0, {u0, 0.0f});
        const uint32_t t1 = vertex(r * n1 + glm::vec3(0, 0, h / 2), n1, {u1, 0.0f});
        indices.insert(indices.end(), {b0, b1, t1, b0, t1, t0});
        for (const float z : {-1.0f, 1.0f})
        {
            const glm::vec3 n(0.0f, 0.0f, z);
            const uint32_t c = vertex(glm::vec3(0, 0, z * h / 2), n, {0.5f, 0.5f});
            const uint32_t e0 = vertex(r * n0 + glm::vec3(0, 0, z * h / 2), n, {u0, 0.0f});
            const uint32_t e1 = vertex(r * n1 + glm::vec3(0, 0, z * h / 2), n, {u1, 0.0f});
            if (z > 0.0f)
                indices.insert(indices.end(), {c, e0, e1});
            else
                indices.insert(indices.end(), {c, e1, e0});
        }
    }
    return BdaeWriter::MakePart(positions, normals, uvs, indices, symbol);
}

BdaeWriter::Model PlainModel(const std::string& key, const glm::vec4& colour)
{
    BdaeWriter::Model model;
    ModelParts::AddColour(model, key + "Material", key, colour);
    return model;
}

// The podium's base: half a ring of square section (3 cm) round a centre 0.6 m behind
// its origin (towards the presenter, -y), so that the ring passes through the origin at
// its middle; the podium's frame has x to the right, y away from the presenter, z up.
BdaeWriter::Model PodiumBaseModel()
{
    BdaeWriter::Model model = PlainModel("PodiumBase", glm::vec4(0.3f, 0.32f, 0.36f, 1.0f));
    constexpr int kSegments = 18;
    constexpr float kRadius = 0.6f;
    const float half = kRadius * std::sin(3.1415927f / (2.0f * kSegments)) + 0.001f;
    AddBox(model, "Segment", {half, 0.015f, 0.015f});
    BdaeWriter::Node root;
    root.name = "HalfSquareTorus";
    for (int i = 0; i < kSegments; ++i)
    {
        const float degrees = 180.0f * (float(i) + 0.5f) / float(kSegments);
        const float a = glm::radians(degrees);
        BdaeWriter::Node segment = Part(
            "Segment" + std::to_string(i), "Segment",
            {kRadius * std::cos(a), kRadius * std::sin(a) - kRadius, 0.0f}, "PodiumBaseMaterial");
        segment.rotate = glm::vec4(0.0f, 0.0f, 1.0f, degrees - 90.0f);
        root.children.push_back(segment);
    }
    model.collada = BdaeWriter::Collada({root});
    return model;
}

// A podium push button: the pressed ball ("Sphere", 3 cm across, coloured per button) on a
// stem ("Cylinder") standing on a foot ("Cylinder.001"), both white.
BdaeWriter::Model PodiumButtonModel()
{
    BdaeWriter::Model model = PlainModel("PodiumButton", glm::vec4(1.0f));
    model.geometries.push_back({"Ball", {BdaeWriter::UvSphere(0.015f, 24, 12, "surface")}});
    model.geometries.push_back({"Stem", {CylinderPart(0.004f, 0.03f, 12, "surface")}});
    model.geometries.push_back({"Foot", {CylinderPart(0.02f, 0.006f, 24, "surface")}});
    BdaeWriter::Node root;
    root.name = "Button";
    const std::string m = "PodiumButtonMaterial";
    root.children = {Part("Sphere", "Ball", glm::vec3(0.0f), m),
                     Part("Cylinder", "Stem", {0.0f, 0.0f, -0.03f}, m),
                     Part("Cylinder.001", "Foot", {0.0f, 0.0f, -0.045f}, m)};
    model.collada = BdaeWriter::Collada({root});
    return model;
}

// The studio camera: a dark body with its lens looking along +z (the drone's forward axis).
BdaeWriter::Model DroneCameraModel()
{
    BdaeWriter::Model model = PlainModel("DroneCamera", glm::vec4(0.12f, 0.12f, 0.14f, 1.0f));
    AddBox(model, "Body", {0.05f, 0.035f, 0.04f});
    model.geometries.push_back({"Lens", {CylinderPart(0.02f, 0.03f, 24, "surface")}});
    BdaeWriter::Node root;
    root.name = "CameraModel";
    const std::string m = "DroneCameraMaterial";
    root.children = {Part("Body", "Body", glm::vec3(0.0f), m),
                     Part("Lens", "Lens", {0.0f, 0.0f, 0.055f}, m)};
    model.collada = BdaeWriter::Collada({root});
    return model;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: authordata <output folder> <source folder>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    if (Ve::Status written =
            BdaeWriter::WriteFile(out / "models/FlipMenu/Sphere.bdae", SphereModel());
        !written)
    {
        std::fprintf(stderr, "authordata: %s\n", written.Reason().c_str());
        return 1;
    }
    if (!WriteControllerModels(out))
        return 1;
    const std::pair<const char*, BdaeWriter::Model> models[] = {
        {"models/Wristwatch/Wristwatch.bdae", WristwatchModel()},
        {"models/Tablet/Tablet.bdae", TabletModel()},
        {"models/FlipMenu/Hand.bdae", FlipMenuModel("Hand")},
        {"models/FlipMenu/Podium.bdae", FlipMenuModel("Podium")},
        {"models/FlipMenu/Cut.bdae", FlipMenuModel("Cut")},
        {"models/Microphone/Microphone.bdae", FlipMenuModel("Microphone")},
        {"models/Podium/HalfSquareTorus.bdae", PodiumBaseModel()},
        {"models/Podium/Button.bdae", PodiumButtonModel()},
        {"models/DroneCamera/CameraModel.bdae", DroneCameraModel()},
        {"models/room/room_0_windows.bdae", RoomModels::Room()},
        {"models/ConferenceTable/ConferenceTable.bdae", RoomModels::ConferenceTable()},
        {"models/RoundTable/RoundTable.bdae", RoomModels::RoundTable()},
        {"models/OfficeChair/OfficeChair.bdae", RoomModels::OfficeChair()}};
    for (const auto& [file, model] : models)
        if (Ve::Status written = BdaeWriter::WriteFile(out / file, model); !written)
        {
            std::fprintf(stderr, "authordata: %s\n", written.Reason().c_str());
            return 1;
        }
    PvrWriter::Options sky;
    sky.format = PvrWriter::Format::BC1;
    sky.sRGB = true;
    Ve::Result<std::vector<uint8_t>> cube = PvrWriter::Encode(SkyFaces(128), sky);
    if (!cube)
    {
        std::fprintf(stderr, "authordata: %s\n", cube.Reason().c_str());
        return 1;
    }
    if (Ve::Status written = PvrWriter::WriteFile(out / "Textures/skybox_0.pvr", *cube); !written)
    {
        std::fprintf(stderr, "authordata: %s\n", written.Reason().c_str());
        return 1;
    }
    if (!WritePalettes(out) || !WriteTexture(out / "Textures/veGuyFace.pvr", FaceTexture(64)) ||
        !WriteTexture(out / "Textures/blank.pvr", BlankTexture()))
        return 1;
    for (const Icons::Icon& icon : Icons::All())
        if (!WriteTexture(out / "Textures" / icon.file, icon.image))
            return 1;
    const std::filesystem::path source = argv[2];
    Ve::Result<int> variants = DvrVariants::Write(source / "data/shaders/RenderSchemes.xml",
                                                  source / "tools/authordata/templates", out);
    if (!variants)
    {
        std::fprintf(stderr, "authordata: %s\n", variants.Reason().c_str());
        return 1;
    }
    if (!WriteSplashPicture(out / "SplashScreen.png"))
    {
        std::fprintf(stderr, "authordata: cannot write SplashScreen.png\n");
        return 1;
    }
    return 0;
}
