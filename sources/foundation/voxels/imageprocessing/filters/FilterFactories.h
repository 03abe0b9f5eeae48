#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/DataProvider.h"

// Filters built over the readers of providers, each returned in a new provider.
// A provider that holds no reader is refused: the error is logged and the
// result is a provider without a reader.

VE_API DataProvider ConvertTo8Bit(DataProvider input);
VE_API DataProvider ConvertTo16Bit(DataProvider input);
VE_API DataProvider ConvertToFloat(DataProvider input);
// Each value becomes scale x value + offset.
VE_API DataProvider ApplyTransform(DataProvider input, float scale, float offset);
VE_API DataProvider Invert(DataProvider input);
VE_API DataProvider ExtractChannel(DataProvider input, int channel);
// The inputs' channels together, first's first.
VE_API DataProvider Combine2(DataProvider first, DataProvider second);
VE_API DataProvider Combine3(DataProvider first, DataProvider second, DataProvider third);
VE_API DataProvider Combine4(DataProvider first, DataProvider second, DataProvider third,
                             DataProvider fourth);
