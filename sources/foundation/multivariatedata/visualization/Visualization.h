#pragma once
#include "common/VeApi.h"
#include "foundation/multivariatedata/DataTable.h"
#include "foundation/multivariatedata/visualization/DataSource.h"
#include "foundation/multivariatedata/visualization/VisualizationPoint.h"
#include "foundation/multivariatedata/visualization/VisualizationServices.h"

#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace ProjectIO
{
class DBAccessor;
}

namespace MVD
{
// A 3-D scatter plot of one table standing beside the volume: columns of the table on
// the x, y and z axes of a grabbable unit cube and a fourth column as the points'
// colour, with a 5 x 5 grid, axis labels and a colour legend. Every point is a pickable
// sphere in the object scene's group "MVD"; the VR tools hover and click them through
// the sphere's callbacks:
//
//   idle      no hovered, no selected point: every point in its own colour, size s
//   hovering  a hand hovers a point: hovered points large, every other one small, grey
//   selected  a clicked point: only it is drawn, large; hover changes are ignored
//
// A click on a hovered point (or on the point deselected last) selects it, a second
// click or a click on another object deselects it. The owner learns of both through
// its callbacks and may recolour the points. Frame and axis choice are shared with the
// other participants through the services. Main thread only.
class VE_API Visualization
{
public:
    using PointCallback = std::function<void(const VisualizationPoint&)>;
    using ColorCallback = std::function<bool(const std::string&, std::vector<VisualizationPoint>&)>;

    // services may be null: the plot then draws, registers and shares nothing.
    Visualization(std::shared_ptr<VisualizationServices> services, const DataTable& table);
    ~Visualization();
    Visualization(const Visualization&) = delete;
    Visualization& operator=(const Visualization&) = delete;

    // Copies the table (columns shared) and takes the default axes again: axis i is
    // column i where the table has one, else -1. The points are not rebuilt.
    void SetDataTable(const DataTable& table);
    DataTable& GetDataTable() { return m_dataTable; }
    // Rebuilds every point, sphere and colour from the table and the axes.
    void CreateStack();
    // Empties the scene, the points and every column (also in the tables sharing them).
    void Refresh();
    // Empties the object-scene group and every hovered and selected slot.
    void ClearScene();
    // Once per frame while the plot's data source is the current one: rebuild when the
    // table asks for it, share or adopt the frame and the axes, draw.
    void Update();

    glm::ivec4 GetAxisIndex() const { return m_axisIndex; }
    // Slot 0-2 an axis, 3 the colour; column -1 for none. Anything out of range is
    // ignored. The caller rebuilds with CreateStack.
    void SetAxisColumn(int column, int slot);
    // The stored axis choice "mvdAxisIndex" of the store's experiment, where one is
    // stored; components beyond the columns fall back to the slot's default.
    void LoadAxisIndex(const ProjectIO::DBAccessor& accessor);

    bool GetIsVisible() const { return m_isVisible; }
    // A hidden plot cannot be grabbed; its spheres stay in the scene.
    void SetIsVisible(bool visible);
    bool GetIsSynced() const { return m_isSynced; }
    void SetIsSynced(bool synced) { m_isSynced = synced; }
    std::array<bool, 2> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(const std::array<bool, 2>& dirty) { m_areMenusDirty = dirty; }
    bool GetShowColorLegend() const { return m_showColorLegend; }

    void SetOnPointSelected(PointCallback callback) { m_onPointSelected = std::move(callback); }
    void SetOnPointHovered(PointCallback callback) { m_onPointHovered = std::move(callback); }
    void SetOnCustomizeColors(ColorCallback callback) { m_onCustomizeColors = std::move(callback); }

    // The frame: the owner places it and registers it in the object scene.
    std::shared_ptr<InteractiveBox> GetInteractiveObject() const { return m_box; }

    const std::vector<VisualizationPoint>& GetPoints() const { return m_points; }
    const VisualizationPoint& GetHovered(bool primaryHand) const
    {
        return m_hovered[primaryHand ? 0 : 1];
    }
    const VisualizationPoint& GetSelected() const { return m_selected; }
    // The point sizes for n points: normal and large (hovered, selected, pick radius).
    static float PointSize(size_t n);
    static float LargePointSize(size_t n);
    // The text of a point: one line per column, the columns on an axis highlighted.
    std::string DescribePoint(const VisualizationPoint& point) const;
    // The plot's unit cube to the world.
    glm::vec3 ToWorld(const glm::vec3& p) const;

private:
    int DefaultAxis(int slot) const;
    bool IsColumn(int index) const;
    void Fill(int slot, const Column& column);
    void OnPointHoverBegin(size_t index, bool primaryHand);
    void OnPointHoverEnd(size_t index, bool primaryHand);
    void OnPointReleased(size_t index);
    void OnPointDeselected();
    void OnFrameHoverEnd(bool primaryHand);
    void ShareFrame();
    void DrawGrid(GeometryRenderer& renderer) const;
    void DrawAxes(GeometryRenderer& renderer) const;
    void DrawColorLegend(GeometryRenderer& renderer) const;
    // Also places the spheres, with or without a renderer.
    void DrawPoints(GeometryRenderer* renderer);
    void DrawPointText(GeometryRenderer& renderer, const VisualizationPoint& point) const;
    void DrawLabel(GeometryRenderer& renderer, const std::string& text, const glm::vec3& at,
                   float size) const;

    std::shared_ptr<VisualizationServices> m_services;
    DataTable m_dataTable;
    std::vector<VisualizationPoint> m_points;
    std::shared_ptr<InteractiveBox> m_box;
    std::array<VisualizationPoint, 2> m_hovered;
    VisualizationPoint m_selected;
    VisualizationPoint m_lastDeselected;
    PointCallback m_onPointSelected;
    PointCallback m_onPointHovered;
    ColorCallback m_onCustomizeColors;
    bool m_isVisible = true;
    bool m_isSynced = true;
    bool m_showColorLegend = true;
    std::array<bool, 2> m_areMenusDirty{false, false};
    glm::ivec4 m_axisIndex{-1};
};
} // namespace MVD
