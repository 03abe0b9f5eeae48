#include "filedialog/detail/GtkFileDialog.h"

#include "logging/Print.h"

#include <gtk/gtk.h>
#include <mutex>

namespace
{
std::mutex g_hookMutex;
std::function<void(void*)> g_shownHook;

bool StartGtk()
{
    static const bool started = gtk_init_check(nullptr, nullptr);
    return started;
}

gboolean CallShownHook(gpointer dialog)
{
    std::function<void(void*)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_shownHook;
    }
    if (hook)
        hook(dialog);
    return G_SOURCE_REMOVE;
}
} // namespace

void GtkFileDialog::SetShownHook(std::function<void(void* dialog)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_shownHook = std::move(hook);
}

bool GtkFileDialog::Show(const FileDialogRequest& request, std::string& path)
{
    if (!StartGtk())
    {
        VE_LOG_WARNING("The file dialog cannot be shown: no display for GTK");
        return false;
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.title.c_str(), nullptr,
        request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    for (const auto& [description, patterns] : request.filters)
    {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, description.c_str());
        size_t start = 0;
        while (start <= patterns.size())
        {
            const size_t semicolon = patterns.find(';', start);
            const size_t end = semicolon == std::string::npos ? patterns.size() : semicolon;
            const std::string pattern = patterns.substr(start, end - start);
            if (!pattern.empty())
                gtk_file_filter_add_pattern(filter, pattern.c_str());
            start = end + 1;
        }
        gtk_file_chooser_add_filter(chooser, filter); // takes the filter
    }
    g_idle_add(&CallShownHook, dialog);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    bool accepted = false;
    if (response == GTK_RESPONSE_ACCEPT)
    {
        if (gchar* chosen = gtk_file_chooser_get_filename(chooser))
        {
            path = chosen;
            g_free(chosen);
            accepted = true;
        }
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending())
        gtk_main_iteration();
    return accepted;
}
