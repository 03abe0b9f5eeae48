#pragma once

namespace MVD
{
// Where a multivariate view takes its table from: none, the stored table, the mask
// statistics, the stored table against the annotated masks.
enum DataSource : int
{
    DataSource_None = 0,
    DataSource_Stored = 1,
    DataSource_MaskStatistics = 2,
    DataSource_AnnotatedMasks = 3,
};
} // namespace MVD
