#pragma once
#include "common/VeApi.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h" // the annotation records

#include <cstdint>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

class CountingServices;
class GeometryRenderer;

using ProofSession = AnnotationRecords::ProofSession;

// Proofreading of a count by sampling. The counting box is cut into a grid of equal
// regions holding at most 100 of the points to check each; the user visits a random
// region and then every stride-th one, adds the points the count missed and deletes the
// wrong ones. From the corrected counts of the visited regions come the mean count per
// region, its spread and a 95 % margin, and the predicted total. A finished session is
// the record "%s::proofSession" of the project's store.
//
// Regions are numbered x fastest, then y, then z. A point belongs to the region whose
// half-open cell [origin, origin + size) holds it; points on the box's upper faces belong
// to the last cell of their axis (the binning of numpy.histogramdd).
//
// The project builds one with its counting manager, gives it the same services and its
// store. Frame thread only.
class VE_API CountProofreader
{
public:
    CountProofreader();
    CountProofreader(const CountProofreader&) = delete;
    CountProofreader& operator=(const CountProofreader&) = delete;

    void InjectServices(std::shared_ptr<CountingServices> services);
    // Keeps the store and loads the last session (the empty record when there is none).
    void InjectDB(ProjectIO::DBAccessor db);

    // Forgets the regions, visits, counts and times; box, sizes, totals and stride stay.
    void Reset();
    void SetBox(const glm::vec3& min, const glm::vec3& max);
    // Cuts the box into regions of at most 100 of the points (points lying too close
    // together to be parted are left in one region, with a warning).
    void BuildRegions(const std::vector<glm::vec3>& points);

    // The first region: a random one below the stride.
    void Start();
    // The region one stride on; false (nothing changed) past the last region.
    bool NextRegion();
    // The region one stride back (kept before the first); returns the candidate.
    int PreviousRegion();
    // At least 1.
    void SetStride(int stride);
    int GetStride() const { return m_stride; }
    // The largest stride with a coverage, 2 without any.
    int GetMaxStride() const;
    // The percentage of the box a session of that stride covers (100 without regions).
    float GetPercentForStride(int stride) const;
    bool HasRegions() const { return !m_regionOrigins.empty(); }
    // The current region (grown by a tenth of its size on each side with the setting
    // "showProofRegionOvelap"); the whole box without regions.
    std::pair<glm::vec3, glm::vec3> GetRegionBox() const;
    // An added point (false: a withdrawn addition) and a deleted point (false: a withdrawn
    // deletion), counted in the current region.
    void RecordAddition(bool added);
    void RecordDeletion(bool deleted);
    // (mean count per visited region, its standard deviation, the 95 % margin of the mean
    // for the whole box); zeros when no region was visited.
    glm::vec3 ComputeStatistics() const;
    // The live session becomes the stored record of this proofreader (not yet the store's).
    void FinishSession();
    ProofSession GetSession() const { return m_session; }
    // The live state from the record; returns its original count.
    int ResumeSession();
    // Forgets the record, here and in the store.
    bool ClearSession();

    // Per frame while proofreading: the time in the region, the running results on the
    // room's panel, the region's box, and only the region shown.
    void Update(float dt, GeometryRenderer* renderer);
    // The results of the last session on the room's panel.
    void PrintResults();

    int GetCurrentRegion() const { return m_currentRegion; }
    int GetTotalRegions() const { return m_totalRegions; }
    int GetRegionsProofed() const { return m_regionsProofed; }
    int GetOriginalCount() const { return m_originalCount; }
    int GetAdditions() const { return m_additions; }
    int GetDeletions() const { return m_deletions; }
    float GetPercentProofed() const { return m_percentProofed; }
    glm::vec3 GetRegionSize() const { return m_regionSize; }
    glm::vec3 GetBoxMin() const { return m_boxMin; }
    glm::vec3 GetBoxMax() const { return m_boxMax; }
    // Regions along x, y and z.
    glm::ivec3 GetRegionGrid() const { return m_regionGrid; }
    std::vector<glm::vec3> GetRegionOrigins() const { return m_regionOrigins; }
    std::vector<int> GetVisitedRegions() const { return m_visitedRegions; }
    std::map<int, int> GetRegionCounts() const { return m_regionCount; }
    std::map<int, float> GetRegionTimes() const { return m_regionTime; }
    std::map<int, float> GetStrideCoverage() const { return m_strideCoverage; }

    // The two-sided 95 % factor of a mean of `samples` regions: Student's t with
    // samples - 1 degrees of freedom below 30 samples, the normal 1.96 from 30 on; 0 for
    // fewer than 2.
    static double ConfidenceFactor(int samples);

private:
    void FillCoverage();
    void ShowRegionOnly();
    void DrawRegion(GeometryRenderer& renderer) const;

    glm::vec3 m_boxMin{0.0f};
    glm::vec3 m_boxMax{0.0f};
    std::vector<glm::vec3> m_regionOrigins;
    std::vector<int32_t> m_visitedRegions;
    std::map<int, float> m_regionTime;
    std::map<int, int> m_regionCount;
    std::map<int, float> m_strideCoverage;
    int32_t m_originalCount = 0;
    glm::vec3 m_regionSize{0.0f};
    glm::ivec3 m_regionGrid{0};
    int32_t m_deletions = 0;
    int32_t m_additions = 0;
    int32_t m_totalRegions = 0;
    int32_t m_regionsProofed = 0;
    int32_t m_currentRegion = 0;
    int32_t m_stride = 1;
    float m_percentProofed = 0.0f;
    ProjectIO::DBAccessor m_db;
    ProofSession m_session;
    std::shared_ptr<CountingServices> m_services;
    std::mt19937 m_random;
};
