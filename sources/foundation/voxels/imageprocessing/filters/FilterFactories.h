#pragma once
#include "foundation/voxels/reader/DataProvider.h"

// Filters built over the readers of providers, each returned in a new provider.
// A provider that holds no reader is refused: the error is logged and the
// result is a provider without a reader.

DataProvider ConvertTo8Bit(DataProvider input);
DataProvider ConvertTo16Bit(DataProvider input);
DataProvider ConvertToFloat(DataProvider input);
// Each value becomes scale x value + offset.
DataProvider ApplyTransform(DataProvider input, float scale, float offset);
DataProvider Invert(DataProvider input);
DataProvider ExtractChannel(DataProvider input, int channel);
// The inputs' channels together, first's first.
DataProvider Combine2(DataProvider first, DataProvider second);
DataProvider Combine3(DataProvider first, DataProvider second, DataProvider third);
DataProvider Combine4(DataProvider first, DataProvider second, DataProvider third,
                      DataProvider fourth);
