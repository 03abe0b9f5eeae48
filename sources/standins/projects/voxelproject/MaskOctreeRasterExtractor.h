#pragma once

class Core;

// Stand-in: the mask and image exports.
class MaskOctreeRasterExtractor
{
public:
    explicit MaskOctreeRasterExtractor(Core* /*core*/) {}
};
