#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace VeTest
{
// Compiles and links a GLSL program through the engine's OpenGL table. Returns the
// program name, or 0 with the compiler's or linker's log in *log.
unsigned CompileProgram(const char* vertexSource, const char* fragmentSource,
                        std::string* log = nullptr);

// Draws flat-coloured triangles with a trivial "#version 330 core" shader through the
// engine's OpenGL table, into whatever framebuffer is bound, over the current viewport.
// Positions are in clip space; the colour goes out unclamped, so a float target gets
// any value.
class SolidDrawer
{
public:
    SolidDrawer();
    ~SolidDrawer();
    SolidDrawer(const SolidDrawer&) = delete;
    SolidDrawer& operator=(const SolidDrawer&) = delete;

    bool Valid() const { return m_program != 0; }
    const std::string& Error() const { return m_error; }

    // A triangle with corners (xy[0], xy[1]), (xy[2], xy[3]), (xy[4], xy[5]).
    void DrawTriangle(const float xy[6], float r, float g, float b, float a);
    // The rectangle from (x0, y0) to (x1, y1), as two triangles.
    void DrawRectangle(float x0, float y0, float x1, float y1, float r, float g, float b, float a);

private:
    void Draw(const float* xy, int vertices, float r, float g, float b, float a);
    unsigned m_program = 0;
    unsigned m_vertexArray = 0;
    unsigned m_buffer = 0;
    int m_colorLocation = -1;
    std::string m_error;
};

struct RGBA8
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const RGBA8&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RGBA8& pixel);

// Pixels of the bound read framebuffer, rows bottom first, as GL_RGBA / GL_UNSIGNED_BYTE.
std::vector<RGBA8> ReadPixels(int x, int y, int width, int height);
RGBA8 ReadPixel(int x, int y);
// The red channel of one pixel as a float (for float targets).
float ReadRed(int x, int y);
} // namespace VeTest
