#include "foundation/multivariatedata/visualization/Visualization.h"

#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/IntColumn.h"
#include "foundation/multivariatedata/StringColumn.h"
#include "interactiveobject/ObjectScene.h"
#include "projectfileio/DBAccessor.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace MVD
{
namespace
{
const char* const k_sceneGroup = "MVD";
const glm::ivec4 k_pointColor(255, 30, 10, 255);

// The colour ramp from red at the minimum through blue in the middle to green at the
// maximum, each channel truncated toward zero.
glm::ivec4 RampColor(float v, float min, float max)
{
    if (max == min)
        return glm::ivec4(255, 0, 0, 255);
    const float t = (v - min) / (max - min) * 255.0f;
    const auto channel = [](float d) { return int(std::max(255.0f - 2.0f * std::fabs(d), 0.0f)); };
    return glm::ivec4(channel(t), channel(t - 255.0f), channel(t - 127.5f), 255);
}
} // namespace

Visualization::Visualization(std::shared_ptr<VisualizationServices> services,
                             const DataTable& table)
    : m_services(std::move(services)), m_dataTable(table), m_box(std::make_shared<InteractiveBox>())
{
    for (int slot = 0; slot < 4; ++slot)
        m_axisIndex[slot] = DefaultAxis(slot);
    m_box->SetSize(glm::vec3(1.0f));
    m_box->SetOnHoverEnd([this](bool primaryHand) { OnFrameHoverEnd(primaryHand); });
}

Visualization::~Visualization()
{
    // The frame and the spheres may outlive the plot in the object scene or in a tool's
    // hand; their callbacks must not reach it then.
    m_box->SetOnHoverEnd(nullptr);
    for (VisualizationPoint& point : m_points)
        if (point.sphere)
        {
            point.sphere->SetOnHoverBegin(nullptr);
            point.sphere->SetOnHoverEnd(nullptr);
            point.sphere->SetOnRelease(nullptr);
            point.sphere->SetOnDeselect(nullptr);
        }
}

int Visualization::DefaultAxis(int slot) const
{
    return int(m_dataTable.GetColumns().size()) > slot ? slot : -1;
}

bool Visualization::IsColumn(int index) const
{
    return index >= 0 && index < int(m_dataTable.GetColumns().size());
}

void Visualization::SetDataTable(const DataTable& table)
{
    if (&table != &m_dataTable)
        m_dataTable = table;
    for (int slot = 0; slot < 4; ++slot)
        m_axisIndex[slot] = DefaultAxis(slot);
}

float Visualization::PointSize(size_t n)
{
    return std::min(std::max(0.1f / float(std::max<size_t>(n, 1)), 0.002f), 0.025f);
}

float Visualization::LargePointSize(size_t n)
{
    return std::max(1.1f * PointSize(n), 0.008f);
}

glm::vec3 Visualization::ToWorld(const glm::vec3& p) const
{
    return glm::vec3(m_box->GetModelMatrix() * glm::vec4(p, 1.0f));
}

void Visualization::ClearScene()
{
    if (ObjectScene* scene = m_services ? m_services->GetObjectScene() : nullptr)
        scene->ClearGroup(k_sceneGroup);
    m_hovered = {};
    m_selected = {};
    m_lastDeselected = {};
}

void Visualization::Refresh()
{
    ClearScene();
    m_points.clear();
    for (const std::shared_ptr<Column>& column : m_dataTable.GetColumns())
        column->Clear();
}

void Visualization::Fill(int slot, const Column& column)
{
    const float min = column.GetMin();
    const float max = column.GetMax();
    size_t r = 0;
    // A missing cell (empty or unparsable) keeps the point at the axis' foot and its
    // colour, instead of placing it at the missing marker far outside the plot.
    const auto place = [&](std::string_view key, float v, bool missing)
    {
        if (r >= m_points.size())
        {
            VisualizationPoint point;
            point.color = k_pointColor;
            point.key = std::string(key);
            point.isValid = true;
            m_points.push_back(std::move(point));
        }
        VisualizationPoint& point = m_points[r++];
        if (missing)
            return;
        if (slot < 3)
            point.position[slot] = max == min ? 0.0f : (v - min) / (max - min);
        else
            point.color = RampColor(v, min, max);
    };
    switch (column.GetType())
    {
    case ColumnType::Float:
        static_cast<const FloatColumn&>(column).GetValues().ForEach(
            [&](std::string_view key, float v) { place(key, v, v == FloatColumn::kMissing); });
        break;
    case ColumnType::Int:
        static_cast<const IntColumn&>(column).GetValues().ForEach(
            [&](std::string_view key, int32_t v)
            { place(key, float(v), v == IntColumn::kMissing); });
        break;
    case ColumnType::String:
    {
        const auto& texts = static_cast<const StringColumn&>(column);
        texts.ForEach([&](std::string_view key, const std::string& text)
                      { place(key, float(texts.GetCode(text)), false); });
        break;
    }
    default:
        break;
    }
}

void Visualization::CreateStack()
{
    ClearScene();
    m_points.clear();
    m_showColorLegend = true;
    const std::vector<std::shared_ptr<Column>>& columns = m_dataTable.GetColumns();
    for (int slot = 0; slot < 4; ++slot)
    {
        // Indices outside the table (a negative stored one, say) hold no column.
        if (!IsColumn(m_axisIndex[slot]))
            continue;
        const Column& column = *columns[size_t(m_axisIndex[slot])];
        Fill(slot, column);
        if (slot == 3 && m_onCustomizeColors)
            m_showColorLegend = !m_onCustomizeColors(column.GetName(), m_points);
    }

    const size_t n = m_points.size();
    std::vector<InteractiveObjectPtr> spheres;
    spheres.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        auto sphere = std::make_shared<InteractiveSphere>();
        InteractiveSphere* raw = sphere.get();
        // The spheres find their point by position; a sphere left over from an earlier
        // stack (held by a tool) finds none.
        const auto mine = [this, i, raw]
        { return i < m_points.size() && m_points[i].sphere.get() == raw; };
        sphere->SetOnHoverBegin(
            [this, i, mine](bool primary)
            {
                if (mine())
                    OnPointHoverBegin(i, primary);
            });
        sphere->SetOnRelease(
            [this, i, mine]
            {
                if (mine())
                    OnPointReleased(i);
            });
        sphere->SetOnDeselect(
            [this, mine]
            {
                if (mine())
                    OnPointDeselected();
            });
        sphere->SetOnHoverEnd(
            [this, i, mine](bool primary)
            {
                if (mine())
                    OnPointHoverEnd(i, primary);
            });
        sphere->SetHapticOnHover(n < 30);
        sphere->SetGrabPriority(1);
        sphere->SetPosition(ToWorld(m_points[i].position));
        m_points[i].sphere = sphere;
        spheres.push_back(std::move(sphere));
    }

    for (VisualizationPoint& point : m_points)
    {
        VisualizationPoint* slot = point.IsSamePoint(m_hovered[0])   ? &m_hovered[0]
                                   : point.IsSamePoint(m_hovered[1]) ? &m_hovered[1]
                                   : point.IsSamePoint(m_selected)   ? &m_selected
                                                                     : nullptr;
        if (!slot)
            continue;
        point.text = DescribePoint(point);
        *slot = point;
    }

    if (ObjectScene* scene = m_services ? m_services->GetObjectScene() : nullptr)
        scene->AddObjects(spheres, k_sceneGroup);
}

std::string Visualization::DescribePoint(const VisualizationPoint& point) const
{
    std::ostringstream text;
    const std::vector<std::shared_ptr<Column>>& columns = m_dataTable.GetColumns();
    for (size_t c = 0; c < columns.size(); ++c)
    {
        const Column& column = *columns[c];
        const bool highlighted = glm::any(glm::equal(m_axisIndex, glm::ivec4(int(c))));
        if (highlighted)
            text << "<c#FFFF00FF>*";
        text << column.GetName() << ": ";
        if (highlighted)
            text << "</c>";
        switch (column.GetType())
        {
        case ColumnType::Float:
            if (const float* v =
                    static_cast<const FloatColumn&>(column).GetValues().Find(point.key);
                v && *v != FloatColumn::kMissing)
                text << *v;
            break;
        case ColumnType::Int:
            if (const int32_t* v =
                    static_cast<const IntColumn&>(column).GetValues().Find(point.key);
                v && *v != IntColumn::kMissing)
                text << *v;
            break;
        case ColumnType::String:
            try
            {
                text << static_cast<const StringColumn&>(column).GetText(point.key);
            }
            catch (const std::out_of_range&)
            {
                // The row has no cell in this column.
            }
            break;
        default:
            break;
        }
        text << '\n';
    }
    return text.str();
}

void Visualization::SetAxisColumn(int column, int slot)
{
    if (slot < 0 || slot > 3 || column < -1 || column >= int(m_dataTable.GetColumns().size()))
        return;
    m_axisIndex[slot] = column;
    if (m_isSynced && m_services)
        m_services->PublishAxisIndex(m_axisIndex);
}

void Visualization::LoadAxisIndex(const ProjectIO::DBAccessor& accessor)
{
    const glm::ivec4 stored = accessor.GetNamedValue<glm::ivec4>("mvdAxisIndex", glm::ivec4(0));
    if (stored == glm::ivec4(0))
        return;
    const int count = int(m_dataTable.GetColumns().size());
    for (int slot = 0; slot < 4; ++slot)
        m_axisIndex[slot] = stored[slot] < count ? stored[slot] : DefaultAxis(slot);
}

void Visualization::SetIsVisible(bool visible)
{
    m_isVisible = visible;
    m_box->SetEnabled(visible);
}

void Visualization::OnPointHoverBegin(size_t index, bool primaryHand)
{
    if (m_selected.isValid)
        return;
    VisualizationPoint& point = m_points[index];
    point.text = DescribePoint(point);
    VisualizationPoint& slot = m_hovered[primaryHand ? 0 : 1];
    slot = point;
    if (m_onPointHovered)
        m_onPointHovered(slot);
}

void Visualization::OnPointHoverEnd(size_t /*index*/, bool primaryHand)
{
    if (m_selected.isValid)
        return;
    m_lastDeselected = {};
    m_hovered[primaryHand ? 0 : 1] = {};
    if (m_onPointHovered)
        m_onPointHovered(VisualizationPoint());
}

void Visualization::OnPointReleased(size_t index)
{
    VisualizationPoint& point = m_points[index];
    if (point.IsSamePoint(m_hovered[0]) || point.IsSamePoint(m_hovered[1]) ||
        point.IsSamePoint(m_lastDeselected))
    {
        point.text = DescribePoint(point);
        m_selected = point;
        m_hovered = {};
        m_lastDeselected = {};
    }
    else if (m_selected.isValid)
    {
        m_lastDeselected = m_selected;
        m_selected = {};
    }
    if (m_onPointSelected)
        m_onPointSelected(m_selected);
}

void Visualization::OnPointDeselected()
{
    m_selected = {};
    if (m_onPointSelected)
        m_onPointSelected(m_selected);
}

void Visualization::OnFrameHoverEnd(bool primaryHand)
{
    for (VisualizationPoint& point : m_points)
    {
        if (!point.sphere)
            continue;
        InteractiveSphere& sphere = *point.sphere;
        const bool hovered =
            primaryHand ? sphere.GetHoveredPrimary() : sphere.GetHoveredSecondary();
        if (!hovered)
            continue;
        if (sphere.onHoverEnd)
            sphere.onHoverEnd(primaryHand);
        if (primaryHand)
            sphere.SetHoveredPrimary(false);
        else
            sphere.SetHoveredSecondary(false);
    }
    m_hovered = {};
}

void Visualization::ShareFrame()
{
    if (!m_services)
        return;
    if (m_box->GetMoved())
    {
        m_services->PublishTransform(m_box->GetModelMatrix());
        if (!m_box->GetGrabbed())
            m_box->SetMoved(false);
        return;
    }
    if (m_box->GetGrabbed())
        return;
    const glm::mat4 shared = m_services->GetSharedTransform();
    if (shared != glm::mat4(0.0f) && shared != m_box->GetModelMatrix())
        m_box->SetFromMatrix(shared);
}

void Visualization::Update()
{
    if (!m_isVisible)
        return;
    if (m_dataTable.GetRefreshNeeded())
    {
        CreateStack();
        m_dataTable.SetRefreshNeeded(false);
    }
    ShareFrame();
    if (m_isSynced && m_services)
    {
        // A peer's choice is taken only where it names columns of this table: another
        // participant may show another table, and a column past the end has no cells.
        const glm::ivec4 shared = m_services->GetSharedAxisIndex();
        bool valid = true;
        for (int slot = 0; slot < 4; ++slot)
            valid = valid && (shared[slot] == -1 || IsColumn(shared[slot]));
        if (shared != m_axisIndex && shared != glm::ivec4(0) && valid)
        {
            m_axisIndex = shared;
            CreateStack();
        }
    }
    GeometryRenderer* renderer = m_services ? m_services->GetGeometryRenderer() : nullptr;
    if (renderer)
    {
        DrawGrid(*renderer);
        DrawAxes(*renderer);
        DrawColorLegend(*renderer);
    }
    DrawPoints(renderer);
    if (renderer)
    {
        const std::array<VisualizationPoint, 3> texts{m_hovered[0], m_hovered[1], m_selected};
        for (const VisualizationPoint& point : texts)
            DrawPointText(*renderer, point);
    }
}
} // namespace MVD
