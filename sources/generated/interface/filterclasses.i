// The filter classes themselves, each built over the readers of providers (the
// host's providers keep sharing their readers with the filter it owns).

%{
#include "foundation/voxels/imageprocessing/filters/ChannelFilters.h"
#include "foundation/voxels/imageprocessing/filters/IFilter.h"
#include "foundation/voxels/imageprocessing/filters/TypeConverters.h"
#include "foundation/voxels/imageprocessing/filters/ValueFilters.h"
%}

%ignore IFilter::IFilter;
%ignore IFilter::operator=;
%ignore ChannelExtracter::ChannelExtracter(IReaderPtr, int);
%ignore ChannelCombiner2::ChannelCombiner2(IReaderPtr, IReaderPtr);
%ignore ChannelCombiner3::ChannelCombiner3(IReaderPtr, IReaderPtr, IReaderPtr);
%ignore ChannelCombiner4::ChannelCombiner4(IReaderPtr, IReaderPtr, IReaderPtr, IReaderPtr);
%ignore ConvertorTo8Bit::ConvertorTo8Bit(IReaderPtr);
%ignore ConverterTo16Bit::ConverterTo16Bit(IReaderPtr);
%ignore ConverterToFloat::ConverterToFloat(IReaderPtr);
%ignore LinearTransform::LinearTransform(IReaderPtr, float, float);
%ignore ColorInverse::ColorInverse(IReaderPtr);

%include "foundation/voxels/imageprocessing/filters/IFilter.h"
%include "foundation/voxels/imageprocessing/filters/ChannelFilters.h"
%include "foundation/voxels/imageprocessing/filters/TypeConverters.h"
%include "foundation/voxels/imageprocessing/filters/ValueFilters.h"

%extend ChannelExtracter {
    ChannelExtracter(const DataProvider& input, int channel)
    {
        return new ChannelExtracter(input.GetReader(), channel);
    }
}
%extend ChannelCombiner2 {
    ChannelCombiner2(const DataProvider& input, const DataProvider& second)
    {
        return new ChannelCombiner2(input.GetReader(), second.GetReader());
    }
}
%extend ChannelCombiner3 {
    ChannelCombiner3(const DataProvider& input, const DataProvider& second,
                     const DataProvider& third)
    {
        return new ChannelCombiner3(input.GetReader(), second.GetReader(), third.GetReader());
    }
}
%extend ChannelCombiner4 {
    ChannelCombiner4(const DataProvider& input, const DataProvider& second,
                     const DataProvider& third, const DataProvider& fourth)
    {
        return new ChannelCombiner4(input.GetReader(), second.GetReader(), third.GetReader(),
                                    fourth.GetReader());
    }
}
%extend ConvertorTo8Bit {
    ConvertorTo8Bit(const DataProvider& input) { return new ConvertorTo8Bit(input.GetReader()); }
}
%extend ConverterTo16Bit {
    ConverterTo16Bit(const DataProvider& input) { return new ConverterTo16Bit(input.GetReader()); }
}
%extend ConverterToFloat {
    ConverterToFloat(const DataProvider& input) { return new ConverterToFloat(input.GetReader()); }
}
%extend LinearTransform {
    LinearTransform(const DataProvider& input, float scale, float offset)
    {
        return new LinearTransform(input.GetReader(), scale, offset);
    }
}
%extend ColorInverse {
    ColorInverse(const DataProvider& input) { return new ColorInverse(input.GetReader()); }
}
