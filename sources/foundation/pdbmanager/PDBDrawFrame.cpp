#include "foundation/pdbmanager/PDBDrawFrame.h"

#include "sharedconstants/LengthUnits.h"

#include <glm/gtc/matrix_transform.hpp>

glm::mat4 PDBDrawFrame::AtomTransform() const
{
    return glm::scale(meshSetTransform, glm::vec3(unitsPerAngstrom));
}

float UnitsPerAngstrom(const std::string& projectUnit)
{
    const std::optional<double> metres = MetresPerLengthUnit(projectUnit);
    return metres ? float(1e-10 / *metres) : 1.0f;
}
