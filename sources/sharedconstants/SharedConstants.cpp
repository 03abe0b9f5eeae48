#include "sharedconstants/SharedConstants.h"

namespace
{
constexpr float kCos30 = 0.8660254f;
constexpr float kSin30 = 0.5f;

glm::vec4 Rgba(int r, int g, int b, int a)
{
    return glm::vec4(float(r), float(g), float(b), float(a)) / 255.0f;
}
} // namespace

const std::array<std::string, 7> AnnotationColorNames = {"Red",  "Orange", "Yellow", "Green",
                                                         "Cyan", "Blue",   "Violet"};

const std::array<glm::vec4, 7> AnnotationColors = {Rgba(200, 10, 10, 255),  Rgba(215, 120, 60, 255),
                                                   Rgba(200, 200, 10, 255), Rgba(40, 160, 40, 255),
                                                   Rgba(0, 150, 200, 255),  Rgba(30, 30, 150, 255),
                                                   Rgba(140, 80, 215, 255)};

const std::array<int, 24> LabelPaletteRed = {255, 127, 0,   127, 255, 111, 63,  207,
                                             255, 127, 127, 255, 255, 0,   0,   255,
                                             255, 63,  63,  255, 223, 127, 159, 255};
const std::array<int, 24> LabelPaletteGreen = {0,   255, 255, 0,   111, 255, 207, 63,
                                               191, 255, 191, 127, 191, 255, 63,  0,
                                               255, 255, 63,  63,  255, 255, 127, 127};
const std::array<int, 24> LabelPaletteBlue = {0,   0,   255, 255, 63,  63,  255, 255,
                                              127, 127, 255, 255, 0,   63,  255, 191,
                                              63,  159, 255, 159, 127, 223, 255, 159};

const glm::mat4 TiltMatrix4(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f),
                            glm::vec4(0.0f, kCos30, -kSin30, 0.0f),
                            glm::vec4(0.0f, kSin30, kCos30, 0.0f), glm::vec4(0.0f));
const glm::mat3 TiltMatrix3(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, kCos30, -kSin30),
                            glm::vec3(0.0f, kSin30, kCos30));
