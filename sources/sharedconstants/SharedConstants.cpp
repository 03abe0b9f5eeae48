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

const glm::mat4 TiltMatrix4(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f),
                            glm::vec4(0.0f, kCos30, -kSin30, 0.0f),
                            glm::vec4(0.0f, kSin30, kCos30, 0.0f), glm::vec4(0.0f));
const glm::mat3 TiltMatrix3(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, kCos30, -kSin30),
                            glm::vec3(0.0f, kSin30, kCos30));
