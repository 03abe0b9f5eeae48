// The drawing of the scatter plot: grid, axes, legend, points and the texts of the
// hovered and selected points, all through the geometry renderer.
#include "foundation/multivariatedata/visualization/Visualization.h"

#include "foundation/multivariatedata/StringColumn.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <cstdio>

namespace MVD
{
namespace
{
const glm::ivec4 k_white(255, 255, 255, 255);

std::string Format(const char* format, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, double(value));
    return text;
}

// Where category m of a text column of `count` categories stands on its axis.
float CategoryAt(size_t m, size_t count)
{
    return count > 1 ? float(m) / float(count - 1) : 0.0f;
}
} // namespace

void Visualization::DrawLabel(GeometryRenderer& renderer, const std::string& text,
                              const glm::vec3& at, float size) const
{
    LabelTextureFactory* labels = m_services ? m_services->GetLabelTextureFactory() : nullptr;
    if (!labels)
        return;
    TextEngine& engine = TextEngine::Instance();
    const int32_t style = engine.GetFontStyle("Large");
    const glm::ivec2 pixels = engine.MeasureText(text, style);
    const Qe::TexturePtr texture =
        labels->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), style, &pixels, true);
    renderer.SetBillboardTexture(texture, pixels, pixels / 2);
    renderer.AddVertex(at, size, k_white);
    renderer.EmitBillboards();
}

void Visualization::DrawGrid(GeometryRenderer& renderer) const
{
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            for (int k = 0; k < 3; ++k)
            {
                glm::vec3 p(0.0f);
                p[k] = 0.25f * float(i);
                p[(k + 1) % 3] = 0.25f * float(j);
                glm::vec3 q = p;
                q[(k + 2) % 3] = 1.0f;
                renderer.AddVertex(ToWorld(p), 0.001f, glm::ivec4(35, 35, 35, 35));
                renderer.AddVertex(ToWorld(q), 0.001f, glm::ivec4(35, 35, 35, 35));
                renderer.EmitCylinders();
            }
}

void Visualization::DrawAxes(GeometryRenderer& renderer) const
{
    const float scale = m_box->GetScale();
    const std::vector<std::shared_ptr<Column>>& columns = m_dataTable.GetColumns();
    for (int k = 0; k < 3; ++k)
    {
        if (!IsColumn(m_axisIndex[k]))
            continue;
        glm::vec3 end(0.0f);
        end[k] = 1.0f;
        renderer.AddVertex(ToWorld(glm::vec3(0.0f)), 0.005f * scale, glm::ivec4(10, 10, 10, 255));
        renderer.AddVertex(ToWorld(end), 0.005f * scale, glm::ivec4(10, 10, 10, 255));
    }
    renderer.EmitCylinders();

    TextEngine::Instance().SetDPI(72, 72);
    for (int k = 0; k < 3; ++k)
    {
        if (!IsColumn(m_axisIndex[k]))
            continue;
        const Column& column = *columns[size_t(m_axisIndex[k])];
        const auto at = [&](float along)
        {
            glm::vec3 p(-0.01f);
            p[k] = along;
            return ToWorld(p);
        };
        if (column.GetType() == ColumnType::String)
        {
            const std::map<std::string, int>& categories = column.GetCategories();
            size_t m = 0;
            for (const auto& category : categories)
                DrawLabel(renderer, category.first, at(CategoryAt(m++, categories.size())),
                          0.0005f * scale);
            continue;
        }
        DrawLabel(renderer, column.GetName(), at(0.5f), 0.0005f * scale);
        DrawLabel(renderer,
                  Format(column.GetType() == ColumnType::Float ? "%.3f" : "%.f", column.GetMax()),
                  at(1.0f), 0.0005f * scale);
    }
}

void Visualization::DrawColorLegend(GeometryRenderer& renderer) const
{
    if (!m_showColorLegend || !IsColumn(m_axisIndex[3]))
        return;
    const float scale = m_box->GetScale();
    renderer.AddVertex(ToWorld(glm::vec3(1.0f, 1.0f, 1.0f)), 0.005f * scale,
                       glm::ivec4(0, 255, 0, 255));
    renderer.AddVertex(ToWorld(glm::vec3(1.0f, 1.0f, 0.5f)), 0.005f * scale,
                       glm::ivec4(0, 0, 255, 255));
    renderer.AddVertex(ToWorld(glm::vec3(1.0f, 1.0f, 0.0f)), 0.005f * scale,
                       glm::ivec4(255, 0, 0, 255));
    renderer.EmitCylinders();

    TextEngine::Instance().SetDPI(72, 72);
    const Column& column = *m_dataTable.GetColumns()[size_t(m_axisIndex[3])];
    const auto at = [&](float z) { return ToWorld(glm::vec3(1.01f, 1.01f, z)); };
    if (column.GetType() == ColumnType::String)
    {
        const std::map<std::string, int>& categories = column.GetCategories();
        size_t m = 0;
        for (const auto& category : categories)
            DrawLabel(renderer, category.first, at(CategoryAt(m++, categories.size())),
                      0.0005f * scale);
        return;
    }
    const char* format = column.GetType() == ColumnType::Float ? "%.3f" : "%.0f";
    DrawLabel(renderer, column.GetName(), at(0.5f), 0.0005f * scale);
    DrawLabel(renderer, Format(format, column.GetMax()), at(1.0f), 0.0005f * scale);
    DrawLabel(renderer, Format(format, column.GetMin()), at(0.0f), 0.0005f * scale);
}

void Visualization::DrawPoints(GeometryRenderer* renderer)
{
    const size_t n = m_points.size();
    const float s = PointSize(n);
    const float b = LargePointSize(n);
    const bool hovering = m_hovered[0].isValid || m_hovered[1].isValid;
    const glm::mat4 frame = m_box->GetModelMatrix();
    for (VisualizationPoint& point : m_points)
    {
        float size = s;
        glm::ivec4 color = point.color;
        if (m_selected.isValid)
        {
            if (!point.IsSamePoint(m_selected))
                continue;
            size = b;
        }
        else if (hovering)
        {
            if (point.IsSamePoint(m_hovered[0]) || point.IsSamePoint(m_hovered[1]))
                size = b;
            else
            {
                size = 0.25f * s;
                color = glm::ivec4(100, 100, 100, 100);
            }
        }
        const glm::vec3 at = ToWorld(point.position);
        if (renderer)
            renderer->AddVertex(at, size, color);
        if (point.sphere)
        {
            glm::mat4 placed = frame;
            placed[3] = glm::vec4(at, 1.0f);
            point.sphere->SetRadius(b);
            point.sphere->SetFromMatrix(placed);
        }
    }
    if (renderer)
        renderer->EmitSWCSpheres();
}

void Visualization::DrawPointText(GeometryRenderer& renderer, const VisualizationPoint& point) const
{
    LabelTextureFactory* labels = m_services ? m_services->GetLabelTextureFactory() : nullptr;
    if (!point.isValid || !labels)
        return;
    TextEngine& engine = TextEngine::Instance();
    const int32_t style = engine.GetFontStyle("ScaleBar");
    const glm::ivec2 pixels = engine.MeasureText(point.text, style);
    const Qe::TexturePtr texture = labels->GetLabelTexture(
        point.text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), style, &pixels, true);
    glm::vec3 at = ToWorld(point.position);
    at.z += float(pixels.y) * 0.00033333333f + 0.1f / float(std::max<size_t>(m_points.size(), 1));
    renderer.SetBillboardTexture(texture, pixels, pixels / 2);
    renderer.AddVertex(at, 0.0005f, k_white);
    renderer.EmitBillboards();
}
} // namespace MVD
