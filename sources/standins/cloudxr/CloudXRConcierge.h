#pragma once

class Core;

// Stand-in: the cloud streaming concierge.
class CloudXRConcierge
{
public:
    explicit CloudXRConcierge(Core* /*core*/) {}
};
