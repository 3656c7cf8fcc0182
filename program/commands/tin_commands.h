#pragma once
// The commands that build the active model's TIN and its contours from its points.

namespace mdv::base {
class Collection;
}
namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::terrain {
class PointList;
}

namespace mdv::commands {

using drawing_window::GrafWindow;

void Triangulate(GrafWindow& Graf);
void DecimaPunti(GrafWindow& Graf);
void InterpolateLevels(GrafWindow& Graf);

// Gives the constraint vertices without an elevation of their own (Z 0, met by no
// point of `input`) the ground's elevation, in copies put in `constraints`; false,
// after naming the first that lies off the ground to the user, when one does.
bool ConstraintsHaveElevations(GrafWindow& Graf, base::Collection& constraints, const terrain::PointList& input);

}  // namespace mdv::commands
