// Mesh files from the C# host: an OBJ file imported by a mesh manager of its own into a
// store, exported again on the manager's thread and read back, and a failed export that
// still ends its job.
using System;
using System.IO;
using System.Linq;

static class MeshFilesHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        DBAccessor db = DBAccessor.Open(Path.Combine(folder, "meshfiles"), true);
        var manager = new MeshManager();
        manager.LoadTagsFromDB(db);
        check(manager.ImportMeshes(new StringVector(new[] { "/usr/share/assimp/models/OBJ/box.obj" })) &&
                  manager.GetIOProgress() == 100.0f && manager.GetIOItemProgress().second == 1 &&
                  db.Exists("default::meshes::box.obj"),
              "an OBJ file is imported by the host");

        string output = Path.Combine(folder, "box-out.stl");
        manager.StartExport(new StringVector(new[] { "box.obj" }), new StringVector(new[] { output }));
        manager.WaitForIO();
        string[] lines = File.ReadAllLines(Path.Combine(folder, "box-out.obj"));
        check(manager.GetIOErrors().Count == 0 && lines.Count(l => l.StartsWith("f ")) == 12 &&
                  lines.Count(l => l.StartsWith("v ")) > 0,
              "a stored mesh is exported as OBJ");

        check(!manager.ExportMeshesOBJ(new StringVector(new[] { "ghost" }),
                                       new StringVector(new[] { Path.Combine(folder, "ghost.obj") })) &&
                  manager.GetIOProgress() == 100.0f && manager.GetIOErrors()[0].Contains("ghost"),
              "a failed export ends its job and says why");
    }
}
