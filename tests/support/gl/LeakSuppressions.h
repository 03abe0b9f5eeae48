#pragma once

namespace VeTest::Detail
{
// Called by every GL helper so that a test using one also links the leak checker's
// suppressions of the GL driver's own allocations (LeakSuppressions.cpp).
void UseDriverLeakSuppressions();
} // namespace VeTest::Detail
