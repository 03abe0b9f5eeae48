// State messages from the C# host: the processor hash over the state names, and messages
// the host wrote to a file applied to a world state, a dropped value and an unknown code
// among them.
using System;
using System.IO;
using System.Security.Cryptography;
using System.Text;

static class StateSyncHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        using (var register = new StateProcessorRegister()) {}
        string names = StateProcessorRegister.GetStateNames();
        string hash;
        using (SHA256 sha = SHA256.Create())
        {
            hash = BitConverter.ToString(sha.ComputeHash(Encoding.ASCII.GetBytes(names)))
                       .Replace("-", "")
                       .ToLowerInvariant();
        }
        check(names.StartsWith("ProjectTransformationAttachedProjectTransformation") &&
                  names.EndsWith("13") && StateProcessorRegister.GetProcessorHash() == hash,
              "the processor hash is the SHA-256 of the state names");

        string path = Path.Combine(folder, "messages.bin");
        using (var writer = new BinaryWriter(File.Create(path)))
        {
            writer.Write(225); // the skybox
            writer.Write(42);
            writer.Write(204); // a head matrix for slot 40: read past, not stored
            writer.Write(40);
            for (int i = 0; i < 16; ++i)
                writer.Write(1.0f);
            writer.Write(999); // no such state
        }
        var state = new WorldState();
        state.Reset();
        FileHandle stream = FileSystem.OpenFile(path, IFile.MODE.FILE_READ, Type.WorkingDir);
        check(stream.Valid(), "the host's message file opens");
        Status first = StateProcessorRegister.ProcessState(state, stream, false);
        check(first.IsOk() && state.m_changed, "a state message is applied");
        Status second = StateProcessorRegister.ProcessState(state, stream, false);
        check(!second.IsOk() && second.Code() == StateProcessorRegister.k_valueDropped &&
                  stream.Tell() == 80,
              "a slot outside 0-31 is read past and reported");
        Status third = StateProcessorRegister.ProcessState(state, stream, false);
        check(!third.IsOk() && third.Reason().Contains("Unknown state processor type 999"),
              "an unknown code is reported: " + third.Reason());
        stream.Close();
    }
}
