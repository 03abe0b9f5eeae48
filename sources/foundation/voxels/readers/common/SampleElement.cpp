#include "foundation/voxels/readers/common/SampleElement.h"

namespace ReaderCommon
{
ProjectIO::DataType DataTypeOfElement(SampleElement element)
{
    switch (element)
    {
    case SampleElement::Bool:
    case SampleElement::U8:
    case SampleElement::I8:
        return ProjectIO::UINT8;
    case SampleElement::U16:
    case SampleElement::I16:
        return ProjectIO::UINT16;
    case SampleElement::U32:
    case SampleElement::I32:
        return ProjectIO::UINT32;
    case SampleElement::F16:
        return ProjectIO::HALF_FLOAT;
    case SampleElement::F32:
    case SampleElement::F64:
        return ProjectIO::FLOAT;
    }
    return ProjectIO::UINT8;
}

size_t DeliveredBytes(SampleElement element)
{
    switch (element)
    {
    case SampleElement::Bool:
    case SampleElement::U8:
    case SampleElement::I8:
        return 1;
    case SampleElement::U16:
    case SampleElement::I16:
    case SampleElement::F16:
        return 2;
    default:
        return 4;
    }
}
} // namespace ReaderCommon
