#include "foundation/measuringtoolmanager/MeasuringToolManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/measuringtoolmanager/MeasuringServices.h"
#include "foundation/measuringtoolmanager/detail/MeasuringStore.h"
#include "interactiveobject/InteractiveCuboidDualTransformation.h"
#include "interactiveobject/InteractivePointDualTransformation.h"
#include "interactiveobject/ObjectScene.h"
#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"
#include "qeframework/qetexture/Texture.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace MeasuringDetail;

namespace
{
bool IsFinite(const glm::vec3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::string Numbered(const char* prefix, int i)
{
    return prefix + std::to_string(i);
}

std::string Numbered(const char* prefix, int i, int j)
{
    return prefix + std::to_string(i) + "::" + std::to_string(j);
}

const char* LabelPrefix(bool angle)
{
    return angle ? kAngleLabelPrefix : kDistanceLabelPrefix;
}

// Anchors with their lengths recomputed along the chain.
void ChainLengths(std::vector<AnnotationRecords::Anchor>& anchors)
{
    float total = 0.0f;
    for (size_t k = 0; k < anchors.size(); ++k)
    {
        const float segment =
            k == 0 ? 0.0f : glm::distance(anchors[k - 1].position, anchors[k].position);
        total += segment;
        anchors[k].segmentLength = segment;
        anchors[k].cumulativeLength = total;
    }
}
} // namespace

MeasuringToolManager::MeasuringToolManager()
    : m_scaleBar(std::make_shared<InteractiveCuboidDualTransformation>())
{
    m_scaleBar->SetTransformCallback([] {});
}

MeasuringToolManager::~MeasuringToolManager()
{
    RemoveLabels(Kind::Distance);
    RemoveLabels(Kind::Angle);
}

void MeasuringToolManager::InjectServices(std::shared_ptr<MeasuringServices> services)
{
    m_services = std::move(services);
}

bool MeasuringToolManager::IsStoreGuarded() const
{
    return ConfigManager::GetBoolVariable("demoMode") ||
           (m_services && m_services->IsActiveState());
}

glm::vec3 MeasuringToolManager::GetVoxelSize() const
{
    return ReadVoxelSize(m_db);
}

void MeasuringToolManager::PublishDistances()
{
    if (m_services)
        m_services->UpdateLengthMeasurements(m_distanceMeasurements);
}

void MeasuringToolManager::PublishAngles()
{
    if (m_services)
        m_services->UpdateAngleMeasurements(m_angleMeasurements);
}

void MeasuringToolManager::ClearHovers()
{
    m_hover = {};
    m_hoverActive = false;
}

glm::mat4 MeasuringToolManager::GetProjectTransform() const
{
    return m_services ? m_services->GetTransform() : glm::mat4(1.0f);
}

glm::vec3 MeasuringToolManager::DefaultLabelOffset() const
{
    const glm::mat4 inverse = m_services ? m_services->GetInverseTransform() : glm::mat4(1.0f);
    return glm::vec3(inverse * glm::vec4(0.0f, 0.0f, -0.012f, 0.0f));
}

float MeasuringToolManager::ComputeAngle(glm::vec3 a, glm::vec3 vertex, glm::vec3 b)
{
    // atan2 of the cross and dot products in double: acos of a rounded dot product of
    // unit vectors can leave [-1, 1] for nearly collinear legs and give NaN.
    const glm::dvec3 u = glm::dvec3(a) - glm::dvec3(vertex);
    const glm::dvec3 w = glm::dvec3(b) - glm::dvec3(vertex);
    const double cross = glm::length(glm::cross(u, w));
    const double dot = glm::dot(u, w);
    if (!(glm::length(u) > 0.0) || !(glm::length(w) > 0.0) || !std::isfinite(cross) ||
        !std::isfinite(dot))
        return 0.0f;
    return float(std::atan2(cross, dot) * (180.0 / 3.14159265358979323846));
}

// ---- Loading ----

void MeasuringToolManager::InjectDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
    ClearHovers();
    const glm::vec3 voxelSize = GetVoxelSize();
    LoadDistances(voxelSize);
    LoadAngles(voxelSize);
}

void MeasuringToolManager::LoadDistances(const glm::vec3& voxelSize)
{
    m_distanceMeasurements.clear();
    RemoveLabels(Kind::Distance);
    const int32_t count = ReadDBInt(m_db, kDistanceCount, 0);

    // Older projects kept project-space positions under "measurements::<i>::<j>"; those
    // numbered within the count become voxel-unit records, the rest go.
    const std::string oldPrefix = FullKey(m_db, kOldDistancePrefix);
    if (!oldPrefix.empty())
    {
        for (auto& [key, anchor] : m_db.GetDirectoryValues<Anchor>(oldPrefix))
        {
            size_t rest = 0;
            const int i = ParseNumber(key, oldPrefix.size(), &rest);
            const int j = key.compare(rest, 2, "::") == 0 ? ParseNumber(key, rest + 2, nullptr) : 0;
            if (i < 1 || i > count || j < 1)
                continue;
            anchor.position *= 1.0f / voxelSize;
            WriteDBAnchor(m_db, FullKey(m_db, Numbered(kDistancePrefix, i, j)), anchor);
        }
        m_db.DeletePrefix(kOldDistancePrefix);
    }

    // The stored anchors by measurement and anchor number. Numbers are read in numeric
    // order; a gap in the anchor numbers closes up rather than adding a point at the
    // origin.
    std::map<int, std::map<int, Anchor>> stored;
    const std::string prefix = FullKey(m_db, kDistancePrefix);
    if (!prefix.empty())
        for (const auto& [key, anchor] : m_db.GetDirectoryValues<Anchor>(prefix))
        {
            size_t rest = 0;
            const int i = ParseNumber(key, prefix.size(), &rest);
            const int j = key.compare(rest, 2, "::") == 0 ? ParseNumber(key, rest + 2, nullptr) : 0;
            if (i >= 1 && i <= count && j >= 1)
                stored[i][j] = anchor;
        }

    // Only chains of two anchors or more are measurements; the others are dropped, and
    // the kept ones with their labels are numbered 1..N in order, so that label k always
    // belongs to measurement k.
    std::vector<glm::vec3> labelPositions;
    bool renumbered = false;
    for (int i = 1; i <= count && !stored.empty(); ++i)
    {
        const auto found = stored.find(i);
        std::vector<Anchor> anchors;
        if (found != stored.end())
            for (auto& [j, anchor] : found->second)
            {
                anchor.position *= voxelSize;
                if (IsFinite(anchor.position))
                    anchors.push_back(anchor);
            }
        if (found != stored.end())
            stored.erase(found);
        if (anchors.size() < 2)
        {
            renumbered = true;
            continue;
        }
        ChainLengths(anchors);
        const glm::vec3 label =
            ReadDBVec3(m_db, FullKey(m_db, Numbered(kDistanceLabelPrefix, i)).c_str(),
                       glm::vec3(0.0f)) *
            voxelSize;
        labelPositions.push_back(label);
        if (int(m_distanceMeasurements.size()) + 1 != i)
            renumbered = true;
        m_distanceMeasurements.push_back(std::move(anchors));
    }

    if (m_services && m_services->GetObjectScene())
        for (size_t k = 0; k < m_distanceMeasurements.size(); ++k)
        {
            glm::vec3 second = labelPositions[k];
            if (second == glm::vec3(0.0f) || !IsFinite(second))
                second = m_distanceMeasurements[k].back().position + DefaultLabelOffset();
            const glm::vec3 world = glm::vec3(GetProjectTransform() * glm::vec4(second, 1.0f));
            MakeLabel(Kind::Distance, int32_t(k + 1), world, second);
        }
    if (renumbered && !IsStoreGuarded())
    {
        StoreDistances();
        if (m_distanceLabels.size() == m_distanceMeasurements.size())
            StoreLabelPositions(Kind::Distance);
    }
}

void MeasuringToolManager::LoadAngles(const glm::vec3& voxelSize)
{
    m_angleMeasurements.clear();
    RemoveLabels(Kind::Angle);
    const int32_t count = ReadDBInt(m_db, kAngleCount, 0);

    const std::string oldPrefix = FullKey(m_db, kOldAnglePrefix);
    if (!oldPrefix.empty())
    {
        for (auto& [key, angle] : m_db.GetDirectoryValues<AngleAnchor>(oldPrefix))
        {
            const int n = ParseNumber(key, oldPrefix.size(), nullptr);
            if (n < 1)
                continue;
            angle.position /= voxelSize;
            angle.ref1 /= voxelSize;
            angle.ref2 /= voxelSize;
            WriteDBAngleAnchor(m_db, FullKey(m_db, Numbered(kAnglePrefix, n)), angle);
        }
        m_db.DeletePrefix(kOldAnglePrefix);
    }

    std::map<int, AngleAnchor> stored;
    const std::string prefix = FullKey(m_db, kAnglePrefix);
    if (!prefix.empty())
        for (const auto& [key, angle] : m_db.GetDirectoryValues<AngleAnchor>(prefix))
        {
            size_t rest = 0;
            const int n = ParseNumber(key, prefix.size(), &rest);
            if (n >= 1 && n <= count && rest == key.size())
                stored[n] = angle;
        }

    std::vector<glm::vec3> labelPositions;
    bool renumbered = false;
    for (auto& [n, angle] : stored)
    {
        angle.position *= voxelSize;
        angle.ref1 *= voxelSize;
        angle.ref2 *= voxelSize;
        if (!IsFinite(angle.position) || !IsFinite(angle.ref1) || !IsFinite(angle.ref2))
        {
            renumbered = true;
            continue;
        }
        angle.angle = ComputeAngle(angle.ref1, angle.position, angle.ref2);
        labelPositions.push_back(ReadDBVec3(m_db,
                                            FullKey(m_db, Numbered(kAngleLabelPrefix, n)).c_str(),
                                            glm::vec3(0.0f)) *
                                 voxelSize);
        if (int(m_angleMeasurements.size()) + 1 != n)
            renumbered = true;
        m_angleMeasurements.push_back(angle);
    }

    if (m_services && m_services->GetObjectScene())
        for (size_t k = 0; k < m_angleMeasurements.size(); ++k)
        {
            glm::vec3 second = labelPositions[k];
            if (second == glm::vec3(0.0f) || !IsFinite(second))
                second = m_angleMeasurements[k].position + DefaultLabelOffset();
            const glm::vec3 world = glm::vec3(GetProjectTransform() * glm::vec4(second, 1.0f));
            MakeLabel(Kind::Angle, int32_t(k + 1), world, second);
        }
    if (renumbered && !IsStoreGuarded())
    {
        StoreAngles();
        if (m_angleLabels.size() == m_angleMeasurements.size())
            StoreLabelPositions(Kind::Angle);
    }
}

// ---- The store ----

void MeasuringToolManager::StoreDistances()
{
    const glm::vec3 voxelSize = GetVoxelSize();
    std::vector<std::pair<std::string, std::string>> records;
    for (size_t i = 0; i < m_distanceMeasurements.size(); ++i)
    {
        float total = 0.0f;
        for (size_t k = 0; k < m_distanceMeasurements[i].size(); ++k)
        {
            Anchor stored = m_distanceMeasurements[i][k];
            stored.position /= voxelSize;
            total += stored.segmentLength;
            stored.cumulativeLength = total;
            records.emplace_back(FullKey(m_db, Numbered(kDistancePrefix, int(i + 1), int(k + 1))),
                                 ProjectIO::DBAccessor::Encode(stored));
        }
    }
    m_db.ReplacePrefix(kDistancePrefix, records);
    WriteDBInt(m_db, kDistanceCount, int32_t(m_distanceMeasurements.size()));
}

void MeasuringToolManager::StoreAngles()
{
    const glm::vec3 voxelSize = GetVoxelSize();
    std::vector<std::pair<std::string, std::string>> records;
    for (size_t n = 0; n < m_angleMeasurements.size(); ++n)
    {
        // The stored angle is the measurement's, not that of the voxel-unit points.
        AngleAnchor stored = m_angleMeasurements[n];
        stored.position /= voxelSize;
        stored.ref1 /= voxelSize;
        stored.ref2 /= voxelSize;
        records.emplace_back(FullKey(m_db, Numbered(kAnglePrefix, int(n + 1))),
                             ProjectIO::DBAccessor::Encode(stored));
    }
    m_db.ReplacePrefix(kAnglePrefix, records);
    WriteDBInt(m_db, kAngleCount, int32_t(m_angleMeasurements.size()));
}

void MeasuringToolManager::StoreLabelPositions(Kind kind)
{
    const bool angle = kind == Kind::Angle;
    const std::vector<LabelPtr>& labels = angle ? m_angleLabels : m_distanceLabels;
    const glm::vec3 voxelSize = GetVoxelSize();
    std::vector<std::pair<std::string, std::string>> records;
    for (const LabelPtr& label : labels)
        records.emplace_back(FullKey(m_db, Numbered(LabelPrefix(angle), label->index)),
                             ProjectIO::DBAccessor::Encode(label->m_secondPosition / voxelSize));
    m_db.ReplacePrefix(LabelPrefix(angle), records);
}

// ---- Labels ----

MeasuringToolManager::LabelPtr MeasuringToolManager::MakeLabel(Kind kind, int32_t index,
                                                               const glm::vec3& world,
                                                               const glm::vec3& second)
{
    const bool angle = kind == Kind::Angle;
    auto label = std::make_shared<InteractivePointDualTransformation>(index);
    label->SetTransform(world, glm::mat4(1.0f));
    label->SetSecondTransform(second, glm::mat4(1.0f));
    label->SetRadius(0.01f);
    label->SetEnabled(true);
    // The callbacks hold what they need by value: a tool may keep the handle a moment
    // longer than the manager lives.
    std::weak_ptr<InteractivePointDualTransformation> weak = label;
    std::shared_ptr<MeasuringServices> services = m_services;
    label->SetTransformCallback(
        [weak, services]
        {
            if (const auto held = weak.lock())
            {
                const glm::mat4 inverse =
                    services ? services->GetInverseTransform() : glm::mat4(1.0f);
                held->m_secondPosition = glm::vec3(inverse * glm::vec4(held->GetPosition(), 1.0f));
                held->m_secondRotation = glm::mat4(1.0f);
            }
        });
    ProjectIO::DBAccessor db = m_db;
    const glm::vec3 voxelSize = GetVoxelSize();
    label->SetOnRelease(
        [weak, db, voxelSize, angle]() mutable
        {
            if (const auto held = weak.lock())
                WriteDBVec3(db, FullKey(db, Numbered(LabelPrefix(angle), held->index)).c_str(),
                            held->m_secondPosition / voxelSize);
        });
    if (ObjectScene* scene = m_services ? m_services->GetObjectScene() : nullptr)
        scene->AddObject(label, angle ? kAngleLabelGroup : kDistanceLabelGroup);
    (angle ? m_angleLabels : m_distanceLabels).push_back(label);
    return label;
}

void MeasuringToolManager::RemoveLabel(Kind kind, size_t position)
{
    const bool angle = kind == Kind::Angle;
    std::vector<LabelPtr>& labels = angle ? m_angleLabels : m_distanceLabels;
    if (position >= labels.size())
        return;
    // Only this manager's handle leaves the group: another project's labels share it.
    if (ObjectScene* scene = m_services ? m_services->GetObjectScene() : nullptr)
        scene->RemoveObject(labels[position], angle ? kAngleLabelGroup : kDistanceLabelGroup);
    labels.erase(labels.begin() + std::ptrdiff_t(position));
}

void MeasuringToolManager::RemoveLabels(Kind kind)
{
    std::vector<LabelPtr>& labels = kind == Kind::Angle ? m_angleLabels : m_distanceLabels;
    while (!labels.empty())
        RemoveLabel(kind, labels.size() - 1);
}

void MeasuringToolManager::AddLabelOfNewest(Kind kind, glm::vec3 point)
{
    const bool angle = kind == Kind::Angle;
    const size_t count = angle ? m_angleMeasurements.size() : m_distanceMeasurements.size();
    const std::vector<LabelPtr>& labels = angle ? m_angleLabels : m_distanceLabels;
    if (!m_services || m_services->IsActiveState() || labels.size() + 1 != count ||
        !IsFinite(point))
        return;
    const glm::mat4 m = GetProjectTransform();
    const glm::vec3 world = glm::vec3(m * glm::vec4(point, 1.0f)) + glm::vec3(0.0f, 0.0f, -0.012f);
    const glm::vec3 second = glm::vec3(glm::inverse(m) * glm::vec4(world, 1.0f));
    MakeLabel(kind, int32_t(count), world, second);
    if (!IsStoreGuarded())
        WriteDBVec3(m_db, FullKey(m_db, Numbered(LabelPrefix(angle), int(count))).c_str(),
                    second / GetVoxelSize());
}

void MeasuringToolManager::AddDistanceMeasurementLabel(glm::vec3 point)
{
    AddLabelOfNewest(Kind::Distance, point);
}

void MeasuringToolManager::AddAngleMeasurementLabel(glm::vec3 point)
{
    AddLabelOfNewest(Kind::Angle, point);
}

bool MeasuringToolManager::MoveHoveredPoint(bool hand, glm::vec3 position)
{
    const MeasurementHover& record = m_hover[hand ? 1 : 0];
    if (!IsFinite(position) || record.measurement < 0)
        return false;
    const size_t i = size_t(record.measurement);
    if (record.kind == 1 && i < m_distanceMeasurements.size())
    {
        std::vector<Anchor>& chain = m_distanceMeasurements[i];
        if (record.anchor < 0 || size_t(record.anchor) >= chain.size())
            return false;
        chain[size_t(record.anchor)].position = position;
        glm::vec3 previous = chain.front().position;
        float sum = 0.0f;
        for (Anchor& anchor : chain)
        {
            anchor.segmentLength = glm::distance(previous, anchor.position);
            sum += anchor.segmentLength;
            anchor.cumulativeLength = sum;
            previous = anchor.position;
        }
        return true;
    }
    if (record.kind == 2 && i < m_angleMeasurements.size())
    {
        AngleAnchor& angle = m_angleMeasurements[i];
        if (record.point == 1)
            angle.position = position;
        else if (record.point == 2)
            angle.ref1 = position;
        else if (record.point == 3)
            angle.ref2 = position;
        else
            return false;
        angle.angle = ComputeAngle(angle.ref1, angle.position, angle.ref2);
        return true;
    }
    return false;
}

// ---- Distance measurements ----

void MeasuringToolManager::AddDistanceMeasurement(std::vector<glm::vec3> points,
                                                  std::vector<float> segmentLengths)
{
    if (!std::all_of(points.begin(), points.end(), IsFinite))
    {
        VE_LOG_WARNING("A distance measurement with a position that is not a number is refused");
        return;
    }
    ClearHovers();
    const int i = int(m_distanceMeasurements.size()) + 1;
    const bool guarded = IsStoreGuarded();
    const glm::vec3 voxelSize = GetVoxelSize();
    std::vector<Anchor> anchors;
    float total = 0.0f;
    for (size_t k = 0; k < points.size(); ++k)
    {
        // A missing or unusable length is the distance to the previous point.
        float segment = k < segmentLengths.size() ? segmentLengths[k] : -1.0f;
        if (!(segment >= 0.0f) || !std::isfinite(segment))
            segment = k == 0 ? 0.0f : glm::distance(points[k - 1], points[k]);
        total += segment;
        anchors.push_back({points[k], segment, total});
        if (!guarded)
            WriteDBAnchor(m_db, FullKey(m_db, Numbered(kDistancePrefix, i, int(k + 1))),
                          {points[k] / voxelSize, segment, total});
    }
    m_distanceMeasurements.push_back(std::move(anchors));
    if (!guarded)
        WriteDBInt(m_db, kDistanceCount, i);
    PublishDistances();
}

void MeasuringToolManager::ClearDistanceMeasurements()
{
    ClearHovers();
    m_distanceMeasurements.clear();
    RemoveLabels(Kind::Distance);
    if (!IsStoreGuarded())
    {
        m_db.DeletePrefix(kDistancePrefix);
        WriteDBInt(m_db, kDistanceCount, 0);
        m_db.DeletePrefix(kDistanceLabelPrefix);
    }
    PublishDistances();
}

void MeasuringToolManager::UndoLastDistanceMeasurement()
{
    ClearHovers();
    const int n = int(m_distanceMeasurements.size());
    if (!IsStoreGuarded())
    {
        if (n > 0)
            m_db.DeletePrefix(Numbered(kDistancePrefix, n) + "::");
        WriteDBInt(m_db, kDistanceCount, std::max(n - 1, 0));
        if (n > 0)
            m_db.Delete(Numbered(kDistanceLabelPrefix, n));
    }
    // The last label goes only when it is the last measurement's.
    if (n > 0 && m_distanceLabels.size() == size_t(n))
        RemoveLabel(Kind::Distance, m_distanceLabels.size() - 1);
    if (n > 0)
        m_distanceMeasurements.pop_back();
    PublishDistances();
}

void MeasuringToolManager::SaveDistanceMeasurements()
{
    if (!IsStoreGuarded())
    {
        StoreDistances();
        StoreAngles();
    }
    PublishAngles();
    PublishDistances();
}

// ---- Angle measurements ----

void MeasuringToolManager::AddAngleMeasurement(glm::vec3 ref1, glm::vec3 vertex, glm::vec3 ref2)
{
    if (!IsFinite(ref1) || !IsFinite(vertex) || !IsFinite(ref2))
    {
        VE_LOG_WARNING("An angle measurement with a position that is not a number is refused");
        return;
    }
    ClearHovers();
    const AngleAnchor angle{vertex, ref1, ref2, ComputeAngle(ref1, vertex, ref2)};
    m_angleMeasurements.push_back(angle);
    if (!IsStoreGuarded())
    {
        const glm::vec3 voxelSize = GetVoxelSize();
        const int n = int(m_angleMeasurements.size());
        WriteDBAngleAnchor(m_db, FullKey(m_db, Numbered(kAnglePrefix, n)),
                           {vertex / voxelSize, ref1 / voxelSize, ref2 / voxelSize, angle.angle});
        WriteDBInt(m_db, kAngleCount, n);
    }
    PublishAngles();
}

void MeasuringToolManager::ClearAngleMeasurements()
{
    ClearHovers();
    m_angleMeasurements.clear();
    RemoveLabels(Kind::Angle);
    if (!IsStoreGuarded())
    {
        m_db.DeletePrefix(kAnglePrefix);
        WriteDBInt(m_db, kAngleCount, 0);
        m_db.DeletePrefix(kAngleLabelPrefix);
    }
    PublishAngles();
}

void MeasuringToolManager::UndoLastAngleMeasurement()
{
    ClearHovers();
    const int n = int(m_angleMeasurements.size());
    if (!IsStoreGuarded())
    {
        // Exactly the last record: a prefix of its number would take 10, 11, ... along.
        if (n > 0)
            m_db.Delete(Numbered(kAnglePrefix, n));
        WriteDBInt(m_db, kAngleCount, std::max(n - 1, 0));
        if (n > 0)
            m_db.Delete(Numbered(kAngleLabelPrefix, n));
    }
    if (n > 0 && m_angleLabels.size() == size_t(n))
        RemoveLabel(Kind::Angle, m_angleLabels.size() - 1);
    if (n > 0)
        m_angleMeasurements.pop_back();
    PublishAngles();
}

// ---- Deleting what a hand points at ----

void MeasuringToolManager::DeleteHoveredMeasurement(bool hand)
{
    const MeasurementHover record = m_hover[hand ? 1 : 0];
    const bool angle = record.kind == 2;
    const size_t count = angle ? m_angleMeasurements.size() : m_distanceMeasurements.size();
    if ((record.kind != 1 && record.kind != 2) || record.measurement < 0 ||
        size_t(record.measurement) >= count)
        return;
    const size_t position = size_t(record.measurement);
    if (angle)
        m_angleMeasurements.erase(m_angleMeasurements.begin() + std::ptrdiff_t(position));
    else
        m_distanceMeasurements.erase(m_distanceMeasurements.begin() + std::ptrdiff_t(position));
    ClearHovers();
    const Kind kind = angle ? Kind::Angle : Kind::Distance;
    std::vector<LabelPtr>& labels = angle ? m_angleLabels : m_distanceLabels;
    if (position < labels.size())
    {
        RemoveLabel(kind, position);
        for (size_t k = position; k < labels.size(); ++k)
            labels[k]->index = int32_t(k + 1);
        if (!IsStoreGuarded())
            StoreLabelPositions(kind);
    }
    SaveDistanceMeasurements();
}
