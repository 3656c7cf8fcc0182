// The USGS DEM reader: fixed 1024-byte records, an A header and B profiles.

#include "terrain/generators/dem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/numbers.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "terrain/model/geometry.h"
#include "terrain/analysis/mesh_drawing_p.h"
#include "terrain/model/table_index_p.h"

namespace mdv::terrain {
namespace {

constexpr std::size_t kRecord = 1024;
constexpr int kFirstRecordFields = 146;  // columns 145-1020
constexpr int kNextRecordFields = 170;   // columns 1-1020
constexpr std::int32_t kVoid = -32767;   // this value and below mean no data

// Columns a..b (1-based) of a record.
std::string_view FixedField(std::string_view record, std::size_t a, std::size_t b) {
  return record.substr(a - 1, b - a + 1);
}

// Word n (1-based) of a text whose words are separated by blanks; empty when missing.
std::string_view NthToken(std::string_view text, int n) {
  std::size_t pos = 0;
  for (int w = 1;; ++w) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) return {};
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    if (w == n) return text.substr(pos, end - pos);
    pos = end;
  }
}

// Rounded half to even and held to the Long range; NaN gives 0.
std::int64_t RoundWide(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::nearbyint(std::clamp(v, -9e18, 9e18)));
}

std::int32_t RoundLong(double v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      RoundWide(v), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The leading number of a field, rounded to a Long. A plain whole number, the usual
// content, is read directly; anything else goes through Val. A number beyond a
// double's range reads as 0.
std::int32_t FieldNumber(std::string_view f) {
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';
  const std::size_t digits = i;
  std::int64_t v = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9' && i - digits < 12) v = v * 10 + (f[i++] - '0');
  if (i == f.size() && i > digits) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(negative ? -v : v, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
  }
  try {
    return RoundLong(base::Val(f));
  } catch (const base::Error&) {
    return 0;
  }
}

// A resolution field ("3.000000D+01"); 30 when absent or not a positive number.
double Resolution(std::string_view f) {
  double v = 0;
  try {
    v = base::Val(f);
  } catch (const base::Error&) {
  }
  return std::isfinite(v) && v > 0 ? v : 30.0;
}

// Records a profile of n elevations takes.
std::int64_t RecordsFor(std::int64_t n) {
  if (n <= kFirstRecordFields) return 1;
  return 1 + (n - kFirstRecordFields + kNextRecordFields - 1) / kNextRecordFields;
}

}  // namespace

cDEM::cDEM() : profiles_(1), void_(1), ShadeTable(257, 0) {}

std::int32_t cDEM::Last(std::int32_t c) const {
  if (c < 0 || c > profile_count_ || At(c) >= profiles_.size() || profiles_[At(c)].empty()) return 0;
  return static_cast<std::int32_t>(profiles_[At(c)].size() - 1);
}

void cDEM::Load(const std::string& FileName) {
  std::string bytes, why;
  if (base::ReadRegularFile(FileName, bytes, why) != 0) {
    zmin = 100000000;
    zmax = -1000000000;
    return;
  }
  LoadBytes(bytes);
}

void cDEM::LoadBytes(std::string_view bytes) {
  zmin = 100000000;
  zmax = -1000000000;
  const std::size_t records = bytes.size() / kRecord;  // a partial last record is not read
  if (records == 0) return;
  auto record = [&](std::size_t r) { return bytes.substr(r * kRecord, kRecord); };

  // The A record.
  const std::string_view a = record(0);
  DEMName = std::string(FixedField(a, 1, 40));
  Description = std::string(FixedField(a, 41, 80));
  const std::int32_t system = FieldNumber(FixedField(a, 157, 162));
  const std::int32_t units = FieldNumber(FixedField(a, 529, 534));
  x_resolution_ = Resolution(FixedField(a, 817, 828));
  y_resolution_ = Resolution(FixedField(a, 829, 840));
  // Each profile takes a record at least: more profiles than records left is a count
  // the file cannot hold.
  const std::int64_t declared = FieldNumber(NthToken(FixedField(a, 853, 864), 2));
  profile_count_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(declared, 0, static_cast<std::int64_t>(records - 1)));
  profiles_.assign(At(profile_count_) + 1, {});
  void_.assign(At(profile_count_) + 1, {});
  if (system == 2) {
    platform::Host().MessageBox("Unable to convert State Plane coordinates", platform::kMbOkOnly, "");
    return;
  }
  if (units < 2) {
    platform::Host().MessageBox("Unable to convert measurement system as FEET or RADIANS",
                                platform::kMbOkOnly, "");
    return;
  }

  // The B records: a profile's first record, then its continuation records.
  std::int32_t begun = 0;
  std::size_t r = 1;
  while (r < records && begun < profile_count_) {
    const std::string_view b = record(r);
    ++begun;
    const std::int32_t c = FieldNumber(NthToken(FixedField(b, 1, 12), 2));
    const std::int64_t n = std::max(FieldNumber(NthToken(FixedField(b, 13, 24), 1)), 0);
    const std::int64_t need = RecordsFor(n);
    if (need > static_cast<std::int64_t>(records - r)) break;  // ends early, or an absurd count
    if (c >= 1 && c <= profile_count_) {
      max_profile_length_ = std::max(max_profile_length_, static_cast<std::int32_t>(n));
      std::vector<std::int32_t>& z = profiles_[At(c)];
      std::vector<std::uint8_t>& none = void_[At(c)];
      z.assign(At(n) + 1, 0);
      none.assign(At(n) + 1, 1);
      std::int64_t k = 1;
      for (std::int64_t rec = 0; rec < need; ++rec) {
        const std::string_view text = record(r + At(rec));
        std::size_t p = rec == 0 ? 145 : 1;
        for (; k <= n && p + 6 <= kRecord; ++k, p += 6) {
          const std::int32_t v = FieldNumber(FixedField(text, p, p + 5));
          if (v <= kVoid) continue;
          z[At(k)] = v;
          none[At(k)] = 0;
          zmin = std::min(zmin, v);
          zmax = std::max(zmax, v);
        }
      }
    }
    r += At(need);
  }
}

std::int32_t cDEM::GetY(std::int32_t y1) const { return RoundLong((y1 - static_cast<double>(ScoX)) * RatX); }

std::int32_t cDEM::GetX(std::int32_t x1, std::int32_t Y) const {
  if (Y < 0 || Y > profile_count_) return 0;
  return RoundLong(Last(Y) - (x1 - static_cast<double>(ScoY)) * RatY);
}

std::int32_t cDEM::GetZ(std::int32_t x1, std::int32_t y1) const {
  const std::int32_t c = GetY(y1);
  if (c < 1 || c > profile_count_) return 0;
  return GetZD(GetX(x1, c), c);
}

bool cDEM::HasData(std::int32_t X, std::int32_t Y) const {
  return X >= 1 && X <= Last(Y) && !void_[At(Y)][At(X)];
}

std::int32_t cDEM::GetZD(std::int32_t X, std::int32_t Y) const {
  return HasData(X, Y) ? profiles_[At(Y)][At(X)] : 0;
}

void cDEM::Save2ASCII(const std::string& File, std::int32_t& MinX, std::int32_t& MinY,
                      std::int32_t& MaxX, std::int32_t& MaxY) {
  MinX = std::max(MinX, 0);
  MaxX = std::min(MaxX, profile_count_);
  MinY = std::max(MinY, 0);
  MaxY = std::min(MaxY, max_profile_length_);
  // The question names the points the loop below writes: cells off the grid (column
  // 0, rows beyond a profile's end) are skipped there, so they are not counted here.
  std::int64_t points = 0;
  for (std::int32_t c = std::max(MinX, 1); c <= MaxX; ++c) {
    points += std::max<std::int64_t>(std::int64_t{std::min(MaxY, Last(c) - 1)} - MinY + 1, 0);
  }
  if (platform::Host().MessageBox("Il rilievo conterrà " + std::to_string(points) + " punti. Continuare?",
                                  platform::kMbYesNo + platform::kMbQuestion, "") != platform::kMbResYes) {
    return;
  }
  const std::string S = "      ,    ";
  const std::int32_t x0 = MinX, x1 = MaxX, y0 = MinY, y1 = MaxY;
  base::WriteFileAtomic(File, [&](std::ostream& out) {
    std::int64_t m = 0;
    for (std::int32_t c = x0; c <= x1; ++c) {
      const std::int32_t last = Last(c);
      for (std::int32_t j = y0; j <= y1; ++j) {
        const std::int32_t k = last - j;  // rows count from the north end
        if (c < 1 || k < 1) continue;
        const std::int32_t z = HasData(k, c) ? profiles_[At(c)][At(k)] : zmin;
        out << ++m << S << base::CStr(c * x_resolution_) << S << base::CStr(k * y_resolution_) << S << z
            << "\r\n";
      }
    }
  });
}

void cDEM::CreateShade(std::int32_t FromColor, std::int32_t ToColor) {
  FillColorRamp(FromColor, ToColor, ShadeTable);
}

}  // namespace mdv::terrain

namespace mdv::terrain {
namespace {

// The colour index 0..255 of an elevation.
std::size_t ShadeIndex(double z, std::int32_t zmin, std::int32_t zmax) {
  const double range = static_cast<double>(zmax) - zmin;
  const double index = std::floor((z - zmin) * (256.0 / (range + 1)));
  return At(std::clamp(index >= 0 ? index : 0.0, 0.0, 255.0));
}

}  // namespace

void cDEM::ShowMap(platform::HostSurface& P, std::int32_t Accuracy, bool Lighting) {
  namespace gdi = platform::gdi;
  P.Cls();
  ScoX = 0;
  ScoY = 0;
  const double W = RoundWide(P.ScaleWidth()), H = RoundWide(P.ScaleHeight());
  const std::int32_t C = profile_count_, R = max_profile_length_;
  // Nothing to draw, or nowhere to draw it.
  if (C < 1 || R < 1 || W < 1 || H < 1) {
    RatX = RatY = 0;
    P.Refresh();
    return;
  }
  if (R <= H) {
    RatY = 1;
    ScoY = RoundLong((H - R) * 0.5);
  } else {
    RatY = R / H;
  }
  if (C <= W) {
    RatX = 1;
    ScoX = RoundLong((W - C) * 0.5);
  } else {
    RatX = C / W;
  }
  const double aspect = static_cast<double>(C) / R;
  if (RatX <= RatY) {
    RatX /= aspect;
  } else {
    RatY /= aspect;
  }
  const gdi::HDC dc = P.hDC();
  auto px_of = [&](std::int64_t c) { return RoundLong(static_cast<double>(c) / RatX) + ScoX; };

  if (!Lighting) {
    for (std::int32_t c = 1; c <= C; ++c) {
      const std::int32_t last = Last(c);
      const std::int32_t px = px_of(c);
      for (std::int32_t k = 1; k <= last; ++k) {
        if (!HasData(k, c)) continue;
        const std::int32_t py = RoundLong((last - k) / RatY) + ScoY;
        gdi::SetPixel(dc, px, py,
                      static_cast<gdi::COLORREF>(ShadeTable[ShadeIndex(profiles_[At(c)][At(k)], zmin, zmax)]));
      }
      if (c % 10 == 0) P.Refresh();
    }
    P.Refresh();
    return;
  }

  const std::int32_t a = std::max(Accuracy, 1);
  const double lx = R * 0.5, ly = C * 0.5, lz = zmax;
  // The light on the triangle of sample cell (c, k) and its neighbours a cells on.
  auto light = [&](std::int32_t c, std::int32_t k, double z1, double z2, double z3) {
    double nx, ny, nz;
    TriangleUnitNormal(k, c, z1, k + a, c, z2, k, c + a, z3, nx, ny, nz);
    return nx * lx + ny * ly + nz * lz;
  };
  // Visits every sample cell: c and k in steps of a, inside both profiles.
  auto each_cell = [&](auto&& visit) {
    for (std::int64_t c = 1; c <= std::int64_t{C} - a; c += a) {
      const std::int32_t ci = static_cast<std::int32_t>(c);
      const std::int64_t last = Last(ci), next_last = Last(ci + a);
      for (std::int64_t k = 1; k <= last - a && k <= next_last - a; k += a) visit(ci, static_cast<std::int32_t>(k));
    }
  };
  double vmin = 1e30, vmax = -1e30;
  each_cell([&](std::int32_t c, std::int32_t k) {
    if (!HasData(k, c) || !HasData(k + a, c) || !HasData(k, c + a)) return;
    const double v = light(c, k, profiles_[At(c)][At(k)], profiles_[At(c)][At(k + a)], profiles_[At(c + a)][At(k)]);
    vmin = std::min(vmin, v);
    vmax = std::max(vmax, v);
  });
  const double scale = 199 * 0.999 / (vmax - vmin + 0.001);
  std::int32_t column = -1, columns = 0;
  // Runs of squares of one colour share a brush.
  gdi::HBRUSH brush = 0;
  std::int32_t brush_colour = -1;
  each_cell([&](std::int32_t c, std::int32_t k) {
    if (c != column) {
      if (column >= 0 && ++columns % 10 == 0) P.Refresh();
      column = c;
    }
    auto z = [&](std::int32_t kk, std::int32_t cc) {
      return HasData(kk, cc) ? static_cast<double>(profiles_[At(cc)][At(kk)]) : zmin;
    };
    const double z1 = z(k, c), z2 = z(k + a, c), z3 = z(k, c + a);
    const double v = light(c, k, z1, z2, z3);
    const std::int64_t shade = std::clamp<std::int64_t>(RoundWide((v - vmin) * scale + 1), 0, 200);
    const std::int64_t zavg = RoundWide((z1 + z2 + z3) / 3);
    std::int32_t b = static_cast<std::int32_t>(shade > 100 ? 180 - shade : shade - 90);
    const std::int32_t colour =
        AdjustBrightness(ShadeTable[ShadeIndex(static_cast<double>(zavg), zmin, zmax)], b);
    const std::int32_t px = px_of(c);
    const std::int32_t py = RoundLong((Last(c) - a - k) / RatY) + ScoY;
    const gdi::RECT rect{px, py, px + a, py + a};
    if (colour != brush_colour) {
      if (brush != 0) gdi::DeleteObject(brush);
      brush = gdi::CreateSolidBrush(static_cast<gdi::COLORREF>(colour));
      brush_colour = colour;
    }
    gdi::FillRect(dc, &rect, brush);
  });
  if (brush != 0) gdi::DeleteObject(brush);
  P.Refresh();
}

}  // namespace mdv::terrain
