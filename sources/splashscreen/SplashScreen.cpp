#include "splashscreen/SplashScreen.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace
{
struct PngInput
{
    const std::string& bytes;
    size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep destination, png_size_t length)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (input->position + length > input->bytes.size())
        png_error(png, "truncated");
    std::memcpy(destination, input->bytes.data() + input->position, length);
    input->position += length;
}

// Failures jump back to the reader's set-up; nothing is printed.
void Fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void Silent(png_structp, png_const_charp) {}

// libpng's long jumps land here, in a frame that holds no C++ objects.
bool ReadRows(png_structp png, png_infop info, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows.data());
    png_read_end(png, info);
    return true;
}

bool ReadHeader(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height,
                int& bitDepth, int& colorType)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    return true;
}
} // namespace

bool SplashScreen::Decode(const std::string& bytes, Image& image)
{
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &Fail, &Silent);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngInput input{bytes};
    png_set_read_fn(png, &input, &ReadFromMemory);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    bool ok = ReadHeader(png, info, width, height, bitDepth, colorType) && bitDepth == 8 &&
              (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGBA) && width > 0 &&
              height > 0 && width <= 16384 && height <= 16384;
    std::vector<uint8_t> raw;
    const int channels = colorType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    if (ok)
    {
        raw.resize(size_t(width) * height * channels);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = raw.data() + size_t(y) * width * channels;
        ok = ReadRows(png, info, rows);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return false;

    image.width = int(width);
    image.height = int(height);
    image.channels = channels;
    image.pixels.resize(raw.size());
    for (size_t i = 0; i < raw.size(); i += size_t(channels))
    {
        const uint8_t r = raw[i], g = raw[i + 1], b = raw[i + 2];
        if (channels == 4)
        {
            const unsigned a = raw[i + 3];
            image.pixels[i] = uint8_t(b * a / 255);
            image.pixels[i + 1] = uint8_t(g * a / 255);
            image.pixels[i + 2] = uint8_t(r * a / 255);
            image.pixels[i + 3] = uint8_t(a);
        }
        else
        {
            image.pixels[i] = b;
            image.pixels[i + 1] = g;
            image.pixels[i + 2] = r;
        }
    }
    return true;
}

SplashScreen::SplashScreen()
{
    // The window library scales by itself: nothing to ask for the monitor's DPI.
    Qe::FileHandle file = Qe::FileSystem::OpenFile("SplashScreen.png");
    if (!file.Valid() || !Decode(file.ReadAllText(), m_image))
        return;
    if (!glfwInit())
        return;

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, GLFW_TRUE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, m_image.channels == 4 ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    m_window = glfwCreateWindow(m_image.width, m_image.height, "", nullptr, nullptr);
    glfwDefaultWindowHints();
    if (!m_window)
        return;

    // Centred in the primary monitor's work area.
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
    {
        int x = 0, y = 0, width = 0, height = 0;
        glfwGetMonitorWorkarea(monitor, &x, &y, &width, &height);
        glfwSetWindowPos(m_window, x + (width - m_image.width) / 2,
                         y + (height - m_image.height) / 2);
    }
    Paint();
    m_loaded = true;
}

SplashScreen::~SplashScreen()
{
    Hide();
    if (m_window)
    {
        glfwDestroyWindow(m_window);
        m_window = nullptr;
    }
}

void SplashScreen::Paint()
{
    GLFWwindow* previous = glfwGetCurrentContext();
    glfwMakeContextCurrent(m_window);
    using DrawPixels = void (*)(int, int, unsigned, unsigned, const void*);
    using RasterPos = void (*)(float, float);
    using PixelZoom = void (*)(float, float);
    using PixelStore = void (*)(unsigned, int);
    using Clear = void (*)(unsigned);
    using ClearColor = void (*)(float, float, float, float);
    auto drawPixels = reinterpret_cast<DrawPixels>(glfwGetProcAddress("glDrawPixels"));
    auto rasterPos = reinterpret_cast<RasterPos>(glfwGetProcAddress("glRasterPos2f"));
    auto pixelZoom = reinterpret_cast<PixelZoom>(glfwGetProcAddress("glPixelZoom"));
    auto pixelStore = reinterpret_cast<PixelStore>(glfwGetProcAddress("glPixelStorei"));
    auto clear = reinterpret_cast<Clear>(glfwGetProcAddress("glClear"));
    auto clearColor = reinterpret_cast<ClearColor>(glfwGetProcAddress("glClearColor"));
    if (drawPixels && rasterPos && pixelZoom && pixelStore && clear && clearColor)
    {
        clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        clear(GL_COLOR_BUFFER_BIT);
        // Rows top first: start at the top-left corner and draw downwards.
        pixelStore(GL_UNPACK_ALIGNMENT, 1);
        rasterPos(-1.0f, 1.0f);
        pixelZoom(1.0f, -1.0f);
        drawPixels(m_image.width, m_image.height, m_image.channels == 4 ? GL_BGRA : GL_BGR,
                   GL_UNSIGNED_BYTE, m_image.pixels.data());
        glfwSwapBuffers(m_window);
    }
    glfwMakeContextCurrent(previous);
}

void SplashScreen::Show()
{
    if (!m_loaded || !m_hidden)
        return;
    Print(LogLevel::Info, "Show SplashScreen");
    glfwShowWindow(m_window);
    Paint();
    m_hidden = false;
}

void SplashScreen::Hide()
{
    if (!m_loaded || m_hidden)
        return;
    Print(LogLevel::Info, "Hide SplashScreen");
    glfwIconifyWindow(m_window);
    glfwDestroyWindow(m_window);
    m_window = nullptr;
    // The window is gone: a later Show has nothing to show.
    m_loaded = false;
    m_hidden = true;
}
