#include "foundation/voxels/imageprocessing/filters/FilterFactories.h"

#include "foundation/voxels/imageprocessing/filters/ChannelFilters.h"
#include "foundation/voxels/imageprocessing/filters/TypeConverters.h"
#include "foundation/voxels/imageprocessing/filters/ValueFilters.h"
#include "logging/Print.h"

#include <initializer_list>

namespace
{
// A filter over no reader could only answer with nothing; the caller learns of
// the mistake here rather than from an empty volume later.
bool AllHoldReaders(const char* function, std::initializer_list<const DataProvider*> inputs)
{
    int n = 0;
    for (const DataProvider* input : inputs)
    {
        ++n;
        if (!input->Valid())
        {
            VE_LOG_ERROR("%s: input %d holds no reader.", function, n);
            return false;
        }
    }
    return true;
}

template <class Filter, class... Args> DataProvider Wrap(Args&&... args)
{
    return DataProvider(std::make_shared<Filter>(std::forward<Args>(args)...));
}
} // namespace

DataProvider ConvertTo8Bit(DataProvider input)
{
    if (!AllHoldReaders("ConvertTo8Bit", {&input}))
    {
        return DataProvider();
    }
    return Wrap<ConvertorTo8Bit>(input.GetReader());
}

DataProvider ConvertTo16Bit(DataProvider input)
{
    if (!AllHoldReaders("ConvertTo16Bit", {&input}))
    {
        return DataProvider();
    }
    return Wrap<ConverterTo16Bit>(input.GetReader());
}

DataProvider ConvertToFloat(DataProvider input)
{
    if (!AllHoldReaders("ConvertToFloat", {&input}))
    {
        return DataProvider();
    }
    return Wrap<ConverterToFloat>(input.GetReader());
}

DataProvider ApplyTransform(DataProvider input, float scale, float offset)
{
    if (!AllHoldReaders("ApplyTransform", {&input}))
    {
        return DataProvider();
    }
    return Wrap<LinearTransform>(input.GetReader(), scale, offset);
}

DataProvider Invert(DataProvider input)
{
    if (!AllHoldReaders("Invert", {&input}))
    {
        return DataProvider();
    }
    return Wrap<ColorInverse>(input.GetReader());
}

DataProvider ExtractChannel(DataProvider input, int channel)
{
    if (!AllHoldReaders("ExtractChannel", {&input}))
    {
        return DataProvider();
    }
    return Wrap<ChannelExtracter>(input.GetReader(), channel);
}

DataProvider Combine2(DataProvider first, DataProvider second)
{
    if (!AllHoldReaders("Combine2", {&first, &second}))
    {
        return DataProvider();
    }
    return Wrap<ChannelCombiner2>(first.GetReader(), second.GetReader());
}

DataProvider Combine3(DataProvider first, DataProvider second, DataProvider third)
{
    if (!AllHoldReaders("Combine3", {&first, &second, &third}))
    {
        return DataProvider();
    }
    return Wrap<ChannelCombiner3>(first.GetReader(), second.GetReader(), third.GetReader());
}

DataProvider Combine4(DataProvider first, DataProvider second, DataProvider third,
                      DataProvider fourth)
{
    if (!AllHoldReaders("Combine4", {&first, &second, &third, &fourth}))
    {
        return DataProvider();
    }
    return Wrap<ChannelCombiner4>(first.GetReader(), second.GetReader(), third.GetReader(),
                                  fourth.GetReader());
}
