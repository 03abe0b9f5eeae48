#include "interactiveobject/InteractiveCuboidDualTransformation.h"
#include "interactiveobject/InteractivePointDualTransformation.h"

#include "qeframework/qeassert/VeAssert.h"

#include <glm/gtc/matrix_transform.hpp>

void InteractivePointDualTransformation::SetFromMatrix(const glm::mat4& matrix)
{
    InteractiveSphere::SetFromMatrix(matrix);
    m_transformCallback();
}

void InteractivePointDualTransformation::SetSecondTransform(const glm::vec3& position,
                                                            const glm::mat4& rotationMatrix)
{
    m_secondRotation = rotationMatrix;
    m_secondPosition = position;
    VEASSERT(m_secondRotation[3][3] == 1.f, "rotationMatrix[3][3] is not 1.f");
}

void InteractiveCuboidDualTransformation::SetFromMatrix(const glm::mat4& matrix)
{
    InteractiveBox::SetFromMatrix(matrix);
    if (m_transformCallback)
        m_transformCallback();
}

glm::mat4 InteractiveCuboidDualTransformation::GetSecondModelMatrix() const
{
    return glm::translate(glm::mat4(1.0f), m_secondPosition) * m_secondRotation *
           glm::scale(glm::mat4(1.0f), glm::vec3(m_secondScale));
}

void InteractiveCuboidDualTransformation::CheckSecondRotation() const
{
    VEASSERT(m_secondRotation[3][3] == 1.f, "rotationMatrix[3][3] is not 1.f");
}
