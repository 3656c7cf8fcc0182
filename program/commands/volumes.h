#pragma once
// Cut and fill of the active TIN against a horizontal plane, a plane through three
// picked points or another model, and the table of their results.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::terrain {
class PointList;
}
namespace mdv::workspace {
class Document;
}

namespace mdv::commands {

using drawing_window::GrafWindow;


// Spiana2 asks the window's seam "ChooseDTM" for two models (their Selected flags);
// the chooser sets this when cancelled.
extern bool DtmChooserCancelled;

void Spiana1(GrafWindow& Graf);
void Spiana2(GrafWindow& Graf);
void Spiana3(GrafWindow& Graf);

// The result table of a volume command: title and (caption, value) rows.
struct VolumeTable {
  std::string Title;
  std::vector<std::array<std::string, 2>> Rows;
};
// The table the last volume command showed.
extern VolumeTable LastVolumeTable;
// Fills LastVolumeTable: reference elevation, volume, cut ("sterro": the model above
// the other surface) and fill ("riporto"), then runs the window's seam "fDett". With
// `upper` (the model's name) and `lower` (the other surface, as said), the rows name
// them: 'Cut: "upper" above lower'. With `plane`, a last row says the elevation of the
// horizontal plane the cut and fill are taken against.
void ShowVol(GrafWindow& Graf, double vol, double sterro, double riporto, double qv,
             const std::string& dex, const std::string& upper = "", const std::string& lower = "",
             std::optional<double> plane = std::nullopt);

void InstallVolumeCommands(GrafWindow& Graf);

}  // namespace mdv::commands
