#pragma once
#include "common/VeApi.h"
#include "interactiveobject/InteractiveObject.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The registry of interactive objects in named groups ("Default", "scaleBar",
// "AngleMeasurementLabels", "DistanceMeasurementLabels", ...), through which the VR
// tools find the object nearest a controller. Groups are made on first use and
// never deleted. Every operation holds the scene's mutex, so loaders on worker
// threads may add objects; Contains is called under it and must not call back.
class VE_API ObjectScene
{
public:
    void AddObject(const InteractiveObjectPtr& object, const std::string& group);
    void AddObjects(const std::vector<InteractiveObjectPtr>& objects, const std::string& group);
    // Removes the first entry holding the object (the group's last entry takes its
    // place); false when the group does not exist or does not hold it.
    bool RemoveObject(const InteractiveObjectPtr& object, const std::string& group);
    // Empties the group; the group stays.
    void ClearGroup(const std::string& group);
    // Of the enabled objects containing the point, the nearest among those of the highest
    // grab priority (the first added on a tie); empty when none contains it.
    InteractiveObjectPtr GetClosestObject(const glm::vec3& point, float tolerance) const;
    // Drops every object that nobody but the scene still owns. Once per frame.
    void RemoveUnreferenced();

    // A copy of one group (empty when it does not exist).
    std::vector<InteractiveObjectPtr> GetGroup(const std::string& group) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::vector<InteractiveObjectPtr>> m_groups;
};
