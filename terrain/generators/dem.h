#pragma once
// A digital elevation model read from a USGS DEM file: one profile of elevations per
// grid column, queried in map-pixel terms, exported as a text point list and drawn as
// a map (plain or hill-shaded) on a picture's device context.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::platform {
class HostSurface;
}

namespace mdv::terrain {

struct DemRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

class cDEM {
 public:
  cDEM();

  std::string DEMName;      // columns 1-40 of the A record, blanks kept
  std::string Description;  // columns 41-80
  std::int32_t zmin = 100000000;    // smallest stored elevation
  std::int32_t zmax = -1000000000;  // largest
  double RatX = 0;  // grid columns per map pixel (set by ShowMap)
  double RatY = 0;  // grid rows per map pixel
  std::int32_t ScoX = 0;  // left margin of the map in pixels
  std::int32_t ScoY = 0;  // top margin

  // Reads the file: the A record, then the B records of the profiles. Elevations of
  // -32767 and below are voids (no data); every other value is kept, sea level and
  // below included. State plane coordinates and planimetric units of feet or radians
  // are refused with a message, the header read and every profile empty. B records
  // whose profile number lies outside 1..ProfileCount are skipped; a count that the
  // rest of the file cannot hold, or a file that ends early, ends the load with the
  // profiles read so far. A name that names no regular file reads nothing.
  void Load(const std::string& FileName);
  // Load's reading of a file's bytes already in memory.
  void LoadBytes(std::string_view bytes);

  // The profile under the horizontal map pixel y1: round((y1 - ScoX) RatX).
  std::int32_t GetY(std::int32_t y1) const;
  // The index along profile Y under the vertical map pixel x1:
  // round(last(Y) - (x1 - ScoY) RatY); 0 when Y is outside 0..ProfileCount.
  std::int32_t GetX(std::int32_t x1, std::int32_t Y) const;
  // The elevation under the map pixel (vertical x1, horizontal y1); 0 off the grid or
  // on a void.
  std::int32_t GetZ(std::int32_t x1, std::int32_t y1) const;
  // Elevation X of profile Y; 0 outside the grid or on a void.
  std::int32_t GetZD(std::int32_t X, std::int32_t Y) const;
  // Whether elevation X of profile Y holds data.
  bool HasData(std::int32_t X, std::int32_t Y) const;

  DemRect GetSelectedRegion() const { return SelectedRegion; }
  void SetSelectedRegion(const DemRect& r) { SelectedRegion = r; }

  // Writes the region, profiles MinX..MaxX and rows MinY..MaxY counted from the north
  // end of each profile, as numbered lines "m, X, Y, z" (X = profile x the file's X
  // resolution, Y = index along the profile x its Y resolution, a void as zmin), CR LF
  // ended, after asking the user. The bounds are held to the grid in place. The file is
  // replaced whole or not at all.
  void Save2ASCII(const std::string& File, std::int32_t& MinX, std::int32_t& MinY,
                  std::int32_t& MaxX, std::int32_t& MaxY);

  // The colours of elevations: a ramp from FromColor (index 0) to ToColor (256).
  void CreateShade(std::int32_t FromColor, std::int32_t ToColor);

  // Draws the model into P: one pixel a cell coloured by
  // elevation, or with Lighting squares of Accuracy cells shaded by the slope's
  // direction. Fixes RatX, RatY, ScoX, ScoY. An Accuracy below 1 counts as 1.
  void ShowMap(platform::HostSurface& P, std::int32_t Accuracy = 1, bool Lighting = false);

  // Shows the viewer (fDEM) modally, lit at step 2, and takes the region picked in it.
  void ShowDialog();

  std::int32_t ProfileCount() const { return profile_count_; }
  std::int32_t MaxProfileLength() const { return max_profile_length_; }
  // The last index of profile c (0 for none).
  std::int32_t Last(std::int32_t c) const;

 private:
  std::int32_t profile_count_ = 0;
  std::int32_t max_profile_length_ = 0;
  double x_resolution_ = 30;
  double y_resolution_ = 30;
  // Profile c (1..profile_count_) holds elevations 1..n at [1..n]; void_[c] flags the
  // cells without data.
  std::vector<std::vector<std::int32_t>> profiles_;
  std::vector<std::vector<std::uint8_t>> void_;
  std::vector<std::int32_t> ShadeTable;
  DemRect SelectedRegion;
};

}  // namespace mdv::terrain
