/*
 * Keeps the kriging parameters behind numeric keys, computes slopes on a regular grid, and holds
 * the tables for butterfly subdivision. Two parameter records are in play: setters write the
 * working one and then copy it to the dialog's, while the window's edits come back only when
 * confirmed. Field maps a key to its place in a record and serves both the setter and the getter.
 * The gradient and the vertex functions do not use these records; the latter fill or hand out
 * shared tables that use slots from 1.
 */
#include "terrain/generators/generators.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "base/atomic_file.h"
#include "base/binary_io.h"
#include "base/error.h"
#include "base/numbers.h"
#include "platform/host.h"
#include "terrain/generators/kriging_dialog.h"
#include "terrain/generators/kriging_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/model/vertex_grid.h"

namespace mdv::terrain {
namespace {

// Sizes are checked up front because indexing a span does no bounds check of its own.
void NeedSize(std::size_t size, std::size_t needed) {
  if (size < needed) throw base::Error(base::kErrSubscript);
}

// --- Kriging parameters -------------------------------------------------------------------------

// The field of a key 101..133: exactly one pointer set; none for other keys.
struct FieldRef {
  std::int32_t* whole = nullptr;
  double* real = nullptr;
};

// Relies on the keys of each group being consecutive: KG_Scale3 is 118, and 118 - 116 gives slot 2
// of Scale. The pointer leads into p itself, so writing through it changes the record.
FieldRef Field(KrigingParameters& p, std::int32_t key) {
  if (key >= KG_VariogramType1 && key <= KG_VariogramType4)
    return {&p.VariogramType[At(key - KG_VariogramType1)], nullptr};
  if (key >= KG_Scale1 && key <= KG_Scale4) return {nullptr, &p.Scale[At(key - KG_Scale1)]};
  if (key >= KG_Azimuth1 && key <= KG_Azimuth4)
    return {nullptr, &p.Azimuth[At(key - KG_Azimuth1)]};
  if (key >= KG_Coeff1 && key <= KG_Coeff4) return {nullptr, &p.Coeff[At(key - KG_Coeff1)]};
  if (key >= KG_Aniso1 && key <= KG_Aniso4) return {nullptr, &p.Aniso[At(key - KG_Aniso1)]};
  switch (key) {
    case KG_MinTrimLim: return {nullptr, &p.MinTrimLim};
    case KG_MaxTrimLim: return {nullptr, &p.MaxTrimLim};
    case KG_NdiscX: return {&p.NdiscX, nullptr};
    case KG_NdiscY: return {&p.NdiscY, nullptr};
    case KG_MinDataNum: return {&p.MinDataNum, nullptr};
    case KG_MaxDataNum: return {&p.MaxDataNum, nullptr};
    case KG_MaxPntRadius: return {nullptr, &p.MaxPntRadius};
    case KG_KrigeType: return {&p.KrigeType, nullptr};
    case KG_zMean: return {nullptr, &p.zMean};
    case KG_Nugget: return {nullptr, &p.Nugget};
    case KG_TotalVariograms: return {&p.TotalVariograms, nullptr};
    case KG_xCells: return {&p.xCells, nullptr};
    case KG_yCells: return {&p.yCells, nullptr};
    // Both pointers stay null, which sends the setter on to its commands and makes the getter
    // answer Empty.
    default: return {};
  }
}

// Structures 2 to 4, DialogStatus and MaxPntRadius keep their values.
void SetKrigingDefaults(KrigingParameters& p) {
  p.xCells = 25;
  p.yCells = 25;
  p.MinTrimLim = -1e21;
  p.MaxTrimLim = 1e21;
  p.NdiscX = 1;
  p.NdiscY = 1;
  p.MinDataNum = 4;
  p.MaxDataNum = 8;
  p.KrigeType = 1;
  // No mean given: simple kriging works around the data's (a fixed 2.302 pulled every
  // grid towards it, a terrain at 200 m towards 2.3 m).
  p.zMean = std::numeric_limits<double>::quiet_NaN();
  p.Nugget = 2.0;
  p.TotalVariograms = 1;
  p.VariogramType[0] = 1;
  p.Scale[0] = 8.0;
  p.Azimuth[0] = 0.0;
  p.Coeff[0] = 1.0;
  p.Aniso[0] = 1.0;
}

KrigingParameters ReadKrigingRecord(const std::string& file) {
  std::string name = file;
  std::replace(name.begin(), name.end(), '\\', '/');
  return KrigingRecordFromBytes(base::ReadFileBytes(name));
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter followed
// by a digit counts as 2 characters, not 3.
std::size_t CharacterCount(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// --- Kriging ------------------------------------------------------------------------------------

void SetKrigingParameter(cKrigingConstants key, const base::Variant& value) {
  KrigingParameters& working = WorkingParameters();
  KrigingParameters& dialog = DialogParameters();
  const FieldRef f = Field(working, key);
  if (f.whole) {
    *f.whole = value.ToLong();
  } else if (f.real) {
    *f.real = value.ToDouble();
  } else if (key == KG_DEFAULT) {
    SetKrigingDefaults(working);
    if (value.IsNumeric() && !value.IsEmpty()) {
      const double type = value.ToDouble();
      // The range is tested before rounding, so 0.9 is refused although it would round to 1, and
      // 3.6 is accepted as 4.
      if (type >= 1 && type <= 4) working.VariogramType[0] = base::CLng(type);
    }
  } else if (key == KG_LoadFile) {
    const std::string name = value.ToString();
    // The record is read completely before it is assigned, so an error while reading leaves the
    // working parameters as they were.
    if (CharacterCount(name) > 2) working = ReadKrigingRecord(name);
  } else if (key == KG_DialogShow) {
    // The window confirms by setting the status; cancelled, the working record stays.
    dialog.DialogStatus = KG_DialogWasCancelled;
    KPar form;
    if (value.IsNumeric() && !value.IsEmpty() && value.ToDouble() == static_cast<double>(KG_DialogLangItalian)) {
      form.Load();
      form.ChangeLanguage(KG_DialogLangItalian);
    }
    platform::Host().ShowForm(form, true);
    if (dialog.DialogStatus != KG_DialogWasCancelled) working = dialog;
    // Returns before the copy below, which after a cancelled dialog would overwrite the status
    // with the working record's.
    return;
  }
  // Keeps the dialog's record in step, status included, so the window next opens on the current
  // values. A conversion error is thrown before this point and leaves both records alone.
  dialog = working;
}

base::Variant GetKrigingParameter(cKrigingConstants key) {
  KrigingParameters& working = WorkingParameters();
  const KrigingParameters& dialog = DialogParameters();
  // Read from the dialog's record, since a cancelled outcome is never copied to the working one.
  if (key == KG_DialogStatus) return base::Variant(dialog.DialogStatus);
  const FieldRef f = Field(working, key);
  if (f.whole) return base::Variant(*f.whole);
  if (f.real) return base::Variant(*f.real);
  return {};
}

// --- Grid gradient ------------------------------------------------------------------------------

void GridGradient(std::span<const double> X, std::span<const double> Y, std::span<const double> Z,
                  std::int32_t nx, std::int32_t ny, std::span<GradientVector> G) {
  if (nx < 2 || ny < 2) throw base::Error(base::kErrInvalidCall, "The grid needs 2 nodes a side");
  // Index 0 is unused but stored, so a row has nx + 1 elements. With nx 3 and ny 2 a row is 4 and
  // the grid needs 12 elements; node (3, 2) is the last, at 3 + 2 * 4 = 11.
  const std::size_t row = At(nx) + 1;
  const std::size_t nodes = row * (At(ny) + 1);
  NeedSize(X.size(), At(nx) + 1);
  NeedSize(Y.size(), At(ny) + 1);
  NeedSize(Z.size(), nodes);
  NeedSize(G.size(), nodes);
  // One cell for one-sided differences, two for central ones (only used with 3 nodes).
  const double dx1 = X[2] - X[1], dy1 = Y[2] - Y[1];
  // The third node exists only from 3 nodes on. Otherwise 1 stands in, so that the zero test below
  // passes; with 2 nodes both are border nodes and this spacing is not used.
  const double dx2 = nx >= 3 ? X[3] - X[1] : 1, dy2 = ny >= 3 ? Y[3] - Y[1] : 1;
  if (dx1 == 0 || dy1 == 0 || dx2 == 0 || dy2 == 0) throw base::Error(base::kErrDivisionByZero);
  auto z = [&](std::int32_t i, std::int32_t j) { return Z[At(i) + At(j) * row]; };
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      GradientVector& g = G[At(i) + At(j) * row];
      // The first nodes' spacing serves the whole grid, so the results hold only for evenly spaced
      // nodes. For X 0, 10, 20 and heights 5, 8, 15 the slopes are 3 / 10 = 0.3, 10 / 20 = 0.5 and
      // 7 / 10 = 0.7.
      if (i == 1) {
        g.DzDx = (z(2, j) - z(1, j)) / dx1;
      } else if (i == nx) {
        g.DzDx = (z(nx, j) - z(nx - 1, j)) / dx1;
      } else {
        g.DzDx = (z(i + 1, j) - z(i - 1, j)) / dx2;
      }
      if (j == 1) {
        g.DzDy = (z(i, 2) - z(i, 1)) / dy1;
      } else if (j == ny) {
        g.DzDy = (z(i, ny) - z(i, ny - 1)) / dy1;
      } else {
        g.DzDy = (z(i, j + 1) - z(i, j - 1)) / dy2;
      }
    }
  }
}

// --- Shared vertex list and butterfly subdivision ---------------------------------------------

void PointListToGridVertices(const PointList& pl) {
  std::vector<TerrainPoint>& v = GridVertices();
  const std::int32_t n = pl.Count();
  // Drops the old vertices and sizes the list for slots 0..n. Vertex numbers kept from before,
  // such as those in the butterfly table, now refer to the new points.
  v.assign(At(n) + 1, TerrainPoint{});
  for (std::int32_t i = 1; i <= n; ++i) {
    TerrainPoint& p = v[At(i)];
    pl.GetPoint(i, p.X, p.Y, p.Z);
  }
}

std::vector<PointTriangle>& ButterflyTriangles() {
  // Created on the first call and shared by every caller. It starts with the unused slot 0, so the
  // number of triangles is size() - 1; code that refills the table must keep that slot.
  static std::vector<PointTriangle> table(1);
  return table;
}

}  // namespace mdv::terrain
