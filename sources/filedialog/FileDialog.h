#pragma once
#include "common/VeApi.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The system's dialog for choosing a file to open or save. On this platform it is
// GTK 3's file chooser, reached through FileDialogBackend, which tests replace.
// Modal: it returns when the user has chosen or cancelled. The dialog may change the
// process's current folder; callers that care restore it.
struct VE_API FileDialogResult
{
    std::string path;
    bool accepted = false;
};

// What the backend is asked to show.
struct FileDialogRequest
{
    // (description, patterns separated by ';'), from a filter text of "|"-separated
    // description and pattern pairs, such as "Project file (*.json)|*.json|".
    std::vector<std::pair<std::string, std::string>> filters;
    bool save = false;
    std::string title; // "Save dialog" or "Open dialog"
};

class FileDialogBackend
{
public:
    virtual ~FileDialogBackend() = default;
    // Shows the dialog; the chosen file's full path, or false when cancelled or failed.
    virtual bool Show(const FileDialogRequest& request, std::string& path) = 0;
};

// The installed backend, never null; installing null brings GTK's back. Returns the one
// installed before.
VE_API std::shared_ptr<FileDialogBackend>
SetFileDialogBackend(std::shared_ptr<FileDialogBackend> backend);
VE_API std::shared_ptr<FileDialogBackend> GetFileDialogBackend();

// The filter text as description and pattern pairs (an odd description without its
// pattern is dropped).
VE_API std::vector<std::pair<std::string, std::string>>
ParseFileDialogFilter(const std::string& filter);

// Shows the open (save false) or save dialog with the filter. A path of more than
// 2047 bytes cannot be returned: the result is then not accepted.
VE_API void ShowFileDialog(FileDialogResult& result, const std::string& filter, bool save);

// The open dialog for a project description ("Project file (*.json)|*.json|"): on
// confirmation stores the path, prints "Opening file: %s\n" on standard output and
// returns true; otherwise leaves the path as it was and returns false.
VE_API bool BrowseForProjectFile(std::string& path);
