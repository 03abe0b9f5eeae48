#pragma once
#include "qeframework/qeevents/BasicEvents.h"

#include <cstdint>
#include <string>

// The action event a widget sends: its action and argument, one or two values, whether the
// gesture goes on, and the pointer (-1 for none).
inline Qe::BasicEvents::GUIAction WidgetAction(const std::string& action,
                                               const std::string& argument, float valueA,
                                               float valueB, bool ongoing, int32_t pointer)
{
    Qe::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.valueA = valueA;
    event.valueB = valueB;
    event.ongoing = ongoing;
    event.pointer = pointer;
    return event;
}
