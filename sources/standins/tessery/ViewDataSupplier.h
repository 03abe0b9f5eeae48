#pragma once

// Stand-in: the published-project catalogue. Empty.
class ViewDataSupplier
{
public:
    ViewDataSupplier() = default;
};
