#pragma once
#include "foundation/multivariatedata/DataTable.h"
#include "interactiveobject/InteractiveObject.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class ProjectServices;

namespace MVD
{
// Where a multivariate view takes its table from: none, the stored table, the mask
// statistics, the stored table against the annotated masks.
enum DataSource : int
{
    DataSource_None = 0,
    DataSource_Stored = 1,
    DataSource_MaskStatistics = 2,
    DataSource_AnnotatedMasks = 3,
};

// Stand-in: one row of a table as a scatter plot draws it.
struct VisualizationPoint
{
    glm::ivec4 color{0}; // RGBA, 0 to 255
    std::string key;     // the row key
};

// Stand-in: a scatter-plot view of a table. It keeps its table, axes, placement and
// callbacks and draws nothing.
class Visualization
{
public:
    using PointCallback = std::function<void(const VisualizationPoint&)>;
    using ColorCallback = std::function<bool(const std::string&, std::vector<VisualizationPoint>&)>;

    Visualization(ProjectServices* /*core*/, DataTable table) : m_table(std::move(table)) {}

    // Axis i becomes column i where the table has one, else -1.
    void SetDataTable(const DataTable& table)
    {
        m_table = table;
        for (int i = 0; i < 4; ++i)
            m_axes[i] = i < int(m_table.GetColumns().size()) ? i : -1;
    }
    DataTable& GetDataTable() { return m_table; }
    glm::ivec4 GetAxisIndex() const { return m_axes; }
    void SetAxisIndex(const glm::ivec4& axes) { m_axes = axes; }
    void SetObjectTransform(const glm::mat4& transform) { m_object->SetFromMatrix(transform); }
    glm::mat4 GetObjectTransform() const { return m_object->GetModelMatrix(); }
    const InteractiveObjectPtr& GetObject() const { return m_object; }
    void CreateStack() {}
    // Takes its table again from its data source.
    void Refresh() {}
    void Update(float /*seconds*/) {}
    void ClearScene() {}
    void SetOnPointSelected(PointCallback callback) { m_onPointSelected = std::move(callback); }
    void SetOnPointHovered(PointCallback callback) { m_onPointHovered = std::move(callback); }
    void SetOnCustomizeColors(ColorCallback callback) { m_onCustomizeColors = std::move(callback); }
    // What a plot would call; tests reach the owner's callbacks through these.
    const PointCallback& GetOnPointSelected() const { return m_onPointSelected; }
    const PointCallback& GetOnPointHovered() const { return m_onPointHovered; }
    const ColorCallback& GetOnCustomizeColors() const { return m_onCustomizeColors; }

private:
    DataTable m_table;
    glm::ivec4 m_axes{-1};
    InteractiveObjectPtr m_object = std::make_shared<InteractiveBox>();
    PointCallback m_onPointSelected;
    PointCallback m_onPointHovered;
    ColorCallback m_onCustomizeColors;
};
} // namespace MVD
