#pragma once

// Stand-in: the published-presentation catalogue. Empty.
class PresentationsDataSupplier
{
public:
    PresentationsDataSupplier() = default;
};
