#pragma once
#include <filesystem>
#include <string>

// The profiler's window thread and what it draws. The window's events are processed
// by the engine's own event polling (the window library delivers events on the thread
// that polls, and the engine's windows live on the engine thread); its input
// callbacks only queue what Dear ImGui needs, which the window thread hands on.
class ProfilerWindow
{
public:
    // The layout file the window uses: "imgui.ini" in the LocalAppData root.
    static std::filesystem::path SettingsPath();
    // Writes the default layout, a line feed and the file's old content (when it was
    // a file) to path; returns the text written.
    static std::string PrepareSettingsFile(const std::filesystem::path& path);
};
