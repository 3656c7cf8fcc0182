// Block kriging of scattered points onto a regular grid, returned as quads.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/binary_io.h"
#include "base/error.h"
#include "base/words.h"
#include "platform/host.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/status.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

constexpr double kZeroTolerance = 1e-7;       // zero distance and zero pivot
constexpr double kPowerConstant = 9999.0;  // covariance of the power model at h = 0
constexpr double kDegreesToRadians = 3.14159265358979 / 180;
constexpr std::size_t kMaxData = 10000;
constexpr std::int32_t kMaxSamples = 120;
constexpr std::int32_t kMaxStructures = 4;
constexpr std::int64_t kMaxDiscretisation = 64;

// The nested structures with their rotations, built once per run.
struct Variogram {
  std::int32_t nst = 0;
  double nugget = 0;
  double maxcov = 0;
  std::array<std::int32_t, 4> type{};
  std::array<double, 4> scale{}, range{}, anis{}, cosa{}, sina{};

  explicit Variogram(const KrigingParameters& p) : nst(p.TotalVariograms), nugget(p.Nugget) {
    maxcov = nugget;
    for (std::int32_t s = 0; s < nst; ++s) {
      const std::size_t i = At(s);
      type[i] = p.VariogramType[i];
      scale[i] = p.Scale[i];
      range[i] = p.Coeff[i];
      anis[i] = p.Coeff[i] == 0 && p.Scale[i] == 0 ? 1 : p.Aniso[i] / p.Coeff[i];
      const double a = (90.0 - p.Azimuth[i]) * kDegreesToRadians;
      cosa[i] = std::cos(a);
      sina[i] = std::sin(a);
      maxcov += type[i] == KG_PowerAndLinear ? kPowerConstant : scale[i];
    }
  }

  double Cov(double x1, double y1, double x2, double y2) const {
    const double dx = x2 - x1, dy = y2 - y1;
    if (dx * dx + dy * dy < kZeroTolerance) return maxcov;
    double cov = 0;
    for (std::int32_t s = 0; s < nst; ++s) {
      const std::size_t i = At(s);
      const double dx1 = dx * cosa[i] + dy * sina[i];
      const double dy1 = (dx * -sina[i] + dy * cosa[i]) * (1 / anis[i]);
      const double h = std::sqrt(std::max(dx1 * dx1 + dy1 * dy1, 0.0));
      switch (type[i]) {
        case KG_Spherical: {
          const double hr = std::min(1.0, h * (1 / range[i]));
          cov += scale[i] * (1 - hr * (1.5 - 0.5 * hr * hr));
          break;
        }
        case KG_Exponential: cov += scale[i] * std::exp(-h / range[i]); break;
        case KG_Gaussian: cov += scale[i] * std::exp(-(h * h) / (range[i] * range[i])); break;
        default: cov += kPowerConstant - scale[i] * std::pow(h, range[i]); break;
      }
    }
    return cov;
  }

  // out[i] = Cov(xs[i], ys[i], x, y) for i < n, a structure at a time so that the loops
  // vectorise; the same operations as Cov, so the same values.
  void CovColumn(double x, double y, const double* xs, const double* ys, std::size_t n,
                 double* out, double* h2) const {
    for (std::size_t i = 0; i < n; ++i) {
      const double dx = x - xs[i], dy = y - ys[i];
      h2[i] = dx * dx + dy * dy;
      out[i] = 0;
    }
    for (std::int32_t s = 0; s < nst; ++s) {
      const std::size_t k = At(s);
      const double c = cosa[k], sn = sina[k], an = 1 / anis[k], aa = range[k], cc = scale[k];
      auto h_of = [&](std::size_t i) {
        const double dx = x - xs[i], dy = y - ys[i];
        const double dx1 = dx * c + dy * sn;
        const double dy1 = (dx * -sn + dy * c) * an;
        return std::sqrt(std::max(dx1 * dx1 + dy1 * dy1, 0.0));
      };
      const double ia = 1 / aa;
      switch (type[k]) {
        case KG_Spherical:
          for (std::size_t i = 0; i < n; ++i) {
            // At hr = 1 the polynomial is exactly 0: beyond the range adds nothing.
            const double hr = std::min(1.0, h_of(i) * ia);
            out[i] += cc * (1 - hr * (1.5 - 0.5 * hr * hr));
          }
          break;
        case KG_Exponential:
          for (std::size_t i = 0; i < n; ++i) out[i] += cc * std::exp(-h_of(i) / aa);
          break;
        case KG_Gaussian:
          for (std::size_t i = 0; i < n; ++i) {
            const double h = h_of(i);
            out[i] += cc * std::exp(-(h * h) / (aa * aa));
          }
          break;
        default:
          for (std::size_t i = 0; i < n; ++i) out[i] += kPowerConstant - cc * std::pow(h_of(i), aa);
          break;
      }
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = h2[i] < kZeroTolerance ? maxcov : out[i];
  }
};

// The nearest samples of a node, nearest first; equal distances keep data order, and a
// datum as far as the farthest of full slots takes that slot. Distances within 1e-7 m
// of each other are equal: two samples as far from the node (the corners of a lattice
// square about it, two vertices of an arc) differ only by the rounding of their
// coordinates, which changes with the origin, and the survey cannot tell them apart.
class SampleSlots {
 public:
  SampleSlots(std::int32_t capacity, double rad2)
      : capacity_(std::max(capacity, 0)), rad2_(rad2), datum_(At(capacity_)), d_(At(capacity_)) {}

  void Clear() { na_ = 0; }
  std::int32_t Count() const { return na_; }
  std::int32_t Datum(std::int32_t slot) const { return datum_[At(slot)]; }
  bool Accepts(double h2) const { return !(h2 > rad2_); }

  void Offer(std::int32_t datum, double h2) {
    if (h2 > rad2_ || capacity_ == 0) return;
    const double d = std::sqrt(h2);
    if (na_ == capacity_ && Farther(d, d_[At(na_ - 1)])) return;
    if (na_ < capacity_) ++na_;
    std::int32_t k = 0;
    while (k < na_ - 1 && !Farther(d_[At(k)], d)) ++k;
    for (std::int32_t m = na_ - 1; m > k; --m) {
      datum_[At(m)] = datum_[At(m - 1)];
      d_[At(m)] = d_[At(m - 1)];
    }
    datum_[At(k)] = datum;
    d_[At(k)] = d;
  }

 private:
  // Distance a beyond b by more than the survey can tell.
  static bool Farther(double a, double b) { return a - b > kSameDistance; }
  static constexpr double kSameDistance = 1e-7;

  std::int32_t capacity_;
  double rad2_;
  std::int32_t na_ = 0;
  std::vector<std::int32_t> datum_;
  std::vector<double> d_;
};

// Data in square buckets, each bucket's data in data order. A node's samples come from
// rings of buckets grown until every datum that could hold a slot has been seen; those
// are then offered in data order, so the slots end as a scan of all data leaves them.
class BucketIndex {
 public:
  BucketIndex(std::span<const double> x, std::span<const double> y) : x_(x), y_(y) {
    const std::size_t n = x.size();
    if (n == 0) return;
    double x1 = x[0], y1 = y[0];
    x0_ = x[0], y0_ = y[0];
    for (std::size_t i = 1; i < n; ++i) {
      x0_ = std::min(x0_, x[i]), x1 = std::max(x1, x[i]);
      y0_ = std::min(y0_, y[i]), y1 = std::max(y1, y[i]);
    }
    // About two data a bucket.
    const double w = x1 - x0_, h = y1 - y0_;
    const double area = std::max(w, h * 1e-9) * std::max(h, w * 1e-9);
    size_ = std::sqrt(area / std::max(static_cast<double>(n) * 0.5, 1.0));
    if (!(size_ > 0) || !std::isfinite(size_)) size_ = std::max(std::max(w, h), 1.0);
    nx_ = Cells(w), ny_ = Cells(h);
    start_.assign(At(nx_) * At(ny_) + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++start_[Cell(i) + 1];
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    items_.resize(n);
    std::vector<std::int32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < n; ++i) items_[At(fill[Cell(i)]++)] = static_cast<std::int32_t>(i);
  }

  // Fills slots with the samples of the node at (x, y); found is scratch space.
  void Search(double x, double y, SampleSlots& slots, std::int32_t capacity,
              std::vector<std::pair<std::int32_t, double>>& found) const {
    slots.Clear();
    found.clear();
    if (x_.empty() || capacity <= 0) return;
    const std::int64_t cx = ColumnOf(x, x0_, nx_), cy = ColumnOf(y, y0_, ny_);
    const double inf = std::numeric_limits<double>::infinity();
    auto visit = [&](std::int64_t i, std::int64_t j) {
      const std::size_t c = At(i) + At(j) * At(nx_);
      for (std::int32_t k = start_[c]; k < start_[c + 1]; ++k) {
        const std::int32_t d = items_[At(k)];
        const double dx = x_[At(d)] - x, dy = y_[At(d)] - y;
        const double h2 = dx * dx + dy * dy;
        if (slots.Accepts(h2)) found.emplace_back(d, h2);
      }
    };
    for (std::int64_t r = 0;; ++r) {
      const std::int64_t i0 = cx - r, i1 = cx + r, j0 = cy - r, j1 = cy + r;
      const std::int64_t ilo = std::max<std::int64_t>(i0, 0), ihi = std::min(i1, nx_ - 1);
      for (std::int64_t j = std::max<std::int64_t>(j0, 0); j <= std::min(j1, ny_ - 1); ++j) {
        if (j == j0 || j == j1) {
          for (std::int64_t i = ilo; i <= ihi; ++i) visit(i, j);
        } else {
          if (i0 >= 0) visit(i0, j);
          if (i1 <= nx_ - 1) visit(i1, j);
        }
      }
      // The disc around the node that the rings so far cover; a side without buckets
      // beyond it is covered to infinity. A small margin for the bucket rounding.
      const double left = i0 > 0 ? x - (x0_ + static_cast<double>(i0) * size_) : inf;
      const double right = i1 < nx_ - 1 ? x0_ + static_cast<double>(i1 + 1) * size_ - x : inf;
      const double below = j0 > 0 ? y - (y0_ + static_cast<double>(j0) * size_) : inf;
      const double above = j1 < ny_ - 1 ? y0_ + static_cast<double>(j1 + 1) * size_ - y : inf;
      const double reach = std::min(std::min(left, right), std::min(below, above));
      if (reach == inf) break;
      const double covered = std::max(reach - size_ * 1e-6, 0.0);
      const double covered2 = covered * covered;
      std::int64_t near = 0;
      for (const auto& f : found) near += f.second <= covered2 ? 1 : 0;
      if (near >= capacity || !slots.Accepts(covered2)) break;
    }
    std::sort(found.begin(), found.end());
    for (const auto& f : found) slots.Offer(f.first, f.second);
  }

 private:
  std::int64_t Cells(double extent) const {
    const double c = std::floor(extent / size_) + 1;
    return static_cast<std::int64_t>(std::clamp(c, 1.0, 4096.0));
  }
  std::int64_t ColumnOf(double v, double origin, std::int64_t count) const {
    const double c = std::floor((v - origin) / size_);
    return static_cast<std::int64_t>(std::clamp(c, 0.0, static_cast<double>(count - 1)));
  }
  std::size_t Cell(std::size_t i) const {
    return At(ColumnOf(x_[i], x0_, nx_)) + At(ColumnOf(y_[i], y0_, ny_)) * At(nx_);
  }

  std::span<const double> x_, y_;
  double x0_ = 0, y0_ = 0, size_ = 1;
  std::int64_t nx_ = 1, ny_ = 1;
  std::vector<std::int32_t> start_;
  std::vector<std::int32_t> items_;
};

}  // namespace

KrigingParameters& WorkingParameters() {
  static KrigingParameters record;
  return record;
}

KrigingParameters& DialogParameters() {
  static KrigingParameters record;
  return record;
}

std::string KrigingRecordBytes(const KrigingParameters& p) {
  base::BinaryWriter w;
  w.I32(p.DialogStatus);
  w.I32(p.xCells);
  w.I32(p.yCells);
  w.F64(p.MinTrimLim);
  w.F64(p.MaxTrimLim);
  w.I32(p.NdiscX);
  w.I32(p.NdiscY);
  w.I32(p.MinDataNum);
  w.I32(p.MaxDataNum);
  w.F64(p.MaxPntRadius);
  w.I32(p.KrigeType);
  w.F64(p.zMean);
  w.F64(p.Nugget);
  w.I32(p.TotalVariograms);
  for (const std::int32_t v : p.VariogramType) w.I32(v);
  for (const double v : p.Scale) w.F64(v);
  for (const double v : p.Azimuth) w.F64(v);
  for (const double v : p.Coeff) w.F64(v);
  for (const double v : p.Aniso) w.F64(v);
  return w.Take();
}

KrigingParameters KrigingRecordFromBytes(std::string_view bytes) {
  base::BinaryReader in(bytes);
  KrigingParameters p;
  p.DialogStatus = in.I32();
  p.xCells = in.I32();
  p.yCells = in.I32();
  p.MinTrimLim = in.F64();
  p.MaxTrimLim = in.F64();
  p.NdiscX = in.I32();
  p.NdiscY = in.I32();
  p.MinDataNum = in.I32();
  p.MaxDataNum = in.I32();
  p.MaxPntRadius = in.F64();
  p.KrigeType = in.I32();
  p.zMean = in.F64();
  p.Nugget = in.F64();
  p.TotalVariograms = in.I32();
  for (auto& v : p.VariogramType) v = in.I32();
  for (auto& v : p.Scale) v = in.F64();
  for (auto& v : p.Azimuth) v = in.F64();
  for (auto& v : p.Coeff) v = in.F64();
  for (auto& v : p.Aniso) v = in.F64();
  return p;
}

int SolveKrigingSystem(int neq, std::span<double> a, std::span<double> r, std::span<double> s) {
  if (neq < 2) return -1;
  const std::size_t n = At(neq);
  // The upper triangle by rows, so that each elimination step runs along memory.
  thread_local std::vector<double> m;
  m.resize(n * n);
  for (std::size_t j = 0, e = 0; j < n; ++j) {
    for (std::size_t i = 0; i <= j; ++i) m[i * n + j] = a[e++];
  }
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double* rk = &m[k * n];
    const double pivot = rk[k];
    if (!(std::abs(pivot) >= kZeroTolerance)) return static_cast<int>(k + 1);
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = rk[i] / pivot;
      if (f == 0) continue;
      double* ri = &m[i * n];
      for (std::size_t j = i; j < n; ++j) ri[j] -= f * rk[j];
      r[i] -= f * r[k];
    }
  }
  const double last = m[n * n - 1];
  if (!(std::abs(last) >= kZeroTolerance)) return neq;
  for (std::size_t i = n; i-- > 0;) {
    const double* ri = &m[i * n];
    double sum = r[i];
    for (std::size_t j = i + 1; j < n; ++j) sum -= ri[j] * s[j];
    s[i] = sum / ri[i];
  }
  return 0;
}

int KTB2D(std::span<const double> X, std::span<const double> Y, std::span<const double> Z,
          KrigingParameters& p, KrigingGrid& grid, SampleSearch search) {
  if (X.size() > kMaxData) return 1;
  if (p.MaxDataNum > kMaxSamples) return 2;
  if (p.TotalVariograms > kMaxStructures) return 3;
  if (p.MinDataNum < 0) p.MinDataNum = 0;
  if (p.TotalVariograms < 0) {
    p.TotalVariograms = 1;
    p.VariogramType[0] = KG_Spherical;
    p.Scale[0] = 0;
    p.Azimuth[0] = 0;
    p.Coeff[0] = 0;
  }
  const Variogram model(p);

  // Data within the trimming limits (a point without a finite position is no sample),
  // in plan order, X then Y (equal positions in the given order): ties between samples
  // keep data order, and the order a surface hands its points in changes with the
  // origin. Positions relative to the grid's first node, a corner of the data's box.
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < X.size(); ++i) {
    if (!(Z[i] >= p.MinTrimLim && Z[i] <= p.MaxTrimLim)) continue;
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) continue;
    kept.push_back(i);
  }
  std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
    return X[a] < X[b] || (X[a] == X[b] && Y[a] < Y[b]);
  });
  std::vector<double> x, y, v;
  x.reserve(kept.size()), y.reserve(kept.size()), v.reserve(kept.size());
  for (const std::size_t i : kept) x.push_back(X[i] - grid.xmin), y.push_back(Y[i] - grid.ymin), v.push_back(Z[i]);
  // Simple kriging works around the mean given, else (NaN, the default) the data's.
  double mean = p.zMean;
  if (std::isnan(mean)) {
    double sum = 0;
    for (const double z : v) sum += z;
    mean = v.empty() ? 0 : sum / static_cast<double>(v.size());
  }

  // Fewer than one discretisation point a side counts as one.
  const std::int64_t ndx = std::max(p.NdiscX, 1), ndy = std::max(p.NdiscY, 1);
  const std::int64_t ndb = ndx * ndy;
  if (ndb > kMaxDiscretisation) return 5;
  const double xdis = grid.xsiz / static_cast<double>(ndx);
  const double ydis = grid.ysiz / static_cast<double>(ndy);
  const double xstart = -0.5 * (grid.xsiz + xdis) + xdis;
  const double ystart = -0.5 * (grid.ysiz + ydis) + ydis;
  std::vector<double> xdb, ydb;
  for (std::int64_t i = 0; i < ndx; ++i) {
    for (std::int64_t j = 0; j < ndy; ++j) {
      xdb.push_back(xstart + static_cast<double>(i) * xdis);
      ydb.push_back(ystart + static_cast<double>(j) * ydis);
    }
  }
  const double rad2 = p.MaxPntRadius * p.MaxPntRadius;
  const double unbias = model.Cov(xdb[0], ydb[0], xdb[0], ydb[0]);
  double cbb = unbias;
  if (ndb > 1) {
    cbb = 0;
    for (std::size_t i = 0; i < At(ndb); ++i) {
      for (std::size_t j = 0; j < At(ndb); ++j) {
        double c = model.Cov(xdb[i], ydb[i], xdb[j], ydb[j]);
        if (i == j) c -= model.nugget;
        cbb += c;
      }
    }
    cbb /= static_cast<double>(ndb * ndb);
  }
  auto block_cov = [&](double xx, double yy) {
    if (ndb == 1) return model.Cov(xx, yy, xdb[0], ydb[0]);
    double cb = 0;
    for (std::size_t i = 0; i < At(ndb); ++i) {
      double c = model.Cov(xx, yy, xdb[i], ydb[i]);
      const double dx = xx - xdb[i], dy = yy - ydb[i];
      if (dx * dx + dy * dy < kZeroTolerance) c -= model.nugget;
      cb += c;
    }
    return cb / static_cast<double>(ndb);
  };

  const bool simple = p.KrigeType == 0;  // any other type is ordinary kriging
  const std::int32_t capacity = std::max(p.MaxDataNum, 0);
  SampleSlots slots(capacity, rad2);
  const BucketIndex index(x, y);
  std::vector<std::pair<std::int32_t, double>> found;
  const std::size_t max_eq = At(capacity) + 1;
  std::vector<double> a(max_eq * (max_eq + 1) / 2), r(max_eq), s(max_eq), cb(max_eq);
  std::vector<double> sx(max_eq), sy(max_eq), h2(max_eq);

  grid.z.assign(At(grid.nx) * At(grid.ny), kUnestimated);
  grid.estimated.assign(grid.z.size(), 0);
  Status& status = CurrentStatus();
  for (std::int32_t iy = 1; iy <= grid.ny; ++iy) {
    // A large grid takes minutes: the user sees it advance and may stop it.
    status.SendEvents(static_cast<std::int32_t>(100.0 * (iy - 1) / grid.ny), true);
    if (TakeCancel()) return kKrigingInterrupted;
    // The node relative to the first, as the data.
    const double yloc = (iy - 1) * grid.ysiz;
    for (std::int32_t ix = 1; ix <= grid.nx; ++ix) {
      const double xloc = (ix - 1) * grid.xsiz;
      if (search == SampleSearch::kIndexed) {
        index.Search(xloc, yloc, slots, capacity, found);
      } else {
        slots.Clear();
        for (std::size_t d = 0; d < x.size(); ++d) {
          const double dx = x[d] - xloc, dy = y[d] - yloc;
          slots.Offer(static_cast<std::int32_t>(d), dx * dx + dy * dy);
        }
      }
      const std::int32_t na = slots.Count();
      if (na < p.MinDataNum) continue;
      for (std::int32_t k = 0; k < na; ++k) {
        const std::size_t d = At(slots.Datum(k));
        cb[At(k)] = block_cov(x[d] - xloc, y[d] - yloc);
      }
      double estimate = 0;
      if (na == 1) {
        const double value = v[At(slots.Datum(0))];
        if (simple) {
          const double w = cb[0] / cbb;
          estimate = w * value + (1 - w) * mean;
        } else {
          estimate = value;
        }
      } else {
        const std::int32_t neq = na + (simple ? 0 : 1);
        for (std::int32_t k = 0; k < na; ++k) {
          const std::size_t d = At(slots.Datum(k));
          sx[At(k)] = x[d], sy[At(k)] = y[d];
        }
        std::size_t e = 0;
        for (std::int32_t j = 0; j < na; ++j) {
          const std::size_t n = At(j) + 1;
          model.CovColumn(sx[At(j)], sy[At(j)], sx.data(), sy.data(), n, &a[e], h2.data());
          e += n;
          r[At(j)] = cb[At(j)];
        }
        if (!simple) {
          for (std::int32_t i = 0; i < na; ++i) a[e++] = unbias;
          a[e++] = 0;
          r[At(na)] = unbias;
        }
        if (SolveKrigingSystem(neq, a, r, s) != 0) continue;
        double sum = 0;
        for (std::int32_t k = 0; k < na; ++k) {
          estimate += s[At(k)] * v[At(slots.Datum(k))];
          sum += s[At(k)];
        }
        if (simple) estimate += (1 - sum) * mean;
      }
      // A system that overflowed or met NaN estimates nothing.
      if (!std::isfinite(estimate)) continue;
      const std::size_t node = At(ix - 1) + At(iy - 1) * At(grid.nx);
      grid.z[node] = estimate;
      grid.estimated[node] = 1;
    }
  }
  status.SendEvents(100);
  return 0;
}

namespace {

// Kriging of the points onto the xCells x yCells grid over their extents; quads whose
// four corners were all estimated.
std::unique_ptr<QuadMesh> KrigeOntoGrid(std::span<const double> X, std::span<const double> Y,
                                        std::span<const double> Z) {
  KrigingParameters& p = WorkingParameters();
  KrigingGrid grid;
  grid.nx = p.xCells, grid.ny = p.yCells;
  // No quad fits a grid of fewer than two nodes a side.
  if (grid.nx < 2 || grid.ny < 2) return nullptr;
  if (std::int64_t{grid.nx} * grid.ny > kKrigingMostNodes) throw base::Error(7);  // "Out of memory", in the user's language
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool any = false;
  for (std::size_t i = 0; i < X.size(); ++i) {
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) continue;
    if (!any) xmin = xmax = X[i], ymin = ymax = Y[i], any = true;
    xmin = std::min(xmin, X[i]), xmax = std::max(xmax, X[i]);
    ymin = std::min(ymin, Y[i]), ymax = std::max(ymax, Y[i]);
  }
  grid.xmin = xmin, grid.ymin = ymin;
  grid.xsiz = (xmax - xmin) / (grid.nx - 1);
  grid.ysiz = (ymax - ymin) / (grid.ny - 1);
  if (const int code = KTB2D(X, Y, Z, p, grid); code != 0) {
    if (code == kKrigingInterrupted) return nullptr;
    platform::Host().MessageBox("Error " + std::to_string(code) + " in KTB2D",
                                platform::kMbOkOnly + platform::kMbCritical, "");
    return nullptr;
  }
  double zmin = 0, zmax = 0;
  bool estimated = false;
  for (std::size_t i = 0; i < grid.z.size(); ++i) {
    if (!grid.estimated[i]) continue;
    if (!estimated) zmin = zmax = grid.z[i], estimated = true;
    zmin = std::min(zmin, grid.z[i]), zmax = std::max(zmax, grid.z[i]);
  }
  if (zmin == zmax) {
    platform::Host().MessageBox(base::Say(base::Word::kKrigedGridFlat), platform::kMbOkOnly, "");
    return nullptr;
  }
  auto mesh = std::make_unique<QuadMesh>();
  const std::size_t nx = At(grid.nx);
  auto node = [&](std::int32_t ix, std::int32_t iy) { return At(ix - 1) + At(iy - 1) * nx; };
  for (std::int32_t iy = 1; iy < grid.ny; ++iy) {
    for (std::int32_t ix = 1; ix < grid.nx; ++ix) {
      const std::size_t n1 = node(ix, iy), n2 = node(ix + 1, iy), n3 = node(ix + 1, iy + 1),
                        n4 = node(ix, iy + 1);
      if (!(grid.estimated[n1] && grid.estimated[n2] && grid.estimated[n3] && grid.estimated[n4]))
        continue;
      const double x0 = grid.X(ix), x1 = grid.X(ix + 1);
      const double y0 = grid.Y(iy), y1 = grid.Y(iy + 1);
      mesh->AddQuad(x0, y0, grid.z[n1], x1, y0, grid.z[n2], x1, y1, grid.z[n3], x0, y1,
                    grid.z[n4]);
    }
  }
  return mesh;
}

template <class Source>
std::unique_ptr<QuadMesh> Krige(const Source& source, std::int32_t count) {
  if (WorkingParameters().TotalVariograms == 0) {
    platform::Host().MessageBox("Missing Krige's parameters. ", platform::kMbOkOnly, "");
    return nullptr;
  }
  const std::size_t n = At(std::max(count, 0));
  std::vector<double> X(n), Y(n), Z(n);
  for (std::size_t i = 0; i < n; ++i) source.GetPoint(static_cast<std::int32_t>(i + 1), X[i], Y[i], Z[i]);
  return KrigeOntoGrid(X, Y, Z);
}

}  // namespace

std::unique_ptr<QuadMesh> KrigeToQuadMesh(const PointList& source) {
  return Krige(source, source.Count());
}

std::unique_ptr<QuadMesh> KrigeToQuadMesh(const TriangleMesh& source) {
  return Krige(source, source.PointCount());
}

}  // namespace mdv::terrain
