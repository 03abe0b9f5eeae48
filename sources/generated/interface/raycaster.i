// sources/foundation/raycaster: the measurement of a porous layer. Hosts reach a project's
// ray caster through the project (BaseProject::GetRayCaster) or make one of their own,
// without services, hand it the renderer's profiles (or depths) and read its measurement;
// the units and derived quantities are free functions. The services a project gives its
// ray caster, its labels' textures and handles, and its drawing stay inside.

%{
#include "foundation/raycaster/RayCaster.h"
#include "foundation/raycaster/RayCasterUnits.h"
%}

%template(FloatVectorVector) std::vector<std::vector<float> >;
%template(Vec2Vector) std::vector<glm::vec2>;
%template(RayCasterSiteResultMap) std::map<int, RayCasterSiteResult>;

%ignore RayCasterSite;
// Hosts make a ray caster of their own, without services.
%ignore RayCaster::RayCaster(std::shared_ptr<RayCasterServices>);
%ignore RayCaster::GetSites;
%ignore RayCaster::DrawFrame;
%ignore RayCaster::SetColourMapRaster;
%ignore RayCaster::UploadColourMapSlice;
%ignore RayCaster::GetChangeFlags;
%include "foundation/raycaster/RayCasterRecords.h"
%include "foundation/raycaster/RayCaster.h"
%include "foundation/raycaster/RayCasterUnits.h"

%extend RayCaster
{
    // The number of sites shown and the results text of site i.
    size_t GetSiteLabelCount() const { return $self->GetSites().size(); }
    std::string GetSiteLabelText(size_t i) const
    {
        return i < $self->GetSites().size() ? $self->GetSites()[i].text : std::string();
    }
}
