// Arrows and boxes from the C# host: a manager over a store of its own, the records it
// writes, picking, deletion and the lists the host reads.
using System;
using System.IO;

static class DecorationsHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        DBAccessor db = DBAccessor.Open(Path.Combine(folder, "decorations"), true);
        var decorations = new DecoratorToolManager();
        decorations.InjectDB(db);
        decorations.PushArrow(new vec4(0.0f, 0.0f, 0.0f, 1.0f), new vec4(2.0f, 0.0f, 0.0f, 1.0f),
                              0.1f, new ivec4(255, 0, 0, 255));
        decorations.PushBox(new vec4(1.0f, 1.0f, 1.0f, 1.0f), new vec4(0.0f, 0.0f, 0.0f, 1.0f),
                            0.01f, new ivec4(0, 0, 255, 255));
        ArrowList arrows = decorations.GetArrowContainer();
        BoxList boxes = decorations.GetBoxContainer();
        check(arrows.Count == 1 && Math.Abs(arrows[0].length - 2.0f) < 1e-6f &&
                  boxes.Count == 1 && boxes[0].min.x == 0.0f && boxes[0].max.z == 1.0f,
              "the arrows and boxes reach the host");
        check(db.Exists("default::arrowDecorations::0") && db.Exists("default::boxDecorations::0"),
              "each mark is a record of the store");
        decorations.SelectArrow(new vec4(1.0f, 0.05f, 0.0f, 1.0f));
        decorations.DeleteSelectedArrows();
        check(decorations.GetArrowContainer().Count == 0 && decorations.GetNextArrowId() == 1,
              "a picked arrow is deleted and its id not reused");
        decorations.Dispose();
    }
}
