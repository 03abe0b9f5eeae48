// The tablet's board: pointer moves into segments, segments into compute passes over
// their box, the session's shared strokes and clear flag, and the board on the room TV.
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/raster/Raster.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderUniforms.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/Texture.h"
#include "statesync/RecordLists.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "virtualdisplay/Tablet.h"
#include "virtualdisplay/TabletServices.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The most shared strokes drawn in one frame; a longer list from a peer is cut there.
constexpr size_t kMaxSharedStrokesPerFrame = 4096;

void SetIVec(const Qe::Shader& program, const char* name, const glm::ivec2& value)
{
    const int location = program.GetUniform(name).location;
    if (location != -1)
        OpenGL::Get().Uniform2i(location, value.x, value.y);
}

void SetIVec(const Qe::Shader& program, const char* name, const glm::ivec4& value)
{
    const int location = program.GetUniform(name).location;
    if (location != -1)
        OpenGL::Get().Uniform4i(location, value.x, value.y, value.z, value.w);
}

bool SameStroke(const WhiteboardStroke& a, const WhiteboardStroke& b)
{
    return a.point1 == b.point1 && a.point2 == b.point2 && a.color == b.color &&
           a.radius == b.radius;
}
} // namespace

glm::ivec2 Tablet::StrokePoint(const glm::vec2& normalizedPosition, const glm::ivec2& board,
                               int32_t targetHeight)
{
    const float u = normalizedPosition.x, v = normalizedPosition.y;
    const float h = float(targetHeight);
    const float x = float(board.x) * (0.4725f * u + 0.5f);
    const float y = float(board.y) * (1.0f - h / (h - 75.0f) * (v + 1.0f) / 2.0f);
    return glm::ivec2(int32_t(x), int32_t(y));
}

bool Tablet::ClipStroke(WhiteboardStroke& stroke, const glm::ivec2& board)
{
    if (!std::isfinite(stroke.radius) || stroke.radius < 0.0f || board.x <= 0 || board.y <= 0)
        return false;
    stroke.radius = std::min(stroke.radius, kMaxStrokeRadius);
    stroke.color = glm::clamp(stroke.color, glm::ivec4(0), glm::ivec4(255));
    // The part of the segment within reach of the board (Liang-Barsky against the board
    // grown by the radius and a pixel), in double: the ends may be anywhere in int32.
    const double r = std::ceil(double(stroke.radius)) + 1.0;
    const double lo[2] = {-r, -r};
    const double hi[2] = {double(board.x) + r, double(board.y) + r};
    const double p0[2] = {double(stroke.point1.x), double(stroke.point1.y)};
    const double delta[2] = {double(stroke.point2.x) - p0[0], double(stroke.point2.y) - p0[1]};
    double t0 = 0.0, t1 = 1.0;
    for (int axis = 0; axis < 2; ++axis)
    {
        if (delta[axis] == 0.0)
        {
            if (p0[axis] < lo[axis] || p0[axis] > hi[axis])
                return false;
            continue;
        }
        double a = (lo[axis] - p0[axis]) / delta[axis];
        double b = (hi[axis] - p0[axis]) / delta[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    const auto at = [&](double t)
    {
        return glm::ivec2(int32_t(std::lround(p0[0] + t * delta[0])),
                          int32_t(std::lround(p0[1] + t * delta[1])));
    };
    const glm::ivec2 first = at(t0), second = at(t1);
    stroke.point1 = t0 > 0.0 ? first : stroke.point1;
    stroke.point2 = t1 < 1.0 ? second : stroke.point2;
    return true;
}

const Raster& Tablet::GetWhiteboardImage() const
{
    static const Raster empty;
    return m_whiteboardImage ? *m_whiteboardImage : empty;
}

void Tablet::MakeBoardTexture()
{
    GuiElement* board = m_document ? m_document->FindChild("Whiteboard") : nullptr;
    if (!board)
        return;
    MaterialPtr material = board->GetRenderProxy().GetMaterial();
    if (material && !material->m_textures.empty() && material->m_textures[0])
        m_boardTexture = material->m_textures[0];
    auto& gl = OpenGL::Get();
    const bool madeHere = !m_boardTexture;
    if (madeHere)
    {
        // The document gives no texture: a plain RGBA8 one, usable as an unsigned image.
        m_boardTexture = Qe::Texture::Create();
        m_boardTexture->Bind(0);
        const std::vector<uint8_t> cleared(size_t(kBoardWidth) * kBoardHeight * 4, kClearValue);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kBoardWidth, kBoardHeight, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, cleared.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_boardTexture->Unbind();
        m_boardTexture->m_width = kBoardWidth;
        m_boardTexture->m_height = kBoardHeight;
        if (material)
        {
            if (material->m_textures.empty())
                material->m_textures.push_back(m_boardTexture);
            else
                material->m_textures[0] = m_boardTexture;
        }
    }
    int width = int(m_boardTexture->m_width), height = int(m_boardTexture->m_height);
    if (width <= 0 || height <= 0)
    {
        m_boardTexture->Bind(0);
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        m_boardTexture->Unbind();
    }
    m_boardSize = glm::ivec2(std::max(width, 0), std::max(height, 0));
    m_whiteboardImage =
        std::make_unique<Raster>(Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(m_boardSize, 1)));
    // A board of our own starts cleared; one the document gave is cleared here.
    if (!madeHere)
        ClearWhiteboard();
}

void Tablet::StrokePass(const WhiteboardStroke& stroke, bool clear, bool wholeBoard)
{
    if (!m_whiteboardProgram || !m_boardTexture || m_boardSize.x <= 0 || m_boardSize.y <= 0)
        return;
    glm::ivec2 first(0), last = m_boardSize - 1;
    if (!clear && !wholeBoard)
    {
        // Only the pixels within the pen's reach of the segment can change.
        const int32_t reach = int32_t(std::ceil(stroke.radius));
        first = glm::max(glm::min(stroke.point1, stroke.point2) - reach, glm::ivec2(0));
        last = glm::min(glm::max(stroke.point1, stroke.point2) + reach, m_boardSize - 1);
        if (first.x > last.x || first.y > last.y)
            return;
    }
    auto& gl = OpenGL::Get();
    Qe::Shader& program = *m_whiteboardProgram;
    program.Use();
    gl.BindImageTexture(0, m_boardTexture->GetId(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA8UI);
    if (clear)
        ShaderUniforms::SetInt(program, "u_clear", 1);
    else
    {
        SetIVec(program, "u_lineSegmentPoint1", stroke.point1);
        SetIVec(program, "u_lineSegmentPoint2", stroke.point2);
        ShaderUniforms::SetFloat(program, "u_radius", stroke.radius);
        SetIVec(program, "u_color", stroke.color);
        ShaderUniforms::SetInt(program, "u_clear", 0);
    }
    SetIVec(program, "u_offset", first);
    const glm::ivec2 extent = last - first + 1;
    const glm::ivec2 groups = clear || wholeBoard ? m_boardSize / 4 : (extent + 3) / 4;
    if (groups.x > 0 && groups.y > 0)
        gl.DispatchCompute(GLuint(groups.x), GLuint(groups.y), 1);
    gl.MemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    gl.BindImageTexture(0, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA8UI);
    // The pass leaves no program of its own current.
    gl.UseProgram(0);
    Qe::Shader::ResetCurrentProgram();
}

void Tablet::DrawStroke(const WhiteboardStroke& stroke)
{
    WhiteboardStroke clipped = stroke;
    if (ClipStroke(clipped, m_boardSize))
        StrokePass(clipped, false, m_wholeBoardPasses);
}

void Tablet::ClearWhiteboard()
{
    StrokePass(WhiteboardStroke{}, true, true);
}

void Tablet::CursorMove(const MenuViewIntersection& hit)
{
    if (!(hit.distance > 0.0f))
        return;
    const glm::vec2 size = TargetSize();
    const float aspect = size.y > 0.0f ? size.x / size.y : 1.0f;
    const int32_t hand = hit.id ? 1 : 0;
    const glm::vec2 uv = hit.normalizedPosition;
    GuiCursorEvent event;
    event.x = aspect * uv.x;
    event.y = uv.y;
    event.pointer = hand;
    DeliverGuiCursor(event, kInputMask);
    m_laserDots[size_t(hand)] = glm::vec2(aspect * uv.x, uv.y);

    if (m_currentTab != "Whiteboard" || hand != m_drawingHand)
        return;
    const glm::ivec2 point = StrokePoint(uv, m_boardSize, int32_t(size.y));
    WhiteboardStroke stroke;
    stroke.point1 = m_lastPoint == glm::ivec2(INT_MAX, INT_MAX) ? point : m_lastPoint;
    stroke.point2 = point;
    stroke.radius = kPenRadius;
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    if (client && (client->IsActiveState() || client->GetState() == MultiplayerClient::Paused))
    {
        const int32_t argb = ConfigManager::GetIntVariable("avatarColorARGB");
        stroke.color = glm::ivec4((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, 255);
    }
    else
    {
        const glm::vec4 accent = GUILoader::Instance().GetColorVariable("AccentSolid");
        stroke.color = glm::ivec4(accent * 255.0f);
    }
    if (client && client->GetState() == MultiplayerClient::Connected)
        client->UpdateWhiteboardStrokes(stroke);
    else
        DrawStroke(stroke);
    m_lastPoint = point;
}

void Tablet::WhiteboardStep()
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    StateSync::WorldState* world = m_core ? m_core->GetWorldState() : nullptr;
    if (client && world && client->GetState() == MultiplayerClient::Connected)
    {
        StateSync::WhiteboardStrokes shared;
        if (StateSync::WorldStateFields::GetStrokeListField(
                world->m_sections, StateSync::WhiteboardStrokesSection, shared))
        {
            if (shared.size() > kMaxSharedStrokesPerFrame)
                shared.resize(kMaxSharedStrokesPerFrame);
            // The list stays in the state until the next snapshot: draw it once.
            const bool seen =
                shared.size() == m_drawnShared.size() &&
                std::equal(shared.begin(), shared.end(), m_drawnShared.begin(), SameStroke);
            if (!seen)
            {
                for (const WhiteboardStroke& stroke : shared)
                    DrawStroke(stroke);
                m_drawnShared = std::move(shared);
            }
        }
        if (world->Get<uint8_t>(StateSync::WorldStateBlock::ShouldClearWhiteboard) != 0)
        {
            ClearWhiteboard();
            client->UpdateShouldClearWhiteboard(false);
        }
    }
    // The room TV mirrors the board while the tablet is up.
    if (!m_open || !m_boardTexture || !m_whiteboardImage || m_boardSize.x <= 0)
        return;
    auto& gl = OpenGL::Get();
    m_boardTexture->Bind(0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_whiteboardImage->GetData());
    m_boardTexture->Unbind();
    if (m_core)
        m_core->ShowOnRoomDisplay(m_whiteboardImage->MirrorY());
}
