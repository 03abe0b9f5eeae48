#pragma once
// Stand-in until mask proof-reading is built: the volume renderer only creates it.
class MaskProofLogger
{
};
