// The data libraries from the C# host, in a home folder of their own: volume library
// entries as a VolumeLibraryList, a saved entry read back by a second library, the
// remote-project callback as a host subclass, and teleprompter scripts with their names
// as host strings.
using System;
using System.IO;
using System.Linq;

class RemoteProjectCallback : CSharpCallback
{
    public string Last = "";
    public override void PerformVoidCallbackStringArg(string text)
    {
        Last = text;
    }
}

static class DataLibrariesHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        string home = Path.Combine(folder, "libraries-home");
        Directory.CreateDirectory(home);
        string previousHome = Environment.GetEnvironmentVariable("HOME");
        string previousData = Environment.GetEnvironmentVariable("XDG_DATA_HOME");
        Environment.SetEnvironmentVariable("HOME", home);
        Environment.SetEnvironmentVariable("XDG_DATA_HOME", null);
        try
        {
            var library = new VolumeLibrary();
            library.ReloadLibrary();
            var entry = new VolumeLibrary.LibraryEntry();
            entry.name = "Brain";
            entry.path = "/data/Brain.veg";
            entry.displayPath = "Lab";
            library.PutEntry(entry, "hash");
            library.AddFolder("Lab");
            var again = new VolumeLibrary();
            again.ReloadLibrary();
            // "signed" 2 was saved; the load asks the project file, which is not signed.
            VolumeLibraryList entries = again.GetLibraryEntries();
            check(entries.Count == 1 && entries[0].displayPath == "Lab" && entries[0].isSigned == 0 &&
                      again.GetProjectByHash("hash").name == "Brain" &&
                      again.GetFolders().SequenceEqual(new[] { "Lab" }) &&
                      VolumeLibrary.LibraryEntry.GetTypeString(1) == "sparse",
                  "volume library entries reach the host and its file");
            check(File.Exists(Path.Combine(home, ".local/share/Veltrin/VeltrinProjectsLibrary.json")),
                  "the volume library lies below the program-data root");

            var callback = new RemoteProjectCallback();
            again.SetRemoteProjectOpenedCallback(callback);
            again.TriggerRemoteProjectOpenedCallback("Brain");
            again.SetRemoteProjectOpenedCallback(null);
            check(callback.Last == "Brain", "the remote-project callback reaches the host");

            var scripts = new TeleprompterScriptLibrary();
            scripts.ReloadLibrary();
            scripts.ReloadLibrary();
            check(scripts.CreateScript("Intro", "Hello") && !scripts.CreateScript("Intro", "Lost") &&
                      scripts.GetScript("Intro") == "Hello" &&
                      scripts.GetScriptNames().SequenceEqual(new[] { "Intro" }) && scripts.GetIsDirty(),
                  "teleprompter scripts reach the host");
        }
        finally
        {
            Environment.SetEnvironmentVariable("HOME", previousHome);
            Environment.SetEnvironmentVariable("XDG_DATA_HOME", previousData);
        }
    }
}
