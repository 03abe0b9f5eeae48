#include "profiler/window/ProfilerWindow.h"

#include "foundation/memorymanagement/MemoryStatus.h"
#include "logging/Print.h"
#include "profiler/Profiler.h"
#include "profiler/ProfilerLog.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qevr/RenderStatistics.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <array>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <imgui.h>
#include <sstream>

namespace
{
// The few GL entry points the window calls itself (Dear ImGui's backend loads its
// own); the engine links no GL library.
struct WindowGL
{
    void(APIENTRYP clearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRYP clear)(GLbitfield) = nullptr;
    void(APIENTRYP viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void(APIENTRYP getIntegerv)(GLenum, GLint*) = nullptr;
    const GLubyte*(APIENTRYP getString)(GLenum) = nullptr;

    bool Load()
    {
        clearColor = reinterpret_cast<decltype(clearColor)>(glfwGetProcAddress("glClearColor"));
        clear = reinterpret_cast<decltype(clear)>(glfwGetProcAddress("glClear"));
        viewport = reinterpret_cast<decltype(viewport)>(glfwGetProcAddress("glViewport"));
        getIntegerv = reinterpret_cast<decltype(getIntegerv)>(glfwGetProcAddress("glGetIntegerv"));
        getString = reinterpret_cast<decltype(getString)>(glfwGetProcAddress("glGetString"));
        return clearColor && clear && viewport && getIntegerv && getString;
    }
};

// Input the window's callbacks saw on the polling thread, handed to Dear ImGui on
// the window's thread.
struct InputEvent
{
    enum Kind
    {
        Scroll,
        Key,
        Char
    } kind;
    double x = 0.0, y = 0.0;
    int key = 0, scanCode = 0, action = 0, mods = 0;
    unsigned int codePoint = 0;
};

std::mutex g_inputMutex;
std::deque<InputEvent> g_input;
std::atomic<bool> g_acceptInput{false};

void QueueInput(const InputEvent& event)
{
    if (!g_acceptInput)
        return;
    std::lock_guard<std::mutex> lock(g_inputMutex);
    g_input.push_back(event);
}

void OnScroll(GLFWwindow*, double x, double y)
{
    QueueInput({InputEvent::Scroll, x, y});
}

void OnKey(GLFWwindow*, int key, int scanCode, int action, int mods)
{
    InputEvent event{InputEvent::Key};
    event.key = key;
    event.scanCode = scanCode;
    event.action = action;
    event.mods = mods;
    QueueInput(event);
}

void OnChar(GLFWwindow*, unsigned int codePoint)
{
    InputEvent event{InputEvent::Char};
    event.codePoint = codePoint;
    QueueInput(event);
}

void HandInput(GLFWwindow* window)
{
    std::deque<InputEvent> events;
    {
        std::lock_guard<std::mutex> lock(g_inputMutex);
        events.swap(g_input);
    }
    for (const InputEvent& e : events)
    {
        switch (e.kind)
        {
        case InputEvent::Scroll:
            ImGui_ImplGlfw_ScrollCallback(window, e.x, e.y);
            break;
        case InputEvent::Key:
            ImGui_ImplGlfw_KeyCallback(window, e.key, e.scanCode, e.action, e.mods);
            break;
        case InputEvent::Char:
            ImGui_ImplGlfw_CharCallback(window, e.codePoint);
            break;
        }
    }
}

void ApplyTheme()
{
    ImVec4* colors = ImGui::GetStyle().Colors;
    colors[ImGuiCol_Text] = ImVec4(0.8f, 0.8f, 0.83f, 1.0f);
    colors[ImGuiCol_TextDisabled] = ImVec4(0.24f, 0.23f, 0.29f, 1.0f);
    colors[ImGuiCol_WindowBg] = ImVec4(0.05f, 0.05f, 0.06f, 1.0f);
    colors[ImGuiCol_ChildBg] = ImVec4(0.07f, 0.07f, 0.09f, 1.0f);
    colors[ImGuiCol_PopupBg] = ImVec4(0.07f, 0.07f, 0.09f, 1.0f);
    colors[ImGuiCol_Border] = ImVec4(0.8f, 0.8f, 0.83f, 0.88f);
    colors[ImGuiCol_BorderShadow] = ImVec4(0.92f, 0.91f, 0.88f, 0.0f);
    colors[ImGuiCol_FrameBg] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    colors[ImGuiCol_FrameBgHovered] = ImVec4(0.24f, 0.23f, 0.29f, 1.0f);
    colors[ImGuiCol_FrameBgActive] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    colors[ImGuiCol_TitleBg] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    colors[ImGuiCol_TitleBgCollapsed] = ImVec4(1.0f, 0.98f, 0.95f, 0.75f);
    colors[ImGuiCol_TitleBgActive] = ImVec4(0.07f, 0.07f, 0.09f, 1.0f);
    colors[ImGuiCol_MenuBarBg] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    colors[ImGuiCol_ScrollbarBg] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.8f, 0.8f, 0.83f, 0.31f);
    colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    colors[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.06f, 0.05f, 0.07f, 1.0f);
    colors[ImGuiCol_CheckMark] = ImVec4(0.06f, 1.0f, 0.0f, 0.77f);
    colors[ImGuiCol_SliderGrab] = ImVec4(0.8f, 0.8f, 0.83f, 0.31f);
    colors[ImGuiCol_SliderGrabActive] = ImVec4(0.06f, 0.05f, 0.07f, 1.0f);
    colors[ImGuiCol_Button] = ImVec4(0.09f, 0.35f, 0.12f, 1.0f);
    colors[ImGuiCol_ButtonHovered] = ImVec4(0.18f, 0.57f, 0.22f, 1.0f);
    colors[ImGuiCol_ButtonActive] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    colors[ImGuiCol_Header] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    colors[ImGuiCol_HeaderHovered] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    colors[ImGuiCol_HeaderActive] = ImVec4(0.06f, 0.05f, 0.07f, 1.0f);
    colors[ImGuiCol_Separator] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    colors[ImGuiCol_SeparatorHovered] = ImVec4(0.24f, 0.23f, 0.29f, 1.0f);
    colors[ImGuiCol_SeparatorActive] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    colors[ImGuiCol_ResizeGrip] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    colors[ImGuiCol_ResizeGripHovered] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    colors[ImGuiCol_ResizeGripActive] = ImVec4(0.06f, 0.05f, 0.07f, 1.0f);
    colors[ImGuiCol_Tab] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    colors[ImGuiCol_TabHovered] = ImVec4(0.18f, 0.57f, 0.22f, 1.0f);
    colors[ImGuiCol_TabActive] = ImVec4(0.09f, 0.35f, 0.12f, 1.0f);
    colors[ImGuiCol_PlotLines] = ImVec4(0.4f, 0.39f, 0.38f, 0.63f);
    colors[ImGuiCol_PlotLinesHovered] = ImVec4(0.25f, 1.0f, 0.0f, 1.0f);
    colors[ImGuiCol_PlotHistogram] = ImVec4(0.4f, 0.39f, 0.38f, 0.63f);
    colors[ImGuiCol_PlotHistogramHovered] = ImVec4(0.25f, 1.0f, 0.0f, 1.0f);
    colors[ImGuiCol_TextSelectedBg] = ImVec4(0.25f, 1.0f, 0.0f, 0.43f);
    colors[ImGuiCol_ModalWindowDimBg] = ImVec4(1.0f, 0.98f, 0.95f, 0.73f);
}

// The six rings of the "Graphs" window, 400 samples each, one every 0.1 s.
struct Graphs
{
    static constexpr int kSamples = 400;
    std::array<std::array<float, kSamples>, 6> rings{};
    int next = 0;
    double nextSample = 0.0;
};

struct Figures
{
    int freeVramMB = 0, totalVramMB = 0;
    uint64_t freeRamMB = 0, totalRamMB = 0, processMB = 0, reservedMB = 0, cacheMB = 0;
};

Figures ReadFigures(const WindowGL& gl, bool hasNvx)
{
    Figures f;
    if (hasNvx)
    {
        int available = 0, total = 0;
        gl.getIntegerv(0x9049, &available);
        gl.getIntegerv(0x9048, &total);
        f.freeVramMB = available / 1024;
        f.totalVramMB = total / 1024;
    }
    const MemoryStatus status = GetMemoryStatus();
    f.freeRamMB = status.availablePhysical >> 20;
    f.totalRamMB = status.totalPhysical >> 20;
    f.processMB = GetProcessMemoryUsage() >> 20;
    f.reservedMB = Profiler::Instance().GetReservedRam() >> 20;
    f.cacheMB = Profiler::Instance().GetReservedCache() >> 20;
    return f;
}

void DrawFrame(const WindowGL& gl, Graphs& graphs, bool hasNvx, ImGuiTextFilter& filter)
{
    const Qe::RenderStatistics& stats = Qe::RenderStatistics::Get();
    const Figures f = ReadFigures(gl, hasNvx);

    ImGui::Begin("Stats");
    auto row = [](const char* label, const std::string& value)
    {
        ImGui::Text("%s", label);
        ImGui::SameLine(260);
        ImGui::Text("%s", value.c_str());
    };
    char text[128];
    std::snprintf(text, sizeof(text), "%d", int(stats.GetDrawCalls()));
    row("Drawcall count", text);
    std::snprintf(text, sizeof(text), "%d", int(stats.GetTriangles()));
    row("Triangles", text);
    std::snprintf(text, sizeof(text), "%f", stats.GetFPS());
    row("FPS", text);
    std::snprintf(text, sizeof(text), "%d / %d", f.freeVramMB, f.totalVramMB);
    row("VRAM Free, MB", text);
    std::snprintf(text, sizeof(text), "%d / %d", int(f.freeRamMB), int(f.totalRamMB));
    row("RAM Physical Free, MB", text);
    std::snprintf(text, sizeof(text), "%d", int(f.processMB));
    row("RAM used by current process , MB", text);
    std::snprintf(text, sizeof(text), "%d", int(f.reservedMB));
    row("RAM reserved, MB", text);
    std::snprintf(text, sizeof(text), "%d", int(f.cacheMB));
    row("Cache size reserved, MB", text);
    ImGui::End();

    ImGui::Begin("Graphs");
    const double now = ImGui::GetTime();
    if (graphs.nextSample == 0.0)
        graphs.nextSample = now;
    while (now > graphs.nextSample)
    {
        const float values[6] = {stats.GetFPS(),   float(f.freeVramMB), float(f.freeRamMB),
                                 float(f.cacheMB), float(f.processMB),  float(f.reservedMB)};
        for (int i = 0; i < 6; ++i)
            graphs.rings[size_t(i)][size_t(graphs.next)] = values[i];
        graphs.nextSample += 0.1;
        graphs.next = (graphs.next + 1) % Graphs::kSamples;
    }
    const float ram = float(f.totalRamMB);
    const struct
    {
        const char* name;
        float max;
        float height;
    } plots[6] = {{"FPS", 90.0f, 80.0f},
                  {"Free VRAM", float(f.totalVramMB), 80.0f},
                  {"Free Physical RAM", ram, 120.0f},
                  {"Cache", ram, 150.0f},
                  {"Used by current process RAM", ram, 150.0f},
                  {"Reserved RAM", ram, 150.0f}};
    for (int i : {0, 1, 2, 4, 5, 3})
        ImGui::PlotLines(plots[i].name, graphs.rings[size_t(i)].data(), Graphs::kSamples,
                         graphs.next, nullptr, 0.0f, plots[i].max, ImVec2(0.0f, plots[i].height));
    ImGui::End();

    static const ImVec4 kStateColors[3] = {ImVec4(0.255f, 0.255f, 0.255f, 1.0f),
                                           ImVec4(0.512f, 0.948f, 0.462f, 1.0f),
                                           ImVec4(0.587f, 0.6f, 0.085f, 1.0f)};
    static const char* const kStateNames[3] = {"Waiting", "Working", "Throttled"};
    const std::map<uint32_t, uint8_t> states = Profiler::Instance().GetThreadStates();
    for (const Profiler::ThreadPoolRecord& pool : Profiler::Instance().GetThreadPools())
    {
        const std::string title = "Threadpool " + pool.name + " ";
        ImGui::Begin(title.c_str());
        const int perRow = Profiler::ButtonsPerRow(pool.threadIds.size());
        for (size_t i = 0; i < pool.threadIds.size(); ++i)
        {
            auto found = states.find(pool.threadIds[i]);
            const int state = found == states.end() || found->second > 2 ? 0 : found->second;
            ImGui::PushID(int(i));
            ImGui::PushStyleColor(ImGuiCol_Button, kStateColors[state]);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kStateColors[state]);
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, kStateColors[state]);
            ImGui::Button(kStateNames[state], ImVec2(60.0f, 60.0f));
            ImGui::PopStyleColor(3);
            ImGui::PopID();
            if ((int(i) + 1) % perRow != 0)
                ImGui::SameLine();
        }
        ImGui::End();
    }

    ImGui::SetNextWindowSize(ImVec2(500.0f, 400.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin("Logs");
    const bool clear = ImGui::Button("Clear");
    ImGui::SameLine();
    const bool copy = ImGui::Button("Copy");
    ImGui::SameLine();
    filter.Draw("Filter", -100.0f);
    ImGui::Separator();
    ImGui::BeginChild("scrolling", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    if (clear)
        Profiler::ClearLog();
    ProfilerLog::Instance().Read(
        [&](const std::string& log, const std::vector<size_t>& offsets, bool& scrollToBottom)
        {
            if (copy)
                ImGui::LogToClipboard();
            if (filter.IsActive())
            {
                for (size_t line = 0; line < offsets.size(); ++line)
                {
                    const char* begin = log.data() + offsets[line];
                    const char* end = line + 1 < offsets.size() ? log.data() + offsets[line + 1] - 1
                                                                : log.data() + log.size();
                    if (begin <= end && filter.PassFilter(begin, end))
                        ImGui::TextUnformatted(begin, end);
                }
            }
            else
            {
                ImGui::TextUnformatted(log.data(), log.data() + log.size());
            }
            if (copy)
                ImGui::LogFinish();
            if (scrollToBottom)
                ImGui::SetScrollHereY(1.0f);
            scrollToBottom = false;
        });
    ImGui::EndChild();
    ImGui::End();
}
} // namespace

std::filesystem::path ProfilerWindow::SettingsPath()
{
    static const std::filesystem::path path =
        Qe::FileSystem::GetAbsolutePath("imgui.ini", Qe::Location::LocalAppData);
    return path;
}

std::string ProfilerWindow::PrepareSettingsFile(const std::filesystem::path& path)
{
    std::string old;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        old = content.str();
    }
    const std::string text = Profiler::DefaultLayout() + "\n" + old;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return text;
}

// The window's thread.
class ProfilerWindowThread
{
public:
    static void Run(Profiler& profiler)
    {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
        GLFWwindow* window = glfwCreateWindow(1800, 950, "Veltrin profiler", nullptr, nullptr);
        if (!window)
        {
            VE_LOG_ERROR("Failed to create the profiler window");
            return;
        }
        glfwMakeContextCurrent(window);
        WindowGL gl;
        if (!gl.Load())
        {
            VE_LOG_ERROR("The profiler window has no usable OpenGL context");
            glfwMakeContextCurrent(nullptr);
            glfwDestroyWindow(window);
            return;
        }
        std::printf("OpenGL %s GLSL: %s\n", reinterpret_cast<const char*>(gl.getString(GL_VERSION)),
                    reinterpret_cast<const char*>(gl.getString(GL_SHADING_LANGUAGE_VERSION)));
        std::fflush(stdout);
        const bool hasNvx = glfwExtensionSupported("GL_NVX_gpu_memory_info");

        IMGUI_CHECKVERSION();
        ImGuiContext* context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        static const std::string settings = ProfilerWindow::SettingsPath().string();
        ProfilerWindow::PrepareSettingsFile(settings);
        ImGui::GetIO().IniFilename = settings.c_str();
        ApplyTheme();
        ImGui_ImplGlfw_InitForOpenGL(window, false);
        ImGui_ImplOpenGL3_Init("#version 130");

        glfwSetWindowUserPointer(window, &profiler);
        {
            std::lock_guard<std::mutex> lock(g_inputMutex);
            g_input.clear();
        }
        glfwSetScrollCallback(window, &OnScroll);
        glfwSetKeyCallback(window, &OnKey);
        glfwSetCharCallback(window, &OnChar);
        g_acceptInput = true;
        glfwSwapInterval(1);
        profiler.m_window = window;

        Graphs graphs;
        ImGuiTextFilter filter;
        while (!glfwWindowShouldClose(window) && !profiler.m_closeRequested)
        {
            const auto frameStart = std::chrono::steady_clock::now();
            HandInput(window);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            DrawFrame(gl, graphs, hasNvx, filter);
            ImGui::Render();
            int width = 0, height = 0;
            glfwGetFramebufferSize(window, &width, &height);
            gl.viewport(0, 0, width, height);
            gl.clearColor(0.5f, 0.5f, 0.5f, 1.0f);
            gl.clear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(window);
            // A virtual display swaps at once: keep to about 60 frames a second.
            std::this_thread::sleep_until(frameStart + std::chrono::milliseconds(16));
        }

        g_acceptInput = false;
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext(context);
        profiler.m_window = nullptr;
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window);
    }
};

void Profiler::Open()
{
    Close();
    std::lock_guard<std::mutex> lock(m_windowMutex);
    // The engine's driver has started the window library; a host without one gets
    // it started here (and never stopped, as the profiler lives as long as the process).
    if (!glfwInit())
    {
        VE_LOG_ERROR("Failed to initialize GLFW");
        return;
    }
    m_closeRequested = false;
    m_windowThread = std::make_shared<std::thread>([this] { ProfilerWindowThread::Run(*this); });
}

void Profiler::Close()
{
    std::shared_ptr<std::thread> thread;
    {
        std::lock_guard<std::mutex> lock(m_windowMutex);
        thread = m_windowThread;
        m_windowThread.reset();
    }
    if (!thread)
        return;
    if (thread->get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    m_closeRequested = true;
    g_acceptInput = false;
    if (GLFWwindow* window = static_cast<GLFWwindow*>(m_window.load()))
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    if (thread->joinable())
        thread->join();
}
