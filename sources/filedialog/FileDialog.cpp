#include "filedialog/FileDialog.h"

#include "filedialog/detail/GtkFileDialog.h"
#include "platform/InstallableSeam.h"

#include <cstdio>

namespace
{
Platform::InstallableSeam<FileDialogBackend>& Seam()
{
    static Platform::InstallableSeam<FileDialogBackend> seam(std::make_shared<GtkFileDialog>());
    return seam;
}

// The longest path the dialog's file-name buffer holds.
constexpr size_t kMaxPath = 2047;
} // namespace

std::shared_ptr<FileDialogBackend> SetFileDialogBackend(std::shared_ptr<FileDialogBackend> backend)
{
    return Seam().Install(std::move(backend));
}

std::shared_ptr<FileDialogBackend> GetFileDialogBackend()
{
    return Seam().Get();
}

std::vector<std::pair<std::string, std::string>> ParseFileDialogFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < filter.size())
    {
        const size_t bar = filter.find('|', start);
        const size_t end = bar == std::string::npos ? filter.size() : bar;
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

void ShowFileDialog(FileDialogResult& result, const std::string& filter, bool save)
{
    FileDialogRequest request;
    request.filters = ParseFileDialogFilter(filter);
    request.save = save;
    request.title = save ? "Save dialog" : "Open dialog";
    std::string path;
    result.accepted =
        GetFileDialogBackend()->Show(request, path) && !path.empty() && path.size() <= kMaxPath;
    result.path = result.accepted ? path : std::string();
}

bool BrowseForProjectFile(std::string& path)
{
    FileDialogResult result;
    ShowFileDialog(result, "Project file (*.json)|*.json|", false);
    if (!result.accepted)
        return false;
    path = result.path;
    std::printf("Opening file: %s\n", path.c_str());
    std::fflush(stdout);
    return true;
}
