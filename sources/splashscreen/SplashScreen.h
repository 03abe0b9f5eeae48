#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

// The picture "SplashScreen.png" of the resources in a borderless window centred on
// the primary monitor while the engine starts. The execution driver constructs and
// shows it before the window library opens the engine's window, and hides and
// deletes it at the first frame. Only 8-bit RGB and RGBA pictures are shown; without
// a usable picture there is no splash and Show and Hide do nothing.
class VE_API SplashScreen
{
public:
    // The picture as the window shows it: rows top first, blue, green, red (and alpha,
    // with the colours multiplied by it), tightly packed.
    struct Image
    {
        int width = 0;
        int height = 0;
        int channels = 0; // 3 or 4
        std::vector<uint8_t> pixels;
    };

    SplashScreen();
    // Hides it.
    ~SplashScreen();
    SplashScreen(const SplashScreen&) = delete;
    SplashScreen& operator=(const SplashScreen&) = delete;

    // When loaded and hidden: logs "Show SplashScreen" and shows the window.
    void Show();
    // When loaded and shown: logs "Hide SplashScreen", minimises and destroys the window.
    void Hide();

    bool IsLoaded() const { return m_loaded; }
    bool IsHidden() const { return m_hidden; }
    GLFWwindow* GetWindow() const { return m_window; }
    const Image& GetImage() const { return m_image; }

    // The picture of a PNG file's bytes; false for anything but 8-bit RGB or RGBA.
    static bool Decode(const std::string& png, Image& image);

private:
    void Paint();

    bool m_loaded = false;
    bool m_hidden = true;
    GLFWwindow* m_window = nullptr;
    Image m_image;
};
