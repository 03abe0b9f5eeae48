// The thumbnail arc: slots, scrolling by swipes, visibility of the panels off the arc and
// the selectable flag of a held thumbnail.
#include "studio/ImageArc.h"

#include "interactiveobject/InteractiveObject.h"
#include "studio/ImageRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <vector>

namespace
{
struct ArcRig
{
    explicit ArcRig(int thumbnails)
    {
        for (int i = 0; i < thumbnails; ++i)
        {
            auto panel = std::make_shared<ImagePanel>(1, nullptr, glm::vec2(16.0f, 9.0f));
            panel->SetInteractive(true);
            panels.push_back(panel);
            render.AddRender(panel);
        }
        render.SetSourceEnabled(1, true);
        arc.SetVisible(true);
    }
    std::vector<bool> Visible() const
    {
        std::vector<bool> shown;
        for (const auto& p : panels)
            shown.push_back(p->GetVisible());
        return shown;
    }
    // The first hand at an angle (degrees) about the arc centre, (0, -0.6) in the plane
    // with the default orientation.
    static glm::vec3 At(float degrees)
    {
        const float r = glm::radians(degrees);
        return glm::vec3(std::cos(r), -0.6f + std::sin(r), 0.0f);
    }
    // Grabs panel i and drags it round the arc by `degrees` over `frames` updates.
    void Drag(int i, float degrees, int frames)
    {
        const std::shared_ptr<InteractiveBox> box = panels[size_t(i)]->GetInteractiveObject();
        box->SetGrabbed(true);
        arc.SetGrabHand(true);
        arc.BeginSwipe(At(90.0f));
        for (int k = 1; k <= frames; ++k)
        {
            arc.SetFirstHandPosition(At(90.0f + degrees * float(k) / float(frames)));
            arc.Update();
        }
        box->SetGrabbed(false);
    }

    ImageRender render;
    ImageArc arc{&render};
    std::vector<std::shared_ptr<ImagePanel>> panels;
};
} // namespace

TEST(ImageArc, FewerThumbnailsThanSlotsShowThemAll)
{
    ArcRig rig(3);
    rig.arc.Update();
    EXPECT_EQ(rig.arc.GetPanelCount(), 3);
    EXPECT_EQ(rig.Visible(), (std::vector<bool>{true, true, true}));
    // Slot 90 degrees lies straight ahead along the facing axis (y), at the radius.
    const glm::vec3 centre(0.0f, -0.6f, 0.1f);
    const glm::vec3 middle = rig.panels[2]->GetPosition() - centre;
    EXPECT_NEAR(middle.x, 0.0f, 1e-5f);
    EXPECT_NEAR(middle.y, 0.6f, 1e-5f);
    const glm::vec3 left = rig.panels[0]->GetPosition() - centre;
    EXPECT_NEAR(std::atan2(left.y, left.x), glm::radians(130.0f), 1e-5f);
    // The panel frame: turned by the slot angle less 90, its third axis flipped.
    const glm::mat4 frame = rig.panels[2]->GetTransform();
    EXPECT_NEAR(frame[2].z, -1.0f, 1e-5f);
    EXPECT_NEAR(frame[0].x, 1.0f, 1e-5f);
}

TEST(ImageArc, SwipingPastTheFirstSlotScrollsByOne)
{
    ArcRig rig(7);
    rig.arc.Update();
    EXPECT_EQ(rig.Visible(), (std::vector<bool>{true, true, true, true, true, false, false}));
    // Two degrees a frame: the first slot passes 150 in the eleventh frame, the next one
    // scrolls (the leftmost goes, the next comes), and the drag goes on from there.
    rig.Drag(2, 30.0f, 15);
    EXPECT_EQ(rig.arc.GetFirstShown(1), 1);
    EXPECT_EQ(rig.Visible(), (std::vector<bool>{false, true, true, true, true, true, false}));
    EXPECT_NEAR(rig.arc.GetAngles()[0], 138.0f, 0.01f);
    EXPECT_NEAR(rig.arc.GetAngles()[4], 58.0f, 0.01f) << "the slot appended at 50";
    rig.arc.Update();
    EXPECT_EQ(rig.arc.GetFirstShown(1), 1) << "a settled arc stays where it is";

    // At the end of the list the first angle is held at 150.
    rig.Drag(3, 80.0f, 40);
    rig.arc.Update();
    EXPECT_EQ(rig.arc.GetFirstShown(1), 2);
    EXPECT_EQ(rig.Visible(), (std::vector<bool>{false, false, true, true, true, true, true}));
    EXPECT_EQ(rig.arc.GetAngles()[0], 150.0f);
}

TEST(ImageArc, OnlyTheSlotsOnTheArcStayVisible)
{
    ArcRig rig(8);
    // Every panel starts visible; the update hides what the arc does not place.
    rig.arc.Update();
    EXPECT_EQ(rig.Visible(),
              (std::vector<bool>{true, true, true, true, true, false, false, false}));
    // A stale panel beyond the arc shown by someone else is hidden again.
    rig.panels[5]->SetVisible(true);
    rig.panels[7]->SetVisible(true);
    rig.arc.Update();
    EXPECT_FALSE(rig.panels[5]->GetVisible());
    EXPECT_FALSE(rig.panels[7]->GetVisible());
}

TEST(ImageArc, TheLastSlotBelowThirtyResetsTheAngles)
{
    ArcRig rig(5);
    rig.arc.Update();
    // Clockwise with nothing to scroll to: the last slot falls below 30.
    rig.Drag(2, -22.0f, 11);
    EXPECT_LT(rig.arc.GetAngles()[4], 30.0f);
    rig.arc.Update();
    EXPECT_EQ(rig.arc.GetAngles(), (std::vector<float>{110, 90, 70, 50, 30}));
}

TEST(ImageArc, ASwipeOfFiveDegreesMakesTheHeldThumbnailUnselectableUntilTheNextGrab)
{
    ArcRig rig(5);
    rig.arc.Update();
    // Half a degree, once per slot: 2.5 accumulated, still a choice.
    rig.Drag(2, 0.5f, 1);
    EXPECT_NEAR(rig.arc.GetAccumulatedSwipe(), 2.5f, 1e-3f);
    EXPECT_TRUE(rig.panels[2]->GetSelectable());
    // Once five is reached the grab scrolls: no choice, also after swiping back.
    rig.panels[2]->GetInteractiveObject()->SetGrabbed(true);
    rig.arc.SetFirstHandPosition(ArcRig::At(92.0f));
    rig.arc.Update();
    EXPECT_GE(std::fabs(rig.arc.GetAccumulatedSwipe()), 5.0f);
    EXPECT_FALSE(rig.panels[2]->GetSelectable());
    rig.arc.SetFirstHandPosition(glm::vec3(0.0f, 0.4f, 0.0f));
    rig.arc.Update();
    EXPECT_LT(std::fabs(rig.arc.GetAccumulatedSwipe()), 5.0f);
    EXPECT_FALSE(rig.panels[2]->GetSelectable());
    rig.panels[2]->GetInteractiveObject()->SetGrabbed(false);
    rig.arc.BeginSwipe(glm::vec3(0.0f, 0.4f, 0.0f));
    EXPECT_TRUE(rig.panels[2]->GetSelectable());
}

TEST(ImageArc, HidingTheArcHidesTheThumbnailsAndRestoresTheAngles)
{
    ArcRig rig(5);
    rig.arc.Update();
    rig.Drag(2, 10.0f, 5);
    rig.arc.SetVisible(false);
    rig.arc.Update();
    EXPECT_EQ(rig.Visible(), std::vector<bool>(5, false));
    EXPECT_EQ(rig.arc.GetAngles(), (std::vector<float>{130, 110, 90, 70, 50}));
}
