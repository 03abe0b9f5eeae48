#include "sharedconstants/SharedConstants.h"

#include <gtest/gtest.h>

TEST(SharedConstants, AnnotationColoursByNameAndValue)
{
    EXPECT_EQ(AnnotationColorNames[0], "Red");
    EXPECT_EQ(AnnotationColorNames[6], "Violet");
    EXPECT_EQ(AnnotationColors[6] * 255.0f, glm::vec4(140, 80, 215, 255));
    EXPECT_EQ(AnnotationColors[1] * 255.0f, glm::vec4(215, 120, 60, 255));
}

TEST(SharedConstants, LabelPaletteEntries)
{
    const int expected[][3] = {{255, 0, 0}, {63, 207, 255}, {255, 0, 191}, {255, 127, 159}};
    const int index[] = {0, 6, 15, 23};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(LabelPaletteRed[size_t(index[i])], expected[i][0]) << index[i];
        EXPECT_EQ(LabelPaletteGreen[size_t(index[i])], expected[i][1]) << index[i];
        EXPECT_EQ(LabelPaletteBlue[size_t(index[i])], expected[i][2]) << index[i];
    }
}

TEST(SharedConstants, TheTiltTurnsDirectionsAndDropsTranslation)
{
    const glm::vec4 tilted = TiltMatrix4 * glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_NEAR(tilted.x, 0.0f, 1e-7f);
    EXPECT_NEAR(tilted.y, 0.5f, 1e-7f);
    EXPECT_NEAR(tilted.z, 0.8660254f, 1e-7f);
    EXPECT_EQ(tilted.w, 0.0f);
    EXPECT_EQ(glm::mat3(TiltMatrix4), TiltMatrix3);
}
