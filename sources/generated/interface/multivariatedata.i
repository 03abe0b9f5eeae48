// sources/foundation/multivariatedata: tables of named columns keyed by row, the data sets
// stored in a project's metadata, and their 3-D scatter plots.

%{
#include "foundation/multivariatedata/Column.h"
#include "foundation/multivariatedata/DataTable.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/IntColumn.h"
#include "foundation/multivariatedata/StringColumn.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "projectfileio/MultivariateDataLoader.h"
%}

%shared_ptr(MVD::Column)
%shared_ptr(MVD::FloatColumn)
%shared_ptr(MVD::IntColumn)
%shared_ptr(MVD::StringColumn)
%shared_ptr(MVD::VisualizationServices)

// Column kinds come back as the ints 0 (float), 1 (int) and 2 (text), under a name that
// does not hide C#'s Object.GetType.
%ignore MVD::ColumnType;
%ignore MVD::Column::operator=;
%rename(GetColumnType) MVD::Column::GetType;
%rename(GetColumnType) MVD::FloatColumn::GetType;
%rename(GetColumnType) MVD::IntColumn::GetType;
%rename(GetColumnType) MVD::StringColumn::GetType;
// Cells addressed by row number and stored forms are the readers' own.
%ignore MVD::Column::AddRowValue;
%ignore MVD::Column::Reserve;
%ignore MVD::FloatColumn::AddRowValue;
%ignore MVD::FloatColumn::Reserve;
%ignore MVD::FloatColumn::GetValues;
%ignore MVD::FloatColumn::SetStored;
%ignore MVD::FloatColumn::SetStoredRange;
%ignore MVD::FloatColumn::Parse;
%ignore MVD::FloatColumn::IsNumber;
%ignore MVD::IntColumn::AddRowValue;
%ignore MVD::IntColumn::Reserve;
%ignore MVD::IntColumn::GetValues;
%ignore MVD::IntColumn::SetStored;
%ignore MVD::IntColumn::SetStoredRange;
%ignore MVD::IntColumn::Parse;
%ignore MVD::IntColumn::IsNumber;
%ignore MVD::StringColumn::AddRowValue;
%ignore MVD::StringColumn::AddRows;
%ignore MVD::StringColumn::Reserve;
%ignore MVD::StringColumn::SetStored;
%ignore MVD::StringColumn::SetStoredRange;
%ignore MVD::StringColumn::SetStoredCategory;
%include "foundation/multivariatedata/Column.h"
%include "foundation/multivariatedata/FloatColumn.h"
%include "foundation/multivariatedata/IntColumn.h"
%include "foundation/multivariatedata/StringColumn.h"
%template(ColumnVector) std::vector<std::shared_ptr<MVD::Column>>;
%include "foundation/multivariatedata/DataTable.h"

%include "projectfileio/MultivariateDataLoader.h"

// Hosts make plots without services (nothing drawn or shared) and drive them as the
// controllers do. The callbacks are C++ function objects.
%ignore MVD::Visualization::SetOnPointSelected;
%ignore MVD::Visualization::SetOnPointHovered;
%ignore MVD::Visualization::SetOnCustomizeColors;
%ignore MVD::Visualization::GetAreMenusDirty;
%ignore MVD::Visualization::SetAreMenusDirty;
%include "foundation/multivariatedata/visualization/DataSource.h"
%include "foundation/multivariatedata/visualization/VisualizationPoint.h"
%include "foundation/multivariatedata/visualization/VisualizationServices.h"
%template(VisualizationPointVector) std::vector<MVD::VisualizationPoint>;
%include "foundation/multivariatedata/visualization/Visualization.h"

%extend MVD::Visualization {
    // What a controller does to the sphere of point index, as the object mover does it:
    // hover it with a hand, leave it, click it (grab and release).
    void HoverPoint(size_t index, bool primaryHand)
    {
        const std::shared_ptr<InteractiveSphere>& sphere = $self->GetPoints().at(index).sphere;
        if (sphere && sphere->onHoverBegin)
            sphere->onHoverBegin(primaryHand);
    }
    void EndHoverPoint(size_t index, bool primaryHand)
    {
        const std::shared_ptr<InteractiveSphere>& sphere = $self->GetPoints().at(index).sphere;
        if (sphere && sphere->onHoverEnd)
            sphere->onHoverEnd(primaryHand);
    }
    void ClickPoint(size_t index)
    {
        const std::shared_ptr<InteractiveSphere>& sphere = $self->GetPoints().at(index).sphere;
        if (sphere && sphere->onRelease)
            sphere->onRelease();
    }
}
