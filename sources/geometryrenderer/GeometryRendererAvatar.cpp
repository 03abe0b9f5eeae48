// Geometric avatar heads: a wireframe box with a face texture, eyes, brows and a mouth as
// glowing tubes, in the head frame of the pose (x right, y up, z backwards; the face at
// z = 0). They only add and emit vertices.
#include "geometryrenderer/GeometryRenderer.h"

#include "qeframework/qetexture/TextureManager.h"

#include <algorithm>

namespace
{
constexpr float kFace = -0.0072f;

glm::vec3 At(const glm::mat4& pose, float x, float y, float z)
{
    return glm::vec3(pose * glm::vec4(x, y, z, 1.0f));
}

glm::ivec4 HeadColour(const glm::ivec3& colour)
{
    return glm::ivec4(colour / 2, 255);
}
} // namespace

void GeometryRenderer::DrawHeadFrame(const glm::ivec4& head, const glm::ivec4& dark,
                                     const glm::mat4& pose)
{
    constexpr float kSize = 0.006f;
    const glm::vec2 front[4] = {{-0.18f, -0.12f}, {-0.18f, 0.12f}, {0.18f, 0.12f}, {0.18f, -0.12f}};
    const glm::vec2 back[4] = {{-0.12f, -0.06f}, {-0.12f, 0.06f}, {0.12f, 0.06f}, {0.12f, -0.06f}};
    for (int i = 0; i <= 4; ++i)
        AddVertex(At(pose, front[i % 4].x, front[i % 4].y, 0.0f), kSize, head);
    EmitSWCSpheresWithCylinders();
    for (int i = 0; i < 4; ++i)
    {
        AddVertex(At(pose, front[i].x, front[i].y, 0.0f), kSize, head);
        AddVertex(At(pose, back[i].x, back[i].y, 0.12f), kSize, dark);
        EmitSWCSpheresWithCylinders();
    }
    for (int i = 0; i <= 4; ++i)
        AddVertex(At(pose, back[i % 4].x, back[i % 4].y, 0.12f), kSize, dark);
    EmitSWCSpheresWithCylinders();
}

void GeometryRenderer::DrawEyes(const glm::ivec4& head, const glm::mat4& pose)
{
    AddVertex(At(pose, -0.033f, 0.03f, kFace), 0.012f, head);
    AddVertex(At(pose, 0.033f, 0.03f, kFace), 0.012f, head);
    EmitSWCSpheres();
}

void GeometryRenderer::DrawPartyEyes(const glm::ivec4& head, const glm::mat4& pose)
{
    const float x[2][4] = {{-0.0196667f, -0.0263333f, -0.0396667f, -0.0463333f},
                           {0.0463333f, 0.0396667f, 0.0263333f, 0.0196667f}};
    const float y[4] = {0.0325f, 0.04f, 0.04f, 0.0325f};
    for (const auto& eye : x)
    {
        for (int i = 0; i < 4; ++i)
            AddVertex(At(pose, eye[i], y[i], -0.0144f), 0.0032f, head);
        EmitSWCSpheresWithCylinders();
    }
}

void GeometryRenderer::DrawInactiveEyes(const glm::ivec4& head, const glm::mat4& pose)
{
    const float strokes[4][4] = {{-0.045f, 0.018f, -0.021f, 0.042f},
                                 {-0.021f, 0.018f, -0.045f, 0.042f},
                                 {0.021f, 0.018f, 0.045f, 0.042f},
                                 {0.045f, 0.018f, 0.021f, 0.042f}};
    for (const auto& s : strokes)
    {
        AddVertex(At(pose, s[0], s[1], kFace), 0.003f, head);
        AddVertex(At(pose, s[2], s[3], kFace), 0.003f, head);
        EmitSWCSpheresWithCylinders();
    }
}

void GeometryRenderer::DrawEyebrows(const glm::ivec4& head, const glm::mat4& pose, int emotion,
                                    float open)
{
    const float l = 0.05f - 0.005f * open;
    const float m = 1.25f * l;
    // Sad brows rise towards the middle, angry ones fall.
    const float outer = emotion == 2 ? l : m;
    const float inner = emotion == 2 ? m : l;
    for (float side : {-1.0f, 1.0f})
    {
        AddVertex(At(pose, side * 0.0495f, outer, kFace), 0.0032f, head);
        AddVertex(At(pose, side * 0.0165f, inner, kFace), 0.0032f, head);
        EmitSWCSpheresWithCylinders();
    }
}

void GeometryRenderer::DrawNeutralMouth(const glm::ivec4& head, const glm::mat4& pose, float open)
{
    const float d = -0.03f - 0.06f * open;
    for (const glm::vec2& p :
         {glm::vec2(0.036f, -0.03f), glm::vec2(-0.036f, -0.03f), glm::vec2(-0.024f, d),
          glm::vec2(0.024f, d), glm::vec2(0.036f, -0.03f)})
        AddVertex(At(pose, p.x, p.y, kFace), 0.0032f, head);
    EmitSWCSpheresWithCylinders();
}

void GeometryRenderer::DrawSmile(const glm::ivec4& head, const glm::mat4& pose, float open)
{
    const float d = -0.03f - 0.06f * open;
    for (const glm::vec2& p :
         {glm::vec2(0.048f, -0.0225f), glm::vec2(0.024f, -0.03f), glm::vec2(-0.024f, -0.03f),
          glm::vec2(-0.048f, -0.0225f), glm::vec2(-0.024f, d), glm::vec2(0.024f, d),
          glm::vec2(0.048f, -0.0225f)})
        AddVertex(At(pose, p.x, p.y, kFace), 0.0032f, head);
    EmitSWCSpheresWithCylinders();
}

void GeometryRenderer::DrawFrown(const glm::ivec4& head, const glm::mat4& pose, float open)
{
    const float d = -0.03f - 0.06f * open;
    for (const glm::vec2& p : {glm::vec2(0.048f, -0.0375f), glm::vec2(0.024f, -0.03f),
                               glm::vec2(-0.024f, -0.03f), glm::vec2(-0.048f, -0.0375f)})
        AddVertex(At(pose, p.x, p.y, kFace), 0.0032f, head);
    if (open > 0.1f)
        for (const glm::vec2& p :
             {glm::vec2(-0.048f, d), glm::vec2(0.048f, d), glm::vec2(0.048f, -0.0375f)})
            AddVertex(At(pose, p.x, p.y, kFace), 0.0032f, head);
    EmitSWCSpheresWithCylinders();
}

void GeometryRenderer::DrawPartyHatShape(const glm::ivec4& head, const glm::mat4& pose, bool tilted)
{
    const glm::vec2 tip = tilted ? glm::vec2(-0.19375f, 0.225f) : glm::vec2(0.0f, 0.225f);
    const glm::vec2 base = tilted ? glm::vec2(-0.125f, 0.075f) : glm::vec2(0.0f, 0.075f);
    AddVertex(At(pose, tip.x, tip.y, kFace), 0.0032f, head);
    AddVertex(At(pose, base.x, base.y, kFace), 0.0632f, head);
    EmitSWCCylinders();
    const glm::vec2 upright[3] = {{0.0f, 0.255f}, {0.008f, 0.245f}, {-0.02f, 0.245f}};
    const glm::vec2 leaning[3] = {{-0.1875f, 0.255f}, {-0.1795f, 0.245f}, {-0.2075f, 0.245f}};
    for (const glm::vec2& end : tilted ? leaning : upright)
    {
        AddVertex(At(pose, tip.x, tip.y, kFace), 0.0032f, head);
        AddVertex(At(pose, end.x, end.y, kFace), 0.0032f, head);
        EmitSWCSpheresWithCylinders();
    }
}

void GeometryRenderer::DrawAvatarHead(const glm::ivec3& colour, const glm::mat4& pose,
                                      float mouthOpen, bool drawFace, int emotion)
{
    const glm::ivec4 head = HeadColour(colour);
    const glm::ivec4 dark(head.r / 5, head.g / 5, head.b / 5, 255);
    DrawHeadFrame(head, dark, pose);
    if (!drawFace)
        return;

    // The face texture covers the front of the box.
    const glm::ivec4 white(255);
    for (const glm::vec2& corner :
         {glm::vec2(-0.18f, -0.12f), glm::vec2(-0.18f, 0.12f), glm::vec2(0.18f, -0.12f)})
        AddVertex(At(pose, corner.x, corner.y, 0.0f), 0.006f, white);
    SetBillboardTexture(TextureManager::Instance().GetTexture("veGuyFace.pvr", false),
                        glm::ivec2(0), glm::ivec2(0));
    EmitPlaneBillboards();

    if (emotion < 0 || emotion > 5)
        emotion = 0;
    if (emotion == 4)
        DrawPartyEyes(head, pose);
    else if (emotion == 5)
        DrawInactiveEyes(head, pose);
    else
        DrawEyes(head, pose);

    // Clamped; a level that is not a number closes the mouth.
    const float open = mouthOpen > 0.0f ? std::min(mouthOpen, 1.0f) : 0.0f;
    switch (emotion)
    {
    case 1:
        DrawSmile(head, pose, open);
        break;
    case 2:
    case 3:
        DrawEyebrows(head, pose, emotion, open);
        DrawFrown(head, pose, open);
        break;
    case 4:
        DrawSmile(head, pose, open);
        DrawPartyHatShape(head, pose, true);
        break;
    default:
        DrawNeutralMouth(head, pose, open);
        break;
    }
}

void GeometryRenderer::DrawPartyHat(const glm::ivec3& colour, const glm::mat4& pose)
{
    DrawPartyHatShape(HeadColour(colour), pose, false);
}
