#include "filedialog/FileDialog.h"
#include "filedialog/detail/GtkFileDialog.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

// GTK and the libraries below it keep allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:libpango\n"
           "leak:libcairo.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libatk\n"
           "leak:libdbus\n";
}

namespace
{
// Answers with a path and records what it was asked.
struct ScriptedDialog : FileDialogBackend
{
    bool Show(const FileDialogRequest& request, std::string& path) override
    {
        asked = request;
        path = answer;
        return accept;
    }
    FileDialogRequest asked;
    std::string answer;
    bool accept = true;
};

struct Installed
{
    explicit Installed(std::shared_ptr<FileDialogBackend> backend)
    {
        previous = SetFileDialogBackend(std::move(backend));
    }
    ~Installed() { SetFileDialogBackend(previous); }
    std::shared_ptr<FileDialogBackend> previous;
};
} // namespace

TEST(FileDialog, FiltersAreDescriptionAndPatternPairs)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ParseFileDialogFilter("Project file (*.json)|*.json|"),
              (Pairs{{"Project file (*.json)", "*.json"}}));
    EXPECT_EQ(ParseFileDialogFilter("Images|*.png;*.jpg|All|*.*|"),
              (Pairs{{"Images", "*.png;*.jpg"}, {"All", "*.*"}}));
    EXPECT_EQ(ParseFileDialogFilter("Images|*.png|Orphan"), (Pairs{{"Images", "*.png"}}));
    EXPECT_TRUE(ParseFileDialogFilter("").empty());
}

TEST(FileDialog, TheResultCarriesTheChosenPathOrNothing)
{
    auto dialog = std::make_shared<ScriptedDialog>();
    Installed installed(dialog);
    FileDialogResult result;
    dialog->answer = "/data/volume.json";
    ShowFileDialog(result, "Project file (*.json)|*.json|", true);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.path, "/data/volume.json");
    EXPECT_EQ(dialog->asked.title, "Save dialog");
    EXPECT_TRUE(dialog->asked.save);

    dialog->accept = false;
    ShowFileDialog(result, "Project file (*.json)|*.json|", false);
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.path, "");
    EXPECT_EQ(dialog->asked.title, "Open dialog");

    // A path longer than 2047 bytes cannot come back.
    dialog->accept = true;
    dialog->answer = "/" + std::string(2047, 'a');
    ShowFileDialog(result, "", false);
    EXPECT_FALSE(result.accepted);
    dialog->answer = "/" + std::string(2046, 'a');
    ShowFileDialog(result, "", false);
    EXPECT_TRUE(result.accepted);
}

TEST(FileDialog, BrowsingForAProjectFileReportsTheChoice)
{
    auto dialog = std::make_shared<ScriptedDialog>();
    Installed installed(dialog);
    std::string path = "unchanged";
    dialog->accept = false;
    EXPECT_FALSE(BrowseForProjectFile(path));
    EXPECT_EQ(path, "unchanged");

    dialog->accept = true;
    dialog->answer = "/data/brain.json";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(BrowseForProjectFile(path));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening file: /data/brain.json\n");
    EXPECT_EQ(path, "/data/brain.json");
    EXPECT_EQ(dialog->asked.filters.size(), 1u);
}

TEST(FileDialog, GtksFileChooserReturnsTheFileTheUserPicks)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    VeTest::TempDir folder;
    const std::string wanted = (folder / "brain.json").string();
    std::ofstream(wanted) << "{}";

    struct Answer
    {
        std::string file;
        int attempts = 0;
    } answer{wanted};
    GtkFileDialog::SetShownHook(
        [&answer](void* dialog)
        {
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), answer.file.c_str());
            // The chooser selects the file once it has read the folder: answer then.
            g_timeout_add(
                20,
                [](gpointer data) -> gboolean
                {
                    auto* state = static_cast<std::pair<GtkWidget*, Answer*>*>(data);
                    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(state->first));
                    const bool ready = chosen && state->second->file == chosen;
                    g_free(chosen);
                    if (ready || ++state->second->attempts > 250)
                    {
                        gtk_dialog_response(GTK_DIALOG(state->first),
                                            ready ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
                        delete state;
                        return G_SOURCE_REMOVE;
                    }
                    return G_SOURCE_CONTINUE;
                },
                new std::pair<GtkWidget*, Answer*>(static_cast<GtkWidget*>(dialog), &answer));
        });
    FileDialogResult result;
    ShowFileDialog(result, "Project file (*.json)|*.json|", false);
    GtkFileDialog::SetShownHook(nullptr);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.path, wanted);

    // Cancelled: nothing comes back.
    GtkFileDialog::SetShownHook([](void* dialog)
                                { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); });
    ShowFileDialog(result, "Project file (*.json)|*.json|", false);
    GtkFileDialog::SetShownHook(nullptr);
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.path, "");
}
