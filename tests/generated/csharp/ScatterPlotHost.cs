// Scatter plots from the C# host: a CSV file written by the host, ingested into a store of
// its own and read back as a table, its points scaled to the plot's cube and coloured
// along the ramp, and a point hovered, selected and deselected as a controller does it.
using System;
using System.IO;
using System.Linq;

static class ScatterPlotHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        string csv = Path.Combine(folder, "cells.csv");
        File.WriteAllText(csv, "width,height,depth,kind\n1,10,3,b\n3,30,1,c\n2,20,2,a\n");
        DBAccessor db = DBAccessor.Open(Path.Combine(folder, "plot"), true);
        var loader = new Loader(db);
        check(loader.IngestFromCSV(csv, true), "the host's CSV is ingested");
        DataTable table = loader.LoadDataTable("cells");
        check(table.GetColumns().Count == 4 && table.GetColumns()[3].GetColumnType() == 2,
              "the stored table comes back with its text column");

        var plot = new Visualization(null, table);
        plot.CreateStack();
        VisualizationPointVector points = plot.GetPoints();
        check(points.Count == 3 && points[0].key == "0" && points[2].key == "2" &&
                  points[1].position.x == 1.0f && points[1].position.y == 1.0f &&
                  points[1].position.z == 0.0f && points[2].position.x == 0.5f &&
                  points[0].position.z == 1.0f,
              "the points stand at their scaled columns");
        // Categories a, b, c: red, blue, green.
        check(points[0].color.z == 255 && points[0].color.x == 0 && points[1].color.y == 255 &&
                  points[2].color.x == 255 && points[2].color.w == 255,
              "a text colour column colours its categories along the ramp");

        plot.HoverPoint(1, true);
        check(plot.GetHovered(true).isValid && plot.GetHovered(true).key == "1" &&
                  plot.GetHovered(true).text.Contains("<c#FFFF00FF>*width: </c>3"),
              "a hovered point shows its values");
        plot.ClickPoint(1);
        check(plot.GetSelected().key == "1" && !plot.GetHovered(true).isValid,
              "a click selects the hovered point");
        plot.ClickPoint(1);
        check(!plot.GetSelected().isValid, "a second click deselects it");
        plot.SetAxisColumn(7, 0);
        check(plot.GetAxisIndex().x == 0, "an axis past the columns is refused");
        plot.Dispose();
        db.Dispose();
    }
}
