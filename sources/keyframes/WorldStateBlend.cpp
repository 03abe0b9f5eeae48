#include "keyframes/WorldStateBlend.h"

#include "jsontext/JsonText.h"
#include "keyframes/KeyFrameInterpolation.h"
#include "qeframework/qeutils/ParameterReader.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <json/reader.h>
#include <json/writer.h>
#include <locale>
#include <memory>
#include <sstream>
#include <string>

namespace
{
using B = StateSync::WorldStateBlock;
using StateSync::WorldState;
using StateSync::WorldStateFields;

constexpr float kTwoPi = 6.2831853f;

glm::mat4 Matrix(const WorldState& state, size_t offset)
{
    return state.Get<glm::mat4>(offset);
}

// The spline of one transform through the four key frames' values.
glm::mat4 SplineTransform(size_t offset, int32_t tStart, const WorldState& p, int32_t tEnd,
                          const WorldState& n, int32_t t, const WorldState& p0,
                          const WorldState& n3)
{
    const CameraKeyFrame blended = InterpolateCameraKeyFrames(
        tStart, DecomposePose(Matrix(p, offset)), tEnd, DecomposePose(Matrix(n, offset)), t,
        DecomposePose(Matrix(p0, offset)), DecomposePose(Matrix(n3, offset)));
    return ComposePose(blended.primary);
}

glm::mat4 EasedTransform(size_t offset, int32_t tStart, const WorldState& p, int32_t tEnd,
                         const WorldState& n, int32_t t)
{
    const CameraKeyFrame blended = SmoothStepCameraKeyFrames(
        tStart, DecomposePose(Matrix(p, offset)), tEnd, DecomposePose(Matrix(n, offset)), t);
    return ComposePose(blended.primary);
}

// The turn of the project toward n: count full turns about n's axis through n's point,
// eased in and out. An axis of length 0 turns nothing.
glm::mat4 TurnMatrix(const WorldState& n, float s)
{
    const int32_t count = n.Get<int32_t>(B::RotationCount);
    const glm::vec3 direction = n.Get<glm::vec3>(B::RotationDirection);
    const glm::vec3 point = n.Get<glm::vec3>(B::RotationPoint);
    if (count <= 0 || !(glm::length(direction) > 0.0f))
        return glm::mat4(1.0f);
    const float angle = kTwoPi * float(count) * s;
    return glm::translate(glm::mat4(1.0f), point) *
           glm::rotate(glm::mat4(1.0f), angle, glm::normalize(direction)) *
           glm::translate(glm::mat4(1.0f), -point);
}

bool IsZero(const glm::vec4& v)
{
    return v == glm::vec4(0.0f);
}

// The rotation that takes +z onto the unit normal. The reverse normal takes a half turn
// about the x axis (any horizontal axis would do).
glm::quat RotationOntoNormal(const glm::vec3& normal)
{
    if (normal == glm::vec3(0.0f, 0.0f, 1.0f))
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec3 axis(-normal.y, normal.x, 0.0f);
    const float length = glm::length(axis);
    const float angle = std::acos(std::clamp(normal.z, -1.0f, 1.0f));
    if (!(length > 0.0f))
        return normal.z < 0.0f ? glm::angleAxis(angle, glm::vec3(1.0f, 0.0f, 0.0f))
                               : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::angleAxis(angle, axis / length);
}

glm::vec4 BlendPlane(int32_t tStart, const glm::vec4& a, int32_t tEnd, const glm::vec4& b,
                     int32_t t)
{
    CameraKeyFrame pa, pb;
    pa.primary.position = glm::vec3(a) * a.w;
    pa.primary.rotation = RotationOntoNormal(glm::vec3(a));
    pb.primary.position = glm::vec3(b) * b.w;
    pb.primary.rotation = RotationOntoNormal(glm::vec3(b));
    const CameraKeyFrame blended = SmoothStepCameraKeyFrames(tStart, pa, tEnd, pb, t);
    glm::vec3 normal = blended.primary.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    if (std::isnan(normal.x) || std::isnan(normal.y) || std::isnan(normal.z))
        normal = glm::vec3(0.0f, 0.0f, a.z > 0.0f ? 1.0f : (a.z < 0.0f ? -1.0f : 0.0f));
    return glm::vec4(normal, glm::dot(normal, blended.primary.position));
}

std::optional<Json::Value> ParseUniforms(const std::string& text)
{
    Json::CharReaderBuilder rules = JsonText::DefaultRules();
    rules["collectComments"] = true;
    Json::Value value;
    std::string errors;
    if (!JsonText::Parse(rules, text, value, errors))
        return std::nullopt;
    return value;
}

std::string WriteUniforms(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The member's text: a string as it is, a number as JSON writes it; nothing for others.
std::optional<std::string> MemberText(const Json::Value& value)
{
    if (value.isString())
        return value.asString();
    if (value.isNumeric() || value.isBool())
        return value.asString();
    return std::nullopt;
}

template <int L> std::string MixText(const std::string& a, const std::string& b, float s)
{
    glm::vec<L, float> va(0.0f), vb(0.0f);
    Qe::ParameterReader(a).Parse(va);
    Qe::ParameterReader(b).Parse(vb);
    std::ostringstream out;
    out.imbue(std::locale::classic());
    for (int i = 0; i < L; ++i)
        out << (i ? " " : "") << (1.0f - s) * va[i] + s * vb[i];
    return out.str();
}

std::string MixScalarText(const std::string& a, const std::string& b, float s)
{
    float va = 0.0f, vb = 0.0f;
    Qe::ParameterReader(a).Parse(va);
    Qe::ParameterReader(b).Parse(vb);
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << (1.0f - s) * va + s * vb;
    return out.str();
}

void BlendUniformSection(int index, int32_t tStart, const WorldState& p, int32_t tEnd,
                         const WorldState& n, int32_t t, WorldState& r)
{
    std::string a, b;
    const bool hasA = WorldStateFields::GetStringField(p.m_sections, index, a);
    const bool hasB = WorldStateFields::GetStringField(n.m_sections, index, b);
    const std::optional<Json::Value> blended =
        BlendUniformJson(tStart, hasA ? ParseUniforms(a) : std::nullopt, tEnd,
                         hasB ? ParseUniforms(b) : std::nullopt, t);
    if (blended)
        WorldStateFields::SetStringField(r.m_sections, index, WriteUniforms(*blended));
}

template <typename List, typename Mix>
void BlendList(const List& a, const List& b, const Mix& mix, List& out)
{
    const List& longer = a.size() >= b.size() ? a : b;
    const size_t shorter = std::min(a.size(), b.size());
    out.clear();
    for (size_t i = 0; i < shorter; ++i)
        out.push_back(mix(a[i], b[i]));
    for (size_t i = shorter; i < longer.size(); ++i)
        out.push_back(longer[i]);
}
} // namespace

std::optional<Json::Value> BlendUniformJson(int32_t tStart, const std::optional<Json::Value>& a,
                                            int32_t tEnd, const std::optional<Json::Value>& b,
                                            int32_t t)
{
    if (!a)
        return b;
    if (!b)
        return a;
    Json::Value out = *a;
    if (!a->isObject())
        return out;
    const float s = SmoothStep(KeyFrameFraction(tStart, tEnd, t));
    for (const std::string& name : a->getMemberNames())
    {
        const std::optional<std::string> textA = MemberText((*a)[name]);
        if (!textA)
            continue;
        std::string textB;
        if (b->isObject() && b->isMember(name))
            textB = MemberText((*b)[name]).value_or(std::string());
        switch (Qe::ParameterReader(*textA).CountElements())
        {
        case 1:
            out[name] = MixScalarText(*textA, textB, s);
            break;
        case 2:
            out[name] = MixText<2>(*textA, textB, s);
            break;
        case 3:
            out[name] = MixText<3>(*textA, textB, s);
            break;
        case 4:
            out[name] = MixText<4>(*textA, textB, s);
            break;
        default:
            // Nothing or more than four numbers: the earlier key frame's text stays.
            break;
        }
    }
    return out;
}

WorldState BlendWorldStates(int32_t tStart, const WorldState& p, int32_t tEnd, const WorldState& n,
                            int32_t t, const WorldState& p0, const WorldState& n3)
{
    WorldState r;
    p.Clone(r);
    const float s = SmoothStep(KeyFrameFraction(tStart, tEnd, t));

    r.Set(B::HeadTransform, SplineTransform(B::HeadTransform, tStart, p, tEnd, n, t, p0, n3));
    r.Set(B::ProjectTransformation,
          SplineTransform(B::ProjectTransformation, tStart, p, tEnd, n, t, p0, n3) *
              TurnMatrix(n, s));
    r.Set(B::AttachedProjectTransformation,
          SplineTransform(B::AttachedProjectTransformation, tStart, p, tEnd, n, t, p0, n3));
    const WorldState& turn = t == tStart ? p : n;
    r.Set(B::RotationCount, turn.Get<int32_t>(B::RotationCount));
    r.Set(B::RotationDirection, turn.Get<glm::vec3>(B::RotationDirection));
    r.Set(B::RotationPoint, turn.Get<glm::vec3>(B::RotationPoint));

    r.Set(B::MeshTransformation, EasedTransform(B::MeshTransformation, tStart, p, tEnd, n, t));
    r.Set(B::AttachedMeshTransformation,
          EasedTransform(B::AttachedMeshTransformation, tStart, p, tEnd, n, t));

    for (size_t i = 0; i < 10; ++i)
    {
        const size_t offset = B::Cutplanes + 16 * i;
        const glm::vec4 a = p.Get<glm::vec4>(offset);
        const glm::vec4 b = n.Get<glm::vec4>(offset);
        if (!IsZero(a) && !IsZero(b))
            r.Set(offset, BlendPlane(tStart, a, tEnd, b, t));
    }

    const glm::vec3 roiA0 = p.Get<glm::vec3>(B::ROI), roiA1 = p.Get<glm::vec3>(B::ROI + 12);
    const glm::vec3 roiB0 = n.Get<glm::vec3>(B::ROI), roiB1 = n.Get<glm::vec3>(B::ROI + 12);
    const bool roiA = roiA0 != glm::vec3(0.0f) || roiA1 != glm::vec3(0.0f);
    const bool roiB = roiB0 != glm::vec3(0.0f) || roiB1 != glm::vec3(0.0f);
    if (roiA && roiB)
    {
        r.Set(B::ROI, SmoothStepVec3(tStart, roiA0, tEnd, roiB0, t));
        r.Set(B::ROI + 12, SmoothStepVec3(tStart, roiA1, tEnd, roiB1, t));
    }

    const float opacityA = p.Get<float>(B::SurfaceGlobalOpacity);
    const float opacityB = n.Get<float>(B::SurfaceGlobalOpacity);
    r.Set(B::SurfaceGlobalOpacity, (1.0f - s) * opacityA + s * opacityB);

    StateSync::TransferFunctionColors coloursA, coloursB, colours;
    WorldStateFields::GetVec4ListField(p.m_sections, StateSync::TransferFunctionColorsSection,
                                       coloursA);
    WorldStateFields::GetVec4ListField(n.m_sections, StateSync::TransferFunctionColorsSection,
                                       coloursB);
    BlendList(
        coloursA, coloursB,
        [s](const auto& x, const auto& y) {
            return std::make_pair(x.first + s * (y.first - x.first),
                                  x.second + s * (y.second - x.second));
        },
        colours);
    WorldStateFields::SetVec4ListField(r.m_sections, StateSync::TransferFunctionColorsSection,
                                       colours);
    StateSync::TransferFunctionOpacity opacitiesA, opacitiesB, opacities;
    WorldStateFields::GetVec2ListField(p.m_sections, StateSync::TransferFunctionOpacitySection,
                                       opacitiesA);
    WorldStateFields::GetVec2ListField(n.m_sections, StateSync::TransferFunctionOpacitySection,
                                       opacitiesB);
    BlendList(
        opacitiesA, opacitiesB,
        [s](const auto& x, const auto& y) {
            return std::make_pair(x.first + s * (y.first - x.first),
                                  x.second + s * (y.second - x.second));
        },
        opacities);
    WorldStateFields::SetVec2ListField(r.m_sections, StateSync::TransferFunctionOpacitySection,
                                       opacities);

    BlendUniformSection(StateSync::ShaderUniformsSection, tStart, p, tEnd, n, t, r);
    std::string attached;
    if (WorldStateFields::GetStringField(r.m_sections, StateSync::AttachedProjectSection,
                                         attached) &&
        !attached.empty())
        BlendUniformSection(StateSync::AttachedShaderUniformsSection, tStart, p, tEnd, n, t, r);

    r.m_changed = true;
    return r;
}
