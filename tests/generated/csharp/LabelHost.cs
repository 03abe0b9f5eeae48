// Labels from the C# host: texts imported from a CSV file the host writes, a label placed,
// moved and found again in a reopened store, and the selection wrapping.
using System;
using System.IO;
using System.Linq;

static class LabelHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        DBAccessor db = DBAccessor.Open(Path.Combine(folder, "labels"), true);
        string csv = Path.Combine(folder, "labels.csv");
        File.WriteAllText(csv, "Axon, Dendrite\r\nAxon,\"Soma\"\n");
        check(LabelManager.ImportLabelsCSV(db, csv), "the label CSV is imported");
        var labels = new LabelManager();
        labels.InjectDB(db);
        var texts = new StringVector();
        texts.Add("Axon");
        texts.Add("Dendrite");
        labels.LoadLabels(texts);
        labels.SwitchToNextLabel();
        check(labels.GetCurrentLabelText() == "Dendrite" && labels.GetCurrentLabelIndex() == 1,
              "the selection moves to the next text");
        labels.PlaceLabel(new vec3(1.0f, 2.0f, 3.0f), 0.5f);
        PlacedLabelInfo nearest = labels.GetNearestLabel(new vec3(1.0f, 2.0f, 3.02f), null);
        check(nearest != null && nearest.text == "Dendrite", "the nearest label reaches the host");
        labels.MoveLabel(nearest.position, new vec3(4.0f, 2.0f, 3.0f));
        labels.SaveMovedLabel(nearest, new vec3(1.0f, 2.0f, 3.0f));
        labels.Dispose();

        var reopened = new LabelManager();
        reopened.InjectDB(db);
        PlacedLabelInfoVector placed = reopened.GetPlacedLabels();
        check(placed.Count == 1 && placed[0].text == "Dendrite" && placed[0].position.x == 4.0f &&
                  placed[0].scale == 0.5f,
              "a moved label comes back from the store at its new place with its scale");
        reopened.Dispose();
    }
}
