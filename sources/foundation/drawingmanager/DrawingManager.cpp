#include "foundation/drawingmanager/DrawingManager.h"

#include "foundation/drawingmanager/DrawingServices.h"
#include "foundation/drawingmanager/detail/DrawingStore.h"
#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/Texture.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

#include <cmath>
#include <glm/geometric.hpp>

namespace
{
constexpr const char* kDrawingsKey = "drawings";

// The palette of the drawing tool; the last colour is its eraser.
const glm::ivec3 kPalette[] = {{255, 0, 15},  {255, 127, 0}, {255, 240, 15}, {0, 240, 15},
                               {0, 255, 255}, {0, 0, 255},   {139, 0, 139},  {255, 255, 255}};

// A colour component truncated to an integer and taken as a byte; what no integer holds
// (a peer's NaN) is 0.
uint8_t ColourByte(float c)
{
    return std::isfinite(c) && std::fabs(c) < 2147483520.0f ? uint8_t(int32_t(c)) : uint8_t(0);
}
} // namespace

DrawingManager::DrawingManager() : m_userDrawings(kUserSlots), m_lastReceivedNodes(kUserSlots)
{
    const bool gl = OpenGL::Get().IsLoaded();
    if (gl)
        m_shader = ShaderCache::Instance().GetProgram("FlatLitBrush.fs", "FlatLitBrush.vs",
                                                      "FlatLitBrush.gs");
    for (const glm::ivec3& colour : kPalette)
    {
        if (gl)
        {
            const uint8_t texel[4] = {uint8_t(colour.r), uint8_t(colour.g), uint8_t(colour.b), 255};
            std::shared_ptr<Qe::Texture> texture = Qe::Texture::Create();
            auto& api = OpenGL::Get();
            texture->Bind(0);
            api.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            api.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            texture->Unbind();
            texture->m_width = texture->m_height = 1;
            m_colorTextures.push_back(std::move(texture));
        }
        m_palette.push_back(colour);
    }
}

DrawingManager::~DrawingManager() = default;

void DrawingManager::InjectServices(std::shared_ptr<DrawingServices> services)
{
    m_services = std::move(services);
}

int DrawingManager::LocalSlot() const
{
    const int id = m_services ? m_services->GetUserId() : -1;
    return id >= 0 && id < kUserSlots ? id : 0;
}

void DrawingManager::Save()
{
    if (m_services && m_services->IsActiveState())
        return;
    std::string key;
    if (m_db.IsOpen() && m_db.FormKey(kDrawingsKey, key))
        m_db.PutRaw(key, DrawingStore::Encode(m_userDrawings[size_t(LocalSlot())]));
}

void DrawingManager::InjectDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
    for (Drawing& drawing : m_userDrawings)
        drawing.clear();
    m_undoneStrokes.clear();
    m_undoneIsCleared = false;
    std::string key;
    std::string bytes;
    if (!m_db.FormKey(kDrawingsKey, key) || !m_db.GetRaw(key, bytes))
        return;
    std::string problem;
    m_userDrawings[0] = DrawingStore::Decode(bytes, &problem);
    if (!problem.empty())
        VE_LOG_WARNING("The stored drawing is damaged (%s); its first %zu strokes are kept.",
                       problem.c_str(), m_userDrawings[0].size());
}

// ---- Strokes ----

void DrawingManager::AddStroke(const Stroke& stroke)
{
    if (stroke.empty())
    {
        VE_LOG_WARNING("A stroke without points is not added to the drawing.");
        return;
    }
    // Connected, the tool has sent the points one by one already; the session keeps them.
    if (m_services && m_services->GetMultiplayerState() == 2)
    {
        m_userDrawings[size_t(LocalSlot())].push_back(stroke);
        return;
    }
    m_userDrawings[0].push_back(stroke);
    Save();
}

void DrawingManager::DeleteStroke(int index)
{
    Drawing& drawing = m_userDrawings[size_t(LocalSlot())];
    if (index < 0 || size_t(index) >= drawing.size())
    {
        VE_LOG_WARNING("There is no stroke %d to erase in a drawing of %zu.", index,
                       drawing.size());
        return;
    }
    drawing.erase(drawing.begin() + index);
    Save();
}

void DrawingManager::ClearDrawings(bool skipStore)
{
    if (!m_services || m_services->GetUserId() == -1)
    {
        m_undoneStrokes = m_userDrawings[0];
        m_undoneIsCleared = true;
        for (Drawing& drawing : m_userDrawings)
            drawing.clear();
        if (!skipStore)
            Save();
        return;
    }
    m_userDrawings[size_t(LocalSlot())].clear();
    DrawingNode clear;
    clear.action = 3;
    m_services->UpdateDrawingPoints(clear);
}

void DrawingManager::Undo()
{
    Drawing& drawing = m_userDrawings[size_t(LocalSlot())];
    if (!drawing.empty())
    {
        m_undoneStrokes.push_back(drawing.back());
        drawing.pop_back();
    }
    else if (m_undoneIsCleared && !m_undoneStrokes.empty())
    {
        // Only a cleared drawing comes back whole: strokes taken off one by one stay
        // for Redo.
        drawing = std::move(m_undoneStrokes);
        m_undoneStrokes.clear();
        m_undoneIsCleared = false;
    }
    Save();
}

void DrawingManager::Redo()
{
    Drawing& drawing = m_userDrawings[size_t(LocalSlot())];
    if (m_undoneIsCleared && drawing.empty() && !m_undoneStrokes.empty())
    {
        drawing = std::move(m_undoneStrokes);
        m_undoneStrokes.clear();
        m_undoneIsCleared = false;
    }
    else if (!m_undoneStrokes.empty())
    {
        drawing.push_back(std::move(m_undoneStrokes.back()));
        m_undoneStrokes.pop_back();
        if (m_undoneStrokes.empty())
            m_undoneIsCleared = false;
    }
    Save();
}

DrawingManager::Drawing* DrawingManager::GetLocalUserDrawings()
{
    return &m_userDrawings[size_t(LocalSlot())];
}

void DrawingManager::SetLocalUserDrawings(const Drawing& drawing)
{
    m_userDrawings[size_t(LocalSlot())] = drawing;
}

// ---- Brush settings ----

void DrawingManager::SetColorIndex(int index, bool hand)
{
    const int size = int(m_palette.size());
    m_colorIndex[Hand(hand)] = index >= size ? 0 : index < 0 ? size - 1 : index;
}

glm::ivec3 DrawingManager::GetColor(bool hand) const
{
    const int index = m_colorIndex[Hand(hand)];
    return index >= 0 && index < int(m_palette.size()) ? m_palette[size_t(index)] : glm::ivec3(0);
}

std::shared_ptr<Qe::Texture> DrawingManager::GetColorTexture(bool hand) const
{
    const int index = m_colorIndex[Hand(hand)];
    return index >= 0 && index < int(m_colorTextures.size()) ? m_colorTextures[size_t(index)]
                                                             : nullptr;
}

// ---- World state ----

void DrawingManager::ApplyWorldStateDrawingPoints()
{
    const StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    if (!world)
        return;
    StateSync::DrawingPoints nodes;
    if (!StateSync::WorldStateFields::GetDrawingPointListField(
            world->m_sections, StateSync::DrawingPointsSection, nodes))
    {
        VE_LOG_WARNING("The shared drawing points could not be read; the drawings stay.");
        return;
    }
    const int localId = m_services->GetUserId();
    const uint32_t slots = m_services->GetClientSlots();
    const bool connected = m_services->GetMultiplayerState() == 2;
    const size_t count = std::min(nodes.size(), size_t(kUserSlots));
    for (size_t i = 0; i < count; ++i)
    {
        const DrawingNode& node = nodes[i];
        DrawingNode& last = m_lastReceivedNodes[i];
        if ((node.position == last.position && node.action == last.action) || node.action == 0)
            continue;
        last = node;
        if (int(i) == localId || (connected && !((slots >> i) & 1u)))
            continue;
        Drawing& drawing = m_userDrawings[i];
        if (node.action == 1)
        {
            if (drawing.empty() || drawing.back().back().strokeId != node.strokeId)
                drawing.push_back({node});
            else
                drawing.back().push_back(node);
        }
        else if (node.action == 2)
        {
            std::erase_if(drawing,
                          [&](const Stroke& stroke)
                          {
                              for (const DrawingNode& point : stroke)
                                  if (glm::distance(point.position, node.position) < node.width)
                                      return true;
                              return false;
                          });
        }
        else if (node.action == 3)
        {
            drawing.clear();
        }
    }
}

// ---- Vertex arrays ----

std::vector<DrawingManager::StrokeVertex>& DrawingManager::FillBuffer()
{
    if (size_t(m_bufferIndex) >= m_vertexBuffers.size())
    {
        m_vertexBuffers.resize(size_t(m_bufferIndex) + 1);
        m_indexBuffers.resize(size_t(m_bufferIndex) + 1);
    }
    return m_vertexBuffers[size_t(m_bufferIndex)];
}

void DrawingManager::CloseBuffer(int brushMode)
{
    std::vector<uint32_t>& indices = m_indexBuffers[size_t(m_bufferIndex)];
    const size_t count = m_vertexBuffers[size_t(m_bufferIndex)].size();
    indices.resize(count);
    for (size_t i = 0; i < count; ++i)
        indices[i] = uint32_t(i);
    ++m_bufferIndex;
    if (brushMode >= 0)
        m_strokeBrushModes.push_back(brushMode);
}

void DrawingManager::Update(double /*seconds*/)
{
    // Without a current project nothing is drawn; the drawings stay, so that the next
    // stroke is saved with them.
    if (m_services && !m_services->HasCurrentProject())
        return;
    if (m_services &&
        (m_services->GetMultiplayerState() == 2 || m_services->GetNarrationState() == 2))
        ApplyWorldStateDrawingPoints();

    const glm::mat4 m = m_services ? m_services->GetTransform() : glm::mat4(1.0f);
    const glm::mat3 rotation(m);
    const float s = m_services ? m_services->GetScaleFactor() : 1.0f;
    for (const Drawing& drawing : m_userDrawings)
        for (const Stroke& stroke : drawing)
        {
            if (stroke.empty())
                continue;
            std::vector<StrokeVertex>& vertices = FillBuffer();
            vertices.reserve(vertices.size() + stroke.size());
            // Each vertex is written once, whole (resizing first would write it twice).
            for (const DrawingNode& node : stroke)
            {
                StrokeVertex& out = vertices.emplace_back();
                out.a_pos = glm::vec3(m * glm::vec4(node.position, 1.0f));
                out.a_weight = node.width * s;
                out.a_normal = rotation * node.direction;
                out.a_color[0] = ColourByte(node.color.r);
                out.a_color[1] = ColourByte(node.color.g);
                out.a_color[2] = ColourByte(node.color.b);
                out.a_color[3] = 255;
            }
            CloseBuffer(stroke.front().brushMode);
        }
}

void DrawingManager::AddLiveVertex(const glm::vec3& position, float width, const glm::ivec3& color,
                                   const glm::vec3& direction)
{
    StrokeVertex vertex;
    vertex.a_pos = position;
    vertex.a_weight = width;
    vertex.a_normal = direction;
    vertex.a_color[0] = uint8_t(color.r);
    vertex.a_color[1] = uint8_t(color.g);
    vertex.a_color[2] = uint8_t(color.b);
    FillBuffer().push_back(vertex);
}

void DrawingManager::FinishLiveStroke()
{
    if (size_t(m_bufferIndex) >= m_vertexBuffers.size() ||
        m_vertexBuffers[size_t(m_bufferIndex)].empty())
        return;
    CloseBuffer(-1);
}

void DrawingManager::PushStrokeBrushMode(int mode)
{
    m_strokeBrushModes.push_back(mode);
}

void DrawingManager::ResetFrameBuffers()
{
    // The arrays keep their memory for the next frame.
    for (auto& vertices : m_vertexBuffers)
        vertices.clear();
    for (auto& indices : m_indexBuffers)
        indices.clear();
    m_strokeBrushModes.clear();
    m_bufferIndex = 0;
}
