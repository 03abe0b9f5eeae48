#pragma once
#include "filedialog/FileDialog.h"

#include <functional>

// GTK 3's file chooser: started on first use (once per process; a process without a
// display has no dialog and every request fails). Modal on the calling thread.
class GtkFileDialog final : public FileDialogBackend
{
public:
    bool Show(const FileDialogRequest& request, std::string& path) override;

    // Called with the dialog (a GtkFileChooserDialog*) once it is shown, from inside
    // its loop; tests answer the dialog through it.
    static void SetShownHook(std::function<void(void* dialog)> hook);
};
