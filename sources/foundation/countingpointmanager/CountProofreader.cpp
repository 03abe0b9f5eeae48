#include "foundation/countingpointmanager/CountProofreader.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountingServices.h"
#include "foundation/countingpointmanager/detail/CountingStore.h"
#include "foundation/countingpointmanager/detail/CountingText.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using CountingDetail::Format;
using CountingDetail::kSessionKey;

namespace
{
constexpr int kMaxPointsPerRegion = 100;

// Student's t at 0.975 for 1 to 28 degrees of freedom.
constexpr double kStudentT975[] = {
    12.706204736432095, 4.302652729911275,  3.182446305284263,  2.7764451051977987,
    2.5705818366147395, 2.4469118487916806, 2.3646242510102993, 2.3060041350333704,
    2.2621571627409915, 2.2281388519649385, 2.200985160082949,  2.1788128296634177,
    2.1603686564610127, 2.1447866879169273, 2.131449545559323,  2.1199052992210112,
    2.1098155778331806, 2.10092204024096,   2.093024054408263,  2.0859634472658364,
    2.079613844727662,  2.0738730679040147, 2.0686576104190406, 2.0638985616280205,
    2.059538552753294,  2.055529438642871,  2.0518305164802833, 2.048407141795244};

// The axis a box is not cut along because it is at least three times thinner along it
// than along both others (x first, then y, then z); -1 for a box cut along all three.
int ThinAxis(const glm::vec3& e)
{
    if (!(3.0f * e.x > e.y) && !(3.0f * e.x > e.z))
        return 0;
    if (!(3.0f * e.y > e.x) && !(3.0f * e.y > e.z))
        return 1;
    if (!(3.0f * e.z > e.y) && !(3.0f * e.z > e.x))
        return 2;
    return -1;
}

bool InsideBox(const glm::vec3& p, const glm::vec3& min, const glm::vec3& max)
{
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y &&
           p.z <= max.z;
}
} // namespace

CountProofreader::CountProofreader()
    : m_random(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()))
{
}

void CountProofreader::InjectServices(std::shared_ptr<CountingServices> services)
{
    m_services = std::move(services);
}

void CountProofreader::InjectDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
    std::string key;
    m_session = m_db.FormKey(kSessionKey, key) ? ReadDBProofSession(m_db, key, ProofSession())
                                               : ProofSession();
}

void CountProofreader::Reset()
{
    m_regionOrigins.clear();
    m_strideCoverage.clear();
    m_visitedRegions.clear();
    m_regionCount.clear();
    m_regionTime.clear();
    m_additions = 0;
    m_deletions = 0;
    m_regionsProofed = 0;
    m_originalCount = 0;
}

void CountProofreader::SetBox(const glm::vec3& min, const glm::vec3& max)
{
    m_boxMin = min;
    m_boxMax = max;
}

void CountProofreader::BuildRegions(const std::vector<glm::vec3>& points)
{
    const int a = int(points.size());
    const glm::vec3 extent = glm::abs(m_boxMin - m_boxMax);
    m_originalCount = a;
    m_regionOrigins.clear();
    m_regionCount.clear();
    if (a <= kMaxPointsPerRegion)
    {
        m_regionOrigins.push_back(m_boxMin);
        m_regionSize = extent;
        m_regionGrid = glm::ivec3(1);
        m_totalRegions = 1;
        m_regionCount[0] = a;
        m_regionTime[0] = 0.0f;
        m_strideCoverage[1] = 100.0f;
        return;
    }

    // The grid is the smallest n (n x n x n cells, or n x n for a box at least three times
    // thinner along one axis) whose fullest cell holds at most 100 points. Cells are
    // found by index, never by stepping origins, so the grid covers the box exactly.
    // Points lying together closer than any grid parts (coincident points, or a cluster
    // needing more cells than eight per point) end the search with that cell overfull.
    const int64_t maxCells = std::max<int64_t>(8, int64_t(8) * a);
    const int thinAxis = ThinAxis(extent);
    // No grid of fewer than a / 100 regions can do (some region would hold more), so a
    // layer starts its search at the square root.
    const int q = a / kMaxPointsPerRegion;
    int n = int(std::ceil(std::cbrt(double(q)))) - 1;
    if (thinAxis >= 0)
        n = std::max(n, int(std::ceil(std::sqrt(double(q)))) - 1);
    // Each point's place in the box as a fraction per axis, once: every grid tried then
    // cuts it with one product per axis (the same arithmetic as CellOf, in the same order)
    // instead of a subtraction and a division.
    struct Placed
    {
        double u[3];
        uint32_t point;
    };
    std::vector<Placed> placed;
    placed.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        const glm::vec3& p = points[i];
        if (!InsideBox(p, m_boxMin, m_boxMax))
            continue;
        Placed q{{0.0, 0.0, 0.0}, uint32_t(i)};
        for (int axis = 0; axis < 3; ++axis)
            if (extent[axis] > 0.0f)
                q.u[axis] = (double(p[axis]) - double(m_boxMin[axis])) / double(extent[axis]);
        placed.push_back(q);
    }
    // The cell of a placed point on an axis cut into `cells`: half-open cells, the upper
    // face in the last one.
    auto cellOf = [&](const Placed& q, int axis, int cells)
    {
        if (cells <= 1 || !(extent[axis] > 0.0f))
            return 0;
        // floor by truncation, corrected below zero: std::floor is a library call on the
        // baseline instruction set, and this runs for every point of every grid tried.
        const double x = q.u[axis] * cells;
        int cell = int(x);
        if (x < double(cell))
            --cell;
        return std::clamp(cell, 0, cells - 1);
    };
    std::vector<int32_t> counts;
    std::vector<glm::vec3> firstPoint;
    std::vector<uint8_t> varied;
    int overfull = 0;
    while (true)
    {
        ++n;
        const float t = 1.0f / float(n);
        glm::vec3 size = extent * t;
        glm::ivec3 grid(n);
        if (thinAxis >= 0)
        {
            size[thinAxis] = extent[thinAxis];
            grid[thinAxis] = 1;
        }
        const int64_t cells = int64_t(grid.x) * grid.y * grid.z;
        const int64_t nextCells = int64_t(n + 1) * (n + 1) * (thinAxis >= 0 ? 1 : n + 1);
        // Where a finer grid may still be tried, one overfull cell of points that differ
        // already rules this grid out: the count stops there.
        const bool finerAllowed = nextCells <= maxCells;
        bool ruledOut = false;
        counts.assign(size_t(cells), 0);
        firstPoint.assign(size_t(cells), glm::vec3(0.0f));
        varied.assign(size_t(cells), 0);
        for (const Placed& q : placed)
        {
            const glm::vec3& p = points[q.point];
            const size_t cell = size_t(cellOf(q, 0, grid.x)) +
                                size_t(grid.x) * (size_t(cellOf(q, 1, grid.y)) +
                                                  size_t(grid.y) * size_t(cellOf(q, 2, grid.z)));
            if (counts[cell]++ == 0)
                firstPoint[cell] = p;
            else if (p != firstPoint[cell])
                varied[cell] = 1;
            if (finerAllowed && counts[cell] > kMaxPointsPerRegion && varied[cell])
            {
                ruledOut = true;
                break;
            }
        }
        if (ruledOut)
            continue;
        overfull = 0;
        bool splittable = false;
        for (size_t c = 0; c < counts.size(); ++c)
            if (counts[c] > kMaxPointsPerRegion)
            {
                ++overfull;
                splittable = splittable || varied[c];
            }
        if (overfull == 0 || !splittable || !finerAllowed)
        {
            m_regionSize = size;
            m_regionGrid = grid;
            break;
        }
    }
    if (overfull > 0)
        VE_LOG_WARNING("%d proofreading regions hold more than %d points: their points lie "
                       "too close together to be parted",
                       overfull, kMaxPointsPerRegion);

    m_totalRegions = m_regionGrid.x * m_regionGrid.y * m_regionGrid.z;
    m_regionOrigins.reserve(size_t(m_totalRegions));
    for (int z = 0; z < m_regionGrid.z; ++z)
        for (int y = 0; y < m_regionGrid.y; ++y)
            for (int x = 0; x < m_regionGrid.x; ++x)
            {
                const int region = x + m_regionGrid.x * (y + m_regionGrid.y * z);
                m_regionOrigins.push_back(m_boxMin +
                                          glm::vec3(float(x), float(y), float(z)) * m_regionSize);
                m_regionCount[region] = counts[size_t(region)];
            }
    FillCoverage();
}

// The share of the box one region covers, and the coverage of every stride.
void CountProofreader::FillCoverage()
{
    const glm::vec3 extent = glm::abs(m_boxMin - m_boxMax);
    const float volume = extent.y * extent.x * extent.z;
    const float region = m_regionSize.y * m_regionSize.x * m_regionSize.z;
    const int regions = int(m_regionOrigins.size());
    const float share =
        volume > 0.0f ? region * (1.0f / volume) : 1.0f / float(std::max(regions, 1));
    for (int q = 0; q < regions; ++q)
        m_regionTime[q] = 0.0f;
    m_percentProofed = float(m_regionsProofed) * 100.0f * share;
    for (int stride = 1; stride < regions - 1; ++stride)
        m_strideCoverage[stride] = std::ceil(float(regions) / float(stride)) * 100.0f * share;
}

void CountProofreader::Start()
{
    const int regions = int(m_regionOrigins.size());
    m_currentRegion = 0;
    if (m_stride != 1 && regions > 0)
    {
        // Uniform below the stride (and below the number of regions), so that every
        // residue of the stride can be sampled.
        std::uniform_int_distribution<int> start(0, std::min(m_stride, regions) - 1);
        m_currentRegion = start(m_random);
    }
    if (regions == 0)
        return;
    m_visitedRegions.push_back(m_currentRegion);
    m_regionsProofed = 1;
    const glm::vec3 extent = glm::abs(m_boxMin - m_boxMax);
    const float volume = extent.y * extent.x * extent.z;
    const float region = m_regionSize.y * m_regionSize.x * m_regionSize.z;
    m_percentProofed = volume > 0.0f ? region * 100.0f / volume : 100.0f / float(regions);
}

bool CountProofreader::NextRegion()
{
    const int candidate = m_currentRegion + m_stride;
    const int regions = int(m_regionOrigins.size());
    if (candidate >= regions)
        return false;
    m_currentRegion = candidate;
    if (std::find(m_visitedRegions.begin(), m_visitedRegions.end(), candidate) !=
        m_visitedRegions.end())
        return true;
    const int previous = m_regionsProofed;
    m_visitedRegions.push_back(candidate);
    ++m_regionsProofed;
    const glm::vec3 extent = glm::abs(m_boxMin - m_boxMax);
    const float volume = extent.y * extent.x * extent.z;
    const float region = m_regionSize.y * m_regionSize.x * m_regionSize.z;
    m_percentProofed = volume > 0.0f ? region * (float(previous) * 100.0f + 100.0f) / volume
                                     : (float(previous) * 100.0f + 100.0f) / float(regions);
    return true;
}

int CountProofreader::PreviousRegion()
{
    const int candidate = m_currentRegion - m_stride;
    if (candidate >= 0)
        m_currentRegion = candidate;
    return candidate;
}

void CountProofreader::SetStride(int stride)
{
    m_stride = std::max(stride, 1);
}

int CountProofreader::GetMaxStride() const
{
    return m_strideCoverage.empty() ? 2 : m_strideCoverage.rbegin()->first;
}

float CountProofreader::GetPercentForStride(int stride) const
{
    if (m_strideCoverage.size() < 2)
        return 100.0f;
    const auto found = m_strideCoverage.find(stride);
    if (found != m_strideCoverage.end())
        return found->second;
    // A stride past those listed visits one region: its share, as the listed ones count.
    const float one = m_strideCoverage.begin()->second / float(m_regionOrigins.size());
    return stride > 0 ? std::ceil(float(m_regionOrigins.size()) / float(stride)) * one : 100.0f;
}

std::pair<glm::vec3, glm::vec3> CountProofreader::GetRegionBox() const
{
    if (m_currentRegion < 0 || size_t(m_currentRegion) >= m_regionOrigins.size())
        return {m_boxMin, m_boxMax};
    glm::vec3 origin = m_regionOrigins[size_t(m_currentRegion)];
    glm::vec3 max = origin + m_regionSize;
    if (ConfigManager::GetBoolVariable("showProofRegionOvelap"))
    {
        const glm::vec3 margin = 0.1f * (max - origin);
        origin -= margin;
        max += margin;
    }
    return {origin, max};
}

void CountProofreader::RecordAddition(bool added)
{
    const int d = added ? 1 : -1;
    m_additions += d;
    m_regionCount[m_currentRegion] += d;
}

void CountProofreader::RecordDeletion(bool deleted)
{
    const int d = deleted ? 1 : -1;
    m_deletions += d;
    m_regionCount[m_currentRegion] -= d;
}

double CountProofreader::ConfidenceFactor(int samples)
{
    if (samples < 2)
        return 0.0;
    if (samples < 30)
        return kStudentT975[samples - 2];
    return double(1.96f);
}

glm::vec3 CountProofreader::ComputeStatistics() const
{
    std::vector<int> values;
    for (const auto& [region, seconds] : m_regionTime)
        if (seconds > 0.0f || region == m_currentRegion)
        {
            const auto count = m_regionCount.find(region);
            values.push_back(count == m_regionCount.end() ? 0 : count->second);
        }
    if (values.empty())
        return glm::vec3(0.0f);
    const double k = double(values.size());
    double sum = 0.0;
    for (int v : values)
        sum += v;
    const float mean = float(sum) / float(k);
    double squares = 0.0;
    for (int v : values)
    {
        const float d = float(v) - mean;
        squares += double(d) * double(d);
    }
    const float deviation = float(std::sqrt(squares / k));
    const int n = m_totalRegions;
    const int x = m_regionsProofed;
    float margin = 0.0f;
    if (n > 1 && x > 0)
    {
        const float finite = std::sqrt(std::max(float(n - x) / float(n - 1), 0.0f));
        margin = float(double(finite) * (double(deviation) / std::sqrt(double(x))) *
                       ConfidenceFactor(x));
    }
    return glm::vec3(mean, deviation, margin);
}

void CountProofreader::FinishSession()
{
    const glm::vec3 statistics = ComputeStatistics();
    ProofSession& s = m_session;
    s.regionsProofed = m_regionsProofed;
    s.totalRegions = m_totalRegions;
    s.additions = m_additions;
    s.deletions = m_deletions;
    s.currentRegion = m_currentRegion;
    s.stride = m_stride;
    s.originalCount = m_originalCount;
    s.finalCount = m_additions + m_originalCount - m_deletions;
    s.predictedCount = float(m_totalRegions) * statistics.x;
    float seconds = 0.0f;
    for (const auto& [region, time] : m_regionTime)
        seconds += time;
    s.proofreadTime = seconds;
    s.percentProofed = m_percentProofed;
    s.sampleMean = statistics.x;
    s.sampleStdDev = statistics.y;
    s.marginOfError = statistics.z;
    s.regionSize = m_regionSize;
    s.boxMin = m_boxMin;
    s.boxMax = m_boxMax;
    s.visitedRegions = m_visitedRegions;
    s.regionOrigins = m_regionOrigins;
    s.regionTime = m_regionTime;
    s.regionCount = m_regionCount;
    Reset();
}

int CountProofreader::ResumeSession()
{
    Reset();
    const ProofSession& s = m_session;
    m_totalRegions = s.totalRegions;
    m_regionsProofed = s.regionsProofed;
    m_additions = s.additions;
    m_deletions = s.deletions;
    m_percentProofed = s.percentProofed;
    m_currentRegion = s.currentRegion;
    m_boxMin = s.boxMin;
    m_boxMax = s.boxMax;
    m_regionSize = s.regionSize;
    m_regionOrigins = s.regionOrigins;
    m_visitedRegions = s.visitedRegions;
    m_regionTime = s.regionTime;
    m_regionCount = s.regionCount;
    m_stride = std::max(s.stride, 1);
    m_originalCount = s.originalCount;
    const glm::vec3 extent = glm::abs(m_boxMin - m_boxMax);
    for (int axis = 0; axis < 3; ++axis)
        m_regionGrid[axis] = m_regionSize[axis] > 0.0f
                                 ? std::max(1, int(std::lround(extent[axis] / m_regionSize[axis])))
                                 : 1;
    return m_originalCount;
}

bool CountProofreader::ClearSession()
{
    m_session = ProofSession();
    return m_db.Delete(kSessionKey);
}

void CountProofreader::Update(float dt, GeometryRenderer* renderer)
{
    m_regionTime[m_currentRegion] += dt;
    const glm::vec3 statistics = ComputeStatistics();
    if (m_services)
    {
        const int finalCount = m_originalCount + m_additions - m_deletions;
        const float predicted = float(m_totalRegions) * statistics.x;
        CountingServices& panel = *m_services;
        panel.PushTextline(Format("<c#20a0d0ff>Original Count: %d</c>", m_originalCount));
        panel.PushTextline(Format("<c#20a0d0ff>Final Count: %d</c>", finalCount));
        panel.PushTextline(Format("<c#20a0d0ff>Total Count Predicted: %f points</c>", predicted));
        panel.PushTextline(Format("<c#20a0d0ff>False Negatives (Additions): %d</c>", m_additions));
        panel.PushTextline(Format("<c#20a0d0ff>False Positives (Deletions): %d</c>", m_deletions));
        panel.PushTextline(Format("<c#20a0d0ff>Average Region Count: %f</c>", statistics.x));
        panel.PushTextline(Format("<c#20a0d0ff>Average Region Variance: +/- %f</c>", statistics.y));
        panel.PushTextline(Format("<c#20a0d0ff>Total Count After Correction: %f +/- %f</c>",
                                  predicted, float(m_totalRegions) * statistics.z));
        panel.PushTextline(Format("<c#20a0d0ff>Current Subregion Time: %f seconds</c>",
                                  m_regionTime[m_currentRegion]));
    }
    if (!HasRegions())
        return;
    if (renderer)
        DrawRegion(*renderer);
    ShowRegionOnly();
}

// Twelve separate edges: those from the origin's corner and its x neighbour in green, the
// others in red.
void CountProofreader::DrawRegion(GeometryRenderer& renderer) const
{
    const glm::vec3 o = m_regionOrigins[size_t(m_currentRegion)];
    const glm::vec3 s = m_regionSize;
    const glm::vec3 x = o + glm::vec3(s.x, 0, 0), y = o + glm::vec3(0, s.y, 0),
                    z = o + glm::vec3(0, 0, s.z);
    const glm::vec3 xy = x + glm::vec3(0, s.y, 0), xz = x + glm::vec3(0, 0, s.z),
                    yz = y + glm::vec3(0, 0, s.z), xyz = xy + glm::vec3(0, 0, s.z);
    const glm::ivec4 green(0, 255, 0, 255), red(255, 0, 0, 255);
    const struct
    {
        glm::vec3 a, b;
        glm::ivec4 colour;
    } edges[] = {{o, x, green}, {o, y, green},  {x, xy, green}, {y, xy, green},
                 {o, z, green}, {x, xz, green}, {y, yz, red},   {xy, xyz, red},
                 {z, xz, red},  {z, yz, red},   {xz, xyz, red}, {yz, xyz, red}};
    for (const auto& edge : edges)
    {
        renderer.AddVertex(edge.a, 0.0001f, edge.colour);
        renderer.AddVertex(edge.b, 0.0001f, edge.colour);
        renderer.EmitLines();
    }
}

void CountProofreader::ShowRegionOnly()
{
    if (!m_services)
        return;
    const auto [min, max] = GetRegionBox();
    m_services->SetRoi(min, max);
    m_services->EnableRoiOption(true);
    // Fractions of the project's box from its lower corner: corners handed the other way
    // round would mirror the region.
    glm::vec3 a, b;
    m_services->GetBoundingBox(a, b);
    const glm::vec3 c0 = glm::min(a, b), span = glm::max(a, b) - c0;
    const auto normalise = [&](const glm::vec3& p)
    {
        glm::vec3 q;
        for (int axis = 0; axis < 3; ++axis)
            q[axis] = span[axis] != 0.0f ? (p[axis] - c0[axis]) / span[axis] : 0.0f;
        return q;
    };
    m_services->SetRoiTransform(normalise(min), normalise(max), false);
}

void CountProofreader::PrintResults()
{
    if (!m_services)
        return;
    const ProofSession& s = m_session;
    CountingServices& panel = *m_services;
    panel.PushTextline("<c#20a0d0ff>Proofread Session Results:</c>");
    panel.PushTextline(Format("<c#20a0d0ff>Original Count: %d</c>", s.originalCount));
    panel.PushTextline(Format("<c#20a0d0ff>Final Count: %d</c>", s.finalCount));
    panel.PushTextline(
        Format("<c#20a0d0ff>Total Count Predicted: %f points</c>", s.predictedCount));
    panel.PushTextline(Format("<c#20a0d0ff>False Negatives (Additions): %d</c>", s.additions));
    panel.PushTextline(Format("<c#20a0d0ff>False Positives (Deletions): %d</c>", s.deletions));
    panel.PushTextline(
        Format("<c#20a0d0ff>%d of %d Regions Proofed</c>", s.regionsProofed, s.totalRegions));
    panel.PushTextline(Format("<c#20a0d0ff>Average Region Count: %f</c>", s.sampleMean));
    panel.PushTextline(Format("<c#20a0d0ff>Average Region Variance: +/- %f</c>", s.sampleStdDev));
    panel.PushTextline(Format("<c#20a0d0ff>Total Count After Correction: %f +/- %f</c>",
                              s.predictedCount, float(s.totalRegions) * s.marginOfError));
    panel.PushTextline(Format("<c#20a0d0ff>Total Time to Proof: %f seconds</c>", s.proofreadTime));
    panel.PushTextline("<c#606060ff>Statistics can be exported with counting points</c>");
    panel.PushTextline("<c#606060ff>from the annotations menu.</c>");
}
