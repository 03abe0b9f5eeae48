#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qegui/GuiInput.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "virtualdisplay/PointerRay.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VirtualDisplayServices.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kLeftView = std::numeric_limits<float>::max();

// Set by a press outside every view while the tool list is up, so that the release
// outside closes it; one for all displays.
bool g_clickOutside = false;

// The candidate takes the place of the best so far when it is nearer and in front, or
// when the best so far is behind the origin or a miss.
bool Replaces(const MenuViewIntersection& candidate, const MenuViewIntersection& best)
{
    return (candidate.distance < best.distance && candidate.distance > 0.0f) ||
           best.distance < 0.0f;
}

bool IsUsableRay(const glm::vec3& origin, const glm::vec3& direction)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(origin[i]) || !std::isfinite(direction[i]))
            return false;
    return glm::dot(direction, direction) > 0.0f;
}
} // namespace

uint64_t VirtualDisplay::GetMask(int32_t view)
{
    static constexpr uint64_t kMasks[10] = {0x1,  0x2,   0x100, 0x200, 0x8,
                                            0x10, 0x800, 0x80,  0x400, 0x20};
    return view >= 0 && view < 10 ? kMasks[view] : 0;
}

MenuViewIntersection VirtualDisplay::TestView(int32_t view, const glm::dvec3& origin,
                                              const glm::dvec3& direction, int32_t hand)
{
    MenuViewIntersection record;
    record.view = view;
    record.id = hand;
    const glm::dmat4 model(GetViewModelMatrix(view));
    const glm::dvec2 half(GetViewHalfExtents(view));
    const size_t slot = Slot(view, hand);

    // The panel faces +Z of its frame; a ray that does not come toward its front misses.
    const glm::dvec3 normal = glm::normalize(-glm::dvec3(model[2]));
    const double k = glm::dot(normal, direction);
    bool hit = false;
    if (k > 1e-6 && half.x > 0.0 && half.y > 0.0)
    {
        const double t = glm::dot(normal, glm::dvec3(model[3]) - origin) / k;
        const glm::dvec3 p = origin + t * direction;
        const glm::dvec4 local = glm::inverse(model) * glm::dvec4(p, 1.0);
        if (local.y <= half.y && local.y >= -half.y && local.x >= -half.x && local.x <= half.x)
        {
            hit = true;
            record.distance = float(t);
            record.normalizedPosition = glm::vec2(float(local.x / half.x), float(local.y / half.y));
        }
    }
    m_cursorHidden[slot] = record.distance < 0.0f;
    m_cursor[slot] = hit ? record.normalizedPosition : glm::vec2(0.0f);
    return record;
}

MenuViewIntersection VirtualDisplay::IntersectThree(const glm::dvec3& origin,
                                                    const glm::dvec3& direction, int32_t hand)
{
    MenuViewIntersection best;
    best.id = hand;
    if (!m_hidden[kNavigationBar])
        best = TestView(kNavigationBar, origin, direction, hand);
    if (!m_hidden[kMainView])
    {
        const MenuViewIntersection main = TestView(kMainView, origin, direction, hand);
        if (Replaces(main, best))
            best = main;
    }
    // The wrist menu counts only while it is shown on a pair of controllers.
    if (IsViewVisible(kWristMenu))
    {
        const MenuViewIntersection wrist = TestView(kWristMenu, origin, direction, hand);
        if (Replaces(wrist, best))
        {
            // The secondary hand points at the primary hand's wrist: its cursor leaves
            // the panels.
            for (int32_t v : {0, 1, 2, 3, 4, 5, 6, 10, 11})
                m_cursorHidden[Slot(v, 1)] = true;
            best = wrist;
        }
    }
    return best;
}

MenuViewIntersection VirtualDisplay::GetIntersection(const glm::vec3& origin,
                                                     const glm::vec3& direction, int32_t hand)
{
    MenuViewIntersection miss;
    miss.view = kWristMenu;
    miss.id = hand;
    if (!IsUsableRay(origin, direction))
        return miss;
    return IntersectThree(glm::dvec3(origin), glm::dvec3(direction), hand ? 1 : 0);
}

MenuViewIntersection VirtualDisplay::GetIntersection(const glm::vec3& origin,
                                                     const glm::vec3& direction, int32_t hand,
                                                     bool includeMain, bool includeHeaders)
{
    hand = hand ? 1 : 0;
    MenuViewIntersection best;
    best.view = kWristMenu;
    best.id = hand;
    if (!IsUsableRay(origin, direction))
        return best;
    const glm::dvec3 o(origin);
    const glm::dvec3 d(direction);
    const bool rightLocked = m_locked[kRightToolMenu] || m_locked[kRightToolbar];
    const bool leftLocked = m_locked[kLeftToolMenu] || m_locked[kLeftToolbar];

    // An open tool list takes every ray.
    if (!m_hidden[kToolList] && (includeHeaders || includeMain || rightLocked || leftLocked))
        return TestView(kToolList, o, d, hand);
    if (!m_hidden[kPrompt])
    {
        const MenuViewIntersection prompt = TestView(kPrompt, o, d, hand);
        if (m_forcePromptFocus || prompt.distance > 0.0f)
            return prompt;
    }
    if (!m_hidden[kViewerPodium])
    {
        const MenuViewIntersection podium = TestView(kViewerPodium, o, d, hand);
        if (podium.distance > 0.0f)
            return podium;
    }
    if (IsViewVisible(kWristMenu))
        best = TestView(kWristMenu, o, d, hand);

    bool right = false;
    bool left = false;
    if (includeMain)
    {
        const MenuViewIntersection three = IntersectThree(o, d, hand);
        if (Replaces(three, best))
            best = three;
        right = left = true;
    }
    else
    {
        right = m_locked[kRightToolMenu] || (!m_hidden[kRightToolbar] && includeHeaders);
        left = m_locked[kLeftToolMenu] || (!m_hidden[kLeftToolbar] && includeHeaders);
    }
    auto test = [&](int32_t view)
    {
        if (m_hidden[size_t(view)])
            return;
        const MenuViewIntersection candidate = TestView(view, o, d, hand);
        if (Replaces(candidate, best))
            best = candidate;
    };
    if (right)
    {
        test(kRightToolbar);
        test(kRightToolMenu);
    }
    if (left)
    {
        test(kLeftToolbar);
        test(kLeftToolMenu);
    }
    best.id = hand;
    return best;
}

MenuViewIntersection VirtualDisplay::GetIntersection(const Qe::VR::IControllerPtr& controller,
                                                     bool includeMain)
{
    int32_t hand = -1;
    if (controller && controller == m_primary)
        hand = 0;
    else if (controller && controller == m_secondary)
        hand = 1;
    if (hand < 0)
    {
        VEASSERT(false, "[VirtualDisplay] Uknown controller");
        // The ray of a controller the display does not know changes no hand's cursor.
        MenuViewIntersection miss;
        miss.view = kWristMenu;
        return miss;
    }
    glm::vec3 origin, direction;
    PointerRay(*controller, m_core ? m_core->GetVRWorldTransform() : nullptr, origin, direction);
    return GetIntersection(origin, direction, hand, includeMain, false);
}

void VirtualDisplay::SendButton(int32_t view, bool pressed, int32_t hand)
{
    GuiButtonEvent event;
    event.pressed = pressed;
    event.pointer = hand;
    DeliverGuiButton(event, GetMask(view));
}

void VirtualDisplay::SendMove(int32_t view, float x, float y, int32_t hand)
{
    GuiCursorEvent event;
    event.x = x;
    event.y = y;
    event.pointer = hand;
    DeliverGuiCursor(event, GetMask(view));
}

void VirtualDisplay::CursorMove(const MenuViewIntersection& hit)
{
    const int32_t hand = hit.id ? 1 : 0;
    const int32_t v = hit.view;
    if (!IsValidView(v))
        return;
    if (hit.distance > 0.0f)
    {
        int32_t& active = m_activeView[size_t(hand)];
        if (active == -1)
            active = v;
        else if (active != v)
        {
            for (int32_t i = 0; i < kViewCount; ++i)
                if (m_pressed[Slot(i, hand)])
                {
                    SendButton(i, false, hand);
                    m_pressed[Slot(i, hand)] = false;
                }
            active = v;
        }
        const glm::vec2 cursor = m_cursor[Slot(v, hand)];
        SendMove(v, m_aspect[size_t(v)] * cursor.x, cursor.y, hand);
        m_inside[Slot(v, hand)] = true;
    }
    for (int32_t i = 0; i < kViewCount; ++i)
    {
        if (m_pressed[Slot(i, hand)] && !(hit.distance >= 0.0f))
        {
            SendButton(i, false, hand);
            m_pressed[Slot(i, hand)] = false;
        }
        if (m_inside[Slot(i, hand)] && i != v)
        {
            SendMove(i, kLeftView, kLeftView, hand);
            m_inside[Slot(i, hand)] = false;
        }
    }
}

void VirtualDisplay::CursorDown(const MenuViewIntersection& hit)
{
    if (!m_hidden[kToolList] && hit.distance < 0.0f)
    {
        g_clickOutside = true;
        return;
    }
    if (!IsValidView(hit.view))
        return;
    const int32_t hand = hit.id ? 1 : 0;
    SendButton(hit.view, true, hand);
    m_pressed[Slot(hit.view, hand)] = true;
}

void VirtualDisplay::CursorUp(const MenuViewIntersection& hit)
{
    if (!m_hidden[kToolList] && hit.distance < 0.0f)
    {
        if (g_clickOutside)
        {
            m_hidden[kToolList] = true;
            if (m_core)
                m_core->OnToolListClosed();
        }
        g_clickOutside = false;
        return;
    }
    if (!IsValidView(hit.view))
        return;
    const int32_t hand = hit.id ? 1 : 0;
    SendButton(hit.view, false, hand);
    m_pressed[Slot(hit.view, hand)] = false;
    g_clickOutside = false;
}

void VirtualDisplay::CursorScroll(const MenuViewIntersection& hit, int32_t amount)
{
    if (!(hit.distance > 0.0f) || !IsValidView(hit.view))
        return;
    GuiScrollEvent event;
    event.delta = float(amount);
    event.requireHover = true;
    event.pointer = hit.id ? 1 : 0;
    DeliverGuiScroll(event, GetMask(hit.view));
}

void VirtualDisplay::ReleaseCursor(int32_t hand)
{
    hand = hand ? 1 : 0;
    for (int32_t i = 0; i < kViewCount; ++i)
        if (m_pressed[Slot(i, hand)])
        {
            SendButton(i, false, hand);
            m_pressed[Slot(i, hand)] = false;
        }
    m_activeView[size_t(hand)] = -1;
}

void VirtualDisplay::HideCursor(int32_t hand)
{
    hand = hand ? 1 : 0;
    for (int32_t i = 0; i < kViewCount; ++i)
        m_cursorHidden[Slot(i, hand)] = true;
}

int32_t VirtualDisplay::GetPrevIntersection(int32_t hand) const
{
    return m_activeView[size_t(hand ? 1 : 0)];
}
