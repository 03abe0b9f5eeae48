#pragma once
#include "foundation/multivariatedata/DataTable.h"
#include "interactiveobject/InteractiveObject.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>

class Core;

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

// Stand-in: a scatter-plot view of a table. It keeps its table, axes and placement and
// draws nothing.
class Visualization
{
public:
    using PointCallback = std::function<void(int)>;
    using ColorCallback = std::function<void()>;

    Visualization(Core* /*core*/, DataTable table) : m_table(std::move(table)) {}

    // Axis i becomes column i where the table has one, else -1.
    void SetDataTable(const DataTable& table)
    {
        m_table = table;
        for (int i = 0; i < 4; ++i)
            m_axes[i] = i < int(table.columns.size()) ? i : -1;
    }
    const DataTable& GetDataTable() const { return m_table; }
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
    void SetPointSelectedCallback(PointCallback callback) { m_selected = std::move(callback); }
    void SetPointHoveredCallback(PointCallback callback) { m_hovered = std::move(callback); }
    void SetCustomizeColorsCallback(ColorCallback callback) { m_colors = std::move(callback); }
    bool HasCallbacks() const { return m_selected && m_hovered && m_colors; }

private:
    DataTable m_table;
    glm::ivec4 m_axes{-1};
    InteractiveObjectPtr m_object = std::make_shared<InteractiveBox>();
    PointCallback m_selected;
    PointCallback m_hovered;
    ColorCallback m_colors;
};
} // namespace MVD
