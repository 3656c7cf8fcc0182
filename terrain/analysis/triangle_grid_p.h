#pragma once
// Private to the terrain library: triangles filed by their bounding boxes on a
// uniform grid, for the constraint phase of the triangulation. A triangle is filed
// in every cell its box meets; when it changes it is filed again, and the old
// entries stay behind: readers check the current geometry of what they get, so
// stale and repeated entries only cost time.

#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace mdv::terrain {

// A triangle (its slot) and its box.
struct TriangleGridEntry {
  std::int32_t id;
  double xmin, ymin, xmax, ymax;
};

class TriangleGrid {
 public:
  using Entry = TriangleGridEntry;
  // Cells over [x0, x1] x [y0, y1] for about `count` triangles, filed by Build; the
  // tables' pages mapped on up to `threads` threads.
  TriangleGrid(double x0, double y0, double x1, double y1, std::int64_t count, unsigned threads = 1);

  // The cells a box meets, packed for Build.
  std::uint64_t Cells(double xmin, double ymin, double xmax, double ymax) const;
  // Files ids 1..cells.size() - 1 at once, on up to `threads` threads; cells[id] from
  // Cells, cells[0] unused. Each cell lists its ids ascending.
  void Build(const std::vector<std::uint64_t>& cells, unsigned threads);

  void Add(const Entry& e);

  // The ids added to one cell (newest first), as a range.
  struct Link {
    std::int32_t id, next;  // next: index into the links, -1 at the end
  };
  // The links in blocks that never move: a table grown by doubling copied itself
  // over and over as the lines went in (a tenth of their time at 10M points).
  static constexpr int kBlockBits = 18;
  using Blocks = std::vector<std::vector<Link>>;
  class AddedRange {
   public:
    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = std::int32_t;
      using difference_type = std::ptrdiff_t;
      using pointer = const std::int32_t*;
      using reference = const std::int32_t&;
      iterator(const std::vector<Link>* blocks, std::int32_t at) : blocks_(blocks), at_(at) {}
      const std::int32_t& operator*() const { return At().id; }
      iterator& operator++() {
        at_ = At().next;
        return *this;
      }
      bool operator==(const iterator& o) const { return at_ == o.at_; }

     private:
      const Link& At() const {
        return blocks_[at_ >> kBlockBits][static_cast<size_t>(at_ & ((1 << kBlockBits) - 1))];
      }
      const std::vector<Link>* blocks_;
      std::int32_t at_;
    };
    AddedRange(const std::vector<Link>* blocks, std::int32_t head) : blocks_(blocks), head_(head) {}
    iterator begin() const { return {blocks_, head_}; }
    iterator end() const { return {blocks_, -1}; }

   private:
    const std::vector<Link>* blocks_;
    std::int32_t head_;
  };

  // Cell columns and rows meeting [xmin, xmax] x [ymin, ymax], clamped to the grid.
  void Range(double xmin, double ymin, double xmax, double ymax, std::int32_t& c0, std::int32_t& r0,
             std::int32_t& c1, std::int32_t& r1) const;
  // Box of a cell.
  void CellBox(std::int32_t c, std::int32_t r, double& xmin, double& ymin, double& xmax,
               double& ymax) const;
  // The ids filed in a cell: the first part from the initial build, the second added.
  std::span<const std::int32_t> Built(std::int32_t c, std::int32_t r) const;
  AddedRange Added(std::int32_t c, std::int32_t r) const;

 private:
  std::int32_t Column(double x) const;
  std::int32_t Row(double y) const;

  double x0_, y0_, cw_, ch_;
  double inv_cw_, inv_ch_;  // cells per unit: a product, not a quotient, per lookup
  std::int32_t nc_, nr_;
  std::vector<std::int64_t> start_;  // CSR offsets, nc_ * nr_ + 1
  std::vector<std::int32_t> ids_;
  // The added ids as lists threaded through one table, a head by cell (made at the
  // first addition): a hash map of vectors cost a tenth of a TIN's breaklines.
  std::vector<std::int32_t> added_head_;
  Blocks added_;
  std::int32_t links_ = 0;
};

}  // namespace mdv::terrain
