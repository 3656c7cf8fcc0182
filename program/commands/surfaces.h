#pragma once
// The surface commands: kriging with its parameter dialog, the regular linear grid, the
// cubic B-spline surface, the Voronoi diagram, the image map, slope arrows, a horizontal
// plane, generated test points and the best-fit plane. All work on the active model.

#include <cstdint>
#include <optional>

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

using drawing_window::GrafWindow;

void ShowKPar(GrafWindow& Graf);
void KrigingSurface(GrafWindow& Graf);
void InterpolateLinearGrid(GrafWindow& Graf);
void InterpolazioneBezier(GrafWindow& Graf);
void BuildVoronoi(GrafWindow& Graf);
void ShowImageMap(GrafWindow& Graf);
void MakeVectorMap(GrafWindow& Graf);
void MakePlaneDtm(GrafWindow& Graf);
void GenerateRandomPoints(GrafWindow& Graf);
void ShowBestFitPlane(GrafWindow& Graf);

// The seed of the next GenerateRandomPoints runs (each run starts the generator from
// it); none: every run starts from a fresh random seed.
void SeedRandomPoints(std::optional<std::uint32_t> seed);

void InstallSurfaceCommands(GrafWindow& Graf);

}  // namespace mdv::commands
