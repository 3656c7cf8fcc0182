// The Delaunay triangulation of the kept vertices, one triangulation for one point set.
//
// The triangles do not depend on the order the vertices go in: the circle test is
// exact, and a fourth point exactly on a circle is decided as if every vertex stood
// lifted above the paraboloid by an amount that grows, infinitely steeply, with its
// number (the X order): the one of the four with the highest number decides, by the
// turn of the other three. The lifted points are in general position, so there is one
// triangulation, whatever the insertion order or the number of threads. The convex
// hull is closed by triangles on a vertex at infinity (0): a point strictly beyond a
// hull edge, or on it between its ends, lies in that triangle's circle, so a point on
// a straight side of the hull becomes a vertex of that side and no flat triangle
// lines the hull.
//
// Vertices go in along a Hilbert curve (each one near the last, a short walk and a
// small cavity), each by its cavity (Bowyer-Watson), the new fan taking over the
// cavity's records. The slots are then given by the triangles themselves: corners
// clockwise from the lowest-numbered one, triangles ordered by that corner and then
// the next, so the TIN is the same bits on every machine and for any number of
// threads.
//
// A vertex within 0.001 in X and Y of an earlier vertex (X order) that is kept is left
// out, as before: decided in X order before the insertion, so the insertion order
// does not change which.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/tin_ties_p.h"
#include "terrain/model/block_arena_p.h"

namespace mdv::terrain {
namespace {

constexpr double kTolerance = 0.001;
constexpr std::int32_t kNext[3] = {1, 2, 0};
constexpr std::int32_t kPrev[3] = {2, 0, 1};

// The Hilbert curve's index of cell (x, y) of a 2^levels x 2^levels grid.
inline std::uint32_t HilbertIndex(std::uint32_t x, std::uint32_t y, int levels) {
  const std::uint32_t top = (1u << levels) - 1;
  std::uint32_t d = 0;
  // Without branches: the quadrant's bits are a coin toss for the predictor.
  for (std::uint32_t s = 1u << (levels - 1); s > 0; s >>= 1) {
    const std::uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
    d += s * s * ((3 * rx) ^ ry);
    const std::uint32_t flip = top & (0u - (rx & (ry ^ 1)));  // top - v is top ^ v
    x ^= flip;
    y ^= flip;
    const std::uint32_t swap = (x ^ y) & (0u - (ry ^ 1));
    x ^= swap;
    y ^= swap;
  }
  return d;
}

// Rounds, each along the curve: a vertex is in round 12 - j with chance 2^-(j+1)
// (a hash of its number), so that each round goes into a triangulation of a sample of
// the points around it, where cavities stay small.
inline std::uint32_t InsertionRound(std::int32_t i) {
  std::uint32_t h = static_cast<std::uint32_t>(i) * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return static_cast<std::uint32_t>(12 - std::min(12, std::countr_one(h)));
}
constexpr std::uint32_t kRounds = 13;

// Where the corner table starts in the room of a mesh triangle table of k slots: at
// k times this, so that the result can be written over it from the start.
constexpr size_t kCornersAt = sizeof(CompactTriangle) - sizeof(IndexTriangle);

// Maps the fresh pages of two tables, one after the other, on a thread of its own
// while the calling threads work on. Here the first touch of fresh memory waits on
// the host about as long on eight threads as on one: hidden behind other work, not
// shared out. Pages the work reaches first it maps itself, as huge as these.
class PagesAhead {
 public:
  PagesAhead() = default;
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;
  ~PagesAhead() { Stop(); }

  // Maps [begin, begin + bytes), then the second table once given; nothing when no
  // thread can be had.
  void Start(void* begin, size_t bytes) {
    AdviseLargePages(begin, bytes);
    table_[0].Set(begin, bytes);
    try {
      thread_ = std::thread([this] {
        Map(table_[0]);
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return second_ || stop_.load(); });
        lock.unlock();
        Map(table_[1]);
      });
    } catch (const std::system_error&) {
      // The caller maps them all.
    }
  }
  // The first table no further than `bytes`.
  void Shorten(size_t bytes) { table_[0].Shorten(bytes); }
  // The second table: [begin, begin + bytes).
  void Then(void* begin, size_t bytes) {
    AdviseLargePages(begin, bytes);
    table_[1].Set(begin, bytes);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      second_ = true;
    }
    wake_.notify_one();
  }
  // Stops after the part being mapped: the bytes mapped from the start of each.
  std::pair<size_t, size_t> Stop() {
    table_[0].Shorten(0);
    table_[1].Shorten(0);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_.store(true);
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return {table_[0].Done(), table_[1].Done()};
  }

 private:
  struct Table {
    std::uintptr_t at = 0;
    std::atomic<std::uintptr_t> end{0}, done{0};
    void Set(void* begin, size_t bytes) {
      at = reinterpret_cast<std::uintptr_t>(begin);
      done.store(at);
      end.store(at + bytes);
    }
    void Shorten(size_t bytes) {
      std::uintptr_t e = end.load();
      while (at + bytes < e && !end.compare_exchange_weak(e, at + bytes)) {
      }
    }
    size_t Done() const { return done.load() - at; }
  };
  static void Map(Table& t) {
    constexpr std::uintptr_t kPart = std::uintptr_t{16} << 20, kHuge = std::uintptr_t{2} << 20;
    for (std::uintptr_t lo = t.done.load();;) {
      const std::uintptr_t hi = std::min(t.end.load(), (lo + kPart) & ~(kHuge - 1));
      if (hi <= lo) break;
      PopulatePages(reinterpret_cast<const void*>(lo), hi - lo);
      t.done.store(lo = hi);
    }
  }

  Table table_[2];
  std::mutex mutex_;
  std::condition_variable wake_;
  bool second_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

// The working triangulation of Triangulate: corners counterclockwise, 0 the vertex at
// infinity. A half-edge is 4t + k, edge k of triangle t being the one facing corner k;
// nb[k] is the half-edge across it.
//
// Later rounds go in on several threads. A thread walks without locks (its reads
// may meet a triangle being rewritten: it decides nothing by them), then takes every
// triangle its cavity tests, the border's outer ones included, by its owner word; a
// triangle another thread holds sends the vertex to a later pass. Every write to a
// record is made by the thread that holds it, so what a thread reads of the triangles
// it holds is the triangulation of the vertices in so far.
struct TinBuilder::Core {
  struct Rec {
    std::int32_t v[3];
    std::int32_t nb[3];
    std::int32_t mark;   // 2i tested for vertex i, 2i + 1 in its cavity
    std::int32_t owner;  // the thread holding it, 1 + its number; 0 none
  };
  static_assert(sizeof(Rec) == 32);
  struct Border {
    std::int32_t u, w, outside, t;
  };
  // A thread's own state: its walk's start, its cavity, the slots it hands out.
  struct alignas(64) Worker {
    std::int32_t id = 0;  // the owner word it writes while shared
    std::int32_t hint = 0;  // a finite triangle near its last vertex
    std::uint32_t turn = 0;
    std::int64_t next = 0, end = 0;  // its block of fresh slots
    std::vector<std::int32_t> cavity, free, held, deferred;
    std::vector<Border> border;
  };
  // Slots are handed out in blocks, at most one block a thread left part used.
  static constexpr std::int64_t kBlock = 1024;

  const PlanPoint* pt;
  std::int32_t n;
  std::unique_ptr<Rec[]> r;
  std::int64_t cap = 0;
  std::atomic<std::int64_t> used{0};
  std::vector<std::int32_t> start;  // by vertex: the new triangle whose outer edge starts there (one thread)
  std::vector<Worker> workers;

  std::span<const Rec> Records() const { return {r.get(), static_cast<size_t>(used.load())}; }
  static bool Ghost(const Rec& t) { return (t.v[0] == 0) | (t.v[1] == 0) | (t.v[2] == 0); }
  static bool Dead(const Rec& t) { return t.v[0] < 0; }
  std::int32_t Corner(std::int32_t h) const { return r[static_cast<size_t>(h >> 2)].v[h & 3]; }

  // Reads and writes of the words other threads may read at the same time.
  template <bool kShared>
  static std::int32_t Load(const std::int32_t& x) {
    if constexpr (kShared) {
      return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(x)).load(std::memory_order_acquire);
    } else {
      return x;
    }
  }
  template <bool kShared>
  static void Store(std::int32_t& x, std::int32_t value) {
    if constexpr (kShared) {
      std::atomic_ref<std::int32_t>(x).store(value, std::memory_order_release);
    } else {
      x = value;
    }
  }

  // The circle test with the lifts: +1 d inside the circle of counterclockwise a, b, c.
  int InCircleLifted(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) const {
    const int s = InCircleFiltered(pt[a].X, pt[a].Y, pt[b].X, pt[b].Y, pt[c].X, pt[c].Y, pt[d].X, pt[d].Y);
    return s != 0 ? s : OnCircle(a, b, c, d);
  }
  // On the circle: the lifts decide.
  [[gnu::noinline]] int OnCircle(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) const {
    // The highest number's lift decides, by the turn of the other three (in the
    // determinant's row order); a turn of 0 passes to the next.
    const auto turn = [&](std::int32_t top) {
      if (top == d) return -Orient2d(pt[a].X, pt[a].Y, pt[b].X, pt[b].Y, pt[c].X, pt[c].Y);
      if (top == a) return Orient2d(pt[b].X, pt[b].Y, pt[c].X, pt[c].Y, pt[d].X, pt[d].Y);
      if (top == b) return -Orient2d(pt[a].X, pt[a].Y, pt[c].X, pt[c].Y, pt[d].X, pt[d].Y);
      return Orient2d(pt[a].X, pt[a].Y, pt[b].X, pt[b].Y, pt[d].X, pt[d].Y);
    };
    // The highest alone nearly always decides: the whole order only when it cannot.
    if (const int o = turn(std::max(std::max(a, b), std::max(c, d))); o != 0) return o;
    std::int32_t order[4] = {a, b, c, d};
    std::sort(order, order + 4, [](std::int32_t x, std::int32_t y) { return x > y; });
    for (int k = 1; k < 4; ++k) {
      if (const int o = turn(order[k]); o != 0) return o;
    }
    return -1;
  }

  // Whether vertex p lies in the circle of triangle t.
  bool Conflict(const Rec& t, std::int32_t p) const {
    const std::int32_t* c = t.v;
    for (std::int32_t k = 0; k < 3; ++k) {
      if (c[k] != 0) continue;
      // At infinity: the open half-plane beyond the hull edge u-w, and the open edge.
      const PlanPoint& u = pt[c[kNext[k]]];
      const PlanPoint& w = pt[c[kPrev[k]]];
      const PlanPoint& q = pt[p];
      const int o = Orient2d(u.X, u.Y, w.X, w.Y, q.X, q.Y);
      if (o != 0) return o > 0;
      if (u.X != w.X) return u.X < w.X ? u.X < q.X && q.X < w.X : w.X < q.X && q.X < u.X;
      return u.Y < w.Y ? u.Y < q.Y && q.Y < w.Y : w.Y < q.Y && q.Y < u.Y;
    }
    return InCircleLifted(c[0], c[1], c[2], p) > 0;
  }

  // A slot for a new triangle (shared: held by w): a freed one (one thread only: a
  // freed record may still be reached by a walk), or the next of w's block.
  template <bool kShared>
  std::int32_t NewTriangle(Worker& w) {
    std::int32_t t = 0;
    if (!kShared && !w.free.empty()) {
      t = w.free.back();
      w.free.pop_back();
    } else {
      if (w.next == w.end) {
        w.next = used.fetch_add(kBlock);
        w.end = w.next + kBlock;
        if (w.end > cap) throw std::bad_alloc();
        // Dead until written, for whoever looks over the table.
        for (std::int64_t s = w.next; s < w.end; ++s) r[static_cast<size_t>(s)].v[0] = -1;
      }
      t = static_cast<std::int32_t>(w.next++);
    }
    r[static_cast<size_t>(t)].owner = kShared ? w.id : 0;
    return t;
  }

  // Takes triangle t for w; false when another thread holds it.
  static bool Take(Worker& w, Rec& t) {
    std::int32_t none = 0;
    return std::atomic_ref<std::int32_t>(t.owner).compare_exchange_strong(none, w.id, std::memory_order_acquire,
                                                                          std::memory_order_relaxed);
  }
  void Release(Worker& w) {
    for (const std::int32_t t : w.held) {
      std::atomic_ref<std::int32_t>(r[static_cast<size_t>(t)].owner).store(0, std::memory_order_release);
    }
    w.held.clear();
  }

  // A triangle whose circle holds p: the finite one holding it, or the one at
  // infinity beyond the hull edge the walk crossed; -1 when the walk went round (or,
  // shared, met a dead record).
  template <bool kShared>
  std::int32_t Locate(Worker& w, std::int32_t p) {
    const PlanPoint& q = pt[p];
    const std::int64_t limit = 4 * used.load(std::memory_order_relaxed);
    std::int32_t t = w.hint;
    {
      // A hint left by another thread may have become a triangle at infinity: start
      // from the finite one across its hull edge.
      const Rec& rec = r[static_cast<size_t>(t)];
      const std::int32_t v[3] = {Load<kShared>(rec.v[0]), Load<kShared>(rec.v[1]), Load<kShared>(rec.v[2])};
      if ((v[0] | v[1] | v[2]) < 0) return -1;
      for (std::int32_t k = 0; k < 3; ++k) {
        if (v[k] == 0) t = Load<kShared>(rec.nb[k]) >> 2;
      }
    }
    for (std::int64_t steps = 0;; ++steps) {
      const Rec& rec = r[static_cast<size_t>(t)];
      const std::int32_t v[3] = {Load<kShared>(rec.v[0]), Load<kShared>(rec.v[1]), Load<kShared>(rec.v[2])};
      if (kShared && (v[0] | v[1] | v[2]) < 0) return -1;
      std::int32_t k = static_cast<std::int32_t>(w.turn++ % 3);
      bool moved = false;
      for (int e = 0; e < 3; ++e, k = kNext[k]) {
        const PlanPoint& a = pt[v[kNext[k]]];
        const PlanPoint& b = pt[v[kPrev[k]]];
        if (Orient2d(a.X, a.Y, b.X, b.Y, q.X, q.Y) < 0) {
          t = Load<kShared>(rec.nb[k]) >> 2;
          moved = true;
          break;
        }
      }
      if (!moved) return t;
      const Rec& to = r[static_cast<size_t>(t)];
      if ((Load<kShared>(to.v[0]) == 0) | (Load<kShared>(to.v[1]) == 0) | (Load<kShared>(to.v[2]) == 0)) return t;
      if (steps > limit) return -1;
    }
  }

  enum class Outcome { kIn, kBusy, kMoved };

  // Inserts vertex p: the cavity of the triangles whose circle holds it, from t0.
  // Shared, kBusy when a triangle it must take is held (nothing changed), kMoved when
  // t0 is no longer a triangle whose circle holds p.
  template <bool kShared>
  Outcome Insert(Worker& w, std::int32_t p, std::int32_t t0) {
    const std::int32_t tested = 2 * p, inside = 2 * p + 1;
    std::vector<std::int32_t>& cavity = w.cavity;
    std::vector<Border>& border = w.border;
    cavity.clear();
    border.clear();
    if constexpr (kShared) {
      Rec& first = r[static_cast<size_t>(t0)];
      if (!Take(w, first)) return Outcome::kBusy;
      w.held.push_back(t0);
      if (Dead(first) || !Conflict(first, p)) {
        Release(w);
        return Outcome::kMoved;
      }
    }
    cavity.push_back(t0);
    r[static_cast<size_t>(t0)].mark = inside;
    for (size_t q = 0; q < cavity.size(); ++q) {
      const std::int32_t t = cavity[q];
      for (std::int32_t k = 0; k < 3; ++k) {
        const Rec& rec = r[static_cast<size_t>(t)];
        const std::int32_t h = rec.nb[k];
        Rec& o = r[static_cast<size_t>(h >> 2)];
        if constexpr (kShared) {
          if (std::atomic_ref<std::int32_t>(o.owner).load(std::memory_order_relaxed) != w.id) {
            if (!Take(w, o)) {
              // Left as found: no mark of p stays behind for its next try.
              for (const std::int32_t s : w.held) r[static_cast<size_t>(s)].mark = 0;
              Release(w);
              return Outcome::kBusy;
            }
            w.held.push_back(h >> 2);
          }
        }
        if (o.mark == inside) continue;
        if (o.mark != tested) {
          if (Conflict(o, p)) {
            o.mark = inside;
            cavity.push_back(h >> 2);
            continue;
          }
          o.mark = tested;
        }
        border.push_back({rec.v[kNext[k]], rec.v[kPrev[k]], h, 0});
      }
    }
    // The fan: (u, w, p) on each border edge u-w, on the cavity's records first.
    size_t reuse = 0;
    for (Border& e : border) {
      std::int32_t t = 0;
      if (reuse < cavity.size()) {
        t = cavity[reuse++];
      } else {
        t = NewTriangle<kShared>(w);
        if constexpr (kShared) w.held.push_back(t);
      }
      Rec& rec = r[static_cast<size_t>(t)];
      Store<kShared>(rec.v[0], e.u);
      Store<kShared>(rec.v[1], e.w);
      Store<kShared>(rec.v[2], p);
      Store<kShared>(rec.nb[2], e.outside);
      if constexpr (kShared) {
        // Readable before the fan is linked: a walk that reaches it steps somewhere real.
        Store<kShared>(rec.nb[0], e.outside);
        Store<kShared>(rec.nb[1], e.outside);
      }
      rec.mark = 0;
      Store<kShared>(r[static_cast<size_t>(e.outside >> 2)].nb[e.outside & 3], 4 * t + 2);
      if constexpr (kShared) {
        e.t = t;
      } else {
        start[static_cast<size_t>(e.u)] = t;
      }
    }
    for (; reuse < cavity.size(); ++reuse) {
      const std::int32_t t = cavity[reuse];
      Store<kShared>(r[static_cast<size_t>(t)].v[0], -1);
      r[static_cast<size_t>(t)].mark = 0;
      if (!kShared) w.free.push_back(t);
    }
    if constexpr (kShared) {
      // The fan's links from the border itself: a vertex may border two cavities at once.
      if (border.size() > 24) {
        std::sort(border.begin(), border.end(), [](const Border& a, const Border& b) { return a.u < b.u; });
      }
      for (const Border& e : border) {
        const Border* s = nullptr;
        if (border.size() > 24) {
          s = &*std::lower_bound(border.begin(), border.end(), e.w,
                                 [](const Border& a, std::int32_t u) { return a.u < u; });
        } else {
          for (const Border& f : border) s = f.u == e.w ? &f : s;
        }
        Store<kShared>(r[static_cast<size_t>(e.t)].nb[0], 4 * s->t + 1);
        Store<kShared>(r[static_cast<size_t>(s->t)].nb[1], 4 * e.t);
        if ((e.u != 0) & (e.w != 0)) w.hint = e.t;
      }
      Release(w);
    } else {
      for (const Border& e : border) {
        const std::int32_t t = start[static_cast<size_t>(e.u)];
        const std::int32_t s = start[static_cast<size_t>(e.w)];
        r[static_cast<size_t>(t)].nb[0] = 4 * s + 1;
        r[static_cast<size_t>(s)].nb[1] = 4 * t;
        if ((e.u != 0) & (e.w != 0)) w.hint = t;
      }
    }
    return Outcome::kIn;
  }

  // Inserts p on one thread.
  void InsertAlone(std::int32_t p) {
    Worker& w = workers[0];
    std::int32_t t0 = Locate<false>(w, p);
    if (t0 < 0) {
      // A walk that went round (never seen): any triangle whose circle holds p.
      const auto triangles = static_cast<std::int32_t>(used.load());
      for (std::int32_t t = 0; t < triangles && t0 < 0; ++t) {
        if (!Dead(r[static_cast<size_t>(t)]) && Conflict(r[static_cast<size_t>(t)], p)) t0 = t;
      }
    }
    Insert<false>(w, p, t0);
  }

  // The cell of a coarse grid over the first rounds' vertices that p lies in: where a
  // thread starting a chunk finds a triangle near it.
  static constexpr std::int32_t kCells = 64;
  double cx0 = 0, cy0 = 0, csx = 0, csy = 0;
  std::vector<std::int32_t> near;  // by cell: a triangle made near it lately
  std::int32_t& Near(std::int32_t p) {
    const auto cell = [](double d) { return static_cast<std::int32_t>(std::clamp(d, 0.0, kCells - 1.0)); };
    const PlanPoint& q = pt[p];
    return near[static_cast<size_t>(cell((q.X - cx0) * csx) * kCells + cell((q.Y - cy0) * csy))];
  }

  // Inserts order[3..] (the first three are in), the rounds with enough vertices on
  // the threads once the triangulation holds enough to keep cavities apart; reports
  // as the calling thread. False when a cancel was confirmed.
  bool InsertAll(const std::vector<std::int32_t>& order, SweepProgress& report, unsigned threads,
                 std::int64_t least) {
    for (std::int32_t k = 1; k <= 3; ++k) {
      if (!report.At(k)) return false;
    }
    std::int32_t done = 3;
    // From its fourth vertex on, the order runs by round.
    std::int32_t lo = 3;
    for (std::uint32_t round = 0; round < kRounds; ++round) {
      const auto hi = static_cast<std::int32_t>(
          std::partition_point(order.begin() + lo, order.end(),
                               [&](std::int32_t i) { return InsertionRound(i) <= round; }) -
          order.begin());
      if (threads > 1 && hi - lo >= 2 * least && lo >= least) {
        if (near.empty()) {
          double x0 = pt[order[0]].X, x1 = x0, y0 = pt[order[0]].Y, y1 = y0;
          for (std::int32_t k = 1; k < lo; ++k) {
            const PlanPoint& q = pt[order[static_cast<size_t>(k)]];
            x0 = std::min(x0, q.X), x1 = std::max(x1, q.X), y0 = std::min(y0, q.Y), y1 = std::max(y1, q.Y);
          }
          cx0 = x0, cy0 = y0;
          csx = x1 > x0 ? kCells / (x1 - x0) : 0;
          csy = y1 > y0 ? kCells / (y1 - y0) : 0;
          near.assign(kCells * kCells, -1);
        }
        if (!InsertOnThreads({order.data() + lo, static_cast<size_t>(hi - lo)}, report, done, threads, least)) {
          return false;
        }
      } else {
        for (std::int32_t k = lo; k < hi; ++k) {
          if (!report.Reach(++done)) return false;
          InsertAlone(order[static_cast<size_t>(k)]);
        }
      }
      lo = hi;
    }
    return true;
  }

  // Inserts `items` on the threads, a pass at a time over those a held triangle kept
  // out of the last; the last few on the calling thread.
  bool InsertOnThreads(std::span<const std::int32_t> items, SweepProgress& report, std::int32_t& done,
                       unsigned threads, std::int64_t least) {
    std::vector<std::int32_t> left;
    const auto caller = std::this_thread::get_id();
    for (;;) {
      if (!report.Reach(done + 1)) return false;
      const auto count = static_cast<std::int64_t>(items.size());
      // Many more chunks than threads, so that they end together.
      const std::int64_t size =
          std::clamp<std::int64_t>(count / (8 * threads), std::min<std::int64_t>(least, 64), 4096);
      const std::int64_t chunks = (count + size - 1) / size;
      if (chunks < 2) break;
      // The first chunk is the calling thread's, so that it reports within every pass.
      std::atomic<std::int64_t> next{1};
      std::atomic<std::int32_t> in{0};
      std::atomic<bool> stop{false};
      bool first_taken = false;
      const auto run = [&](Worker& w, std::int64_t ch, bool calling) {
        const std::int64_t first = ch * size, last = std::min(count, first + size);
        const std::int32_t seen =
            std::atomic_ref<std::int32_t>(Near(items[static_cast<size_t>(first)])).load(std::memory_order_relaxed);
        if (seen >= 0) w.hint = seen;
        std::int32_t got = 0;
        for (std::int64_t k = first; k < last; ++k) {
          const std::int32_t p = items[static_cast<size_t>(k)];
          if (InsertShared(w, p)) {
            ++got;
          } else {
            w.deferred.push_back(p);
          }
          if ((k & 63) == 63 || k + 1 == last) {
            std::atomic_ref<std::int32_t>(Near(p)).store(w.hint, std::memory_order_relaxed);
          }
        }
        const std::int32_t total = in.fetch_add(got) + got;
        if (calling && !report.Reach(done + total + 1)) stop.store(true);
      };
      RunChunks(static_cast<std::int32_t>(threads), threads, [&](std::int32_t wi) {
        Worker& w = workers[static_cast<size_t>(wi)];
        w.deferred.clear();
        const bool calling = std::this_thread::get_id() == caller;
        if (calling && !std::exchange(first_taken, true)) run(w, 0, true);
        for (std::int64_t ch; !stop.load(std::memory_order_relaxed) && (ch = next.fetch_add(1)) < chunks;) {
          run(w, ch, calling);
        }
      });
      // The other threads took every turn before the calling thread came to one.
      if (!first_taken) run(workers[0], 0, true);
      done += in.load();
      if (stop.load()) return false;
      std::vector<std::int32_t> again;
      for (const Worker& w : workers) again.insert(again.end(), w.deferred.begin(), w.deferred.end());
      // A pass that kept most out again would only repeat itself.
      const bool stuck = 2 * static_cast<std::int64_t>(again.size()) > count;
      left.swap(again);
      items = left;
      if (stuck) break;
    }
    for (const std::int32_t p : items) {
      if (!report.Reach(++done)) return false;
      InsertAlone(p);
    }
    return true;
  }

  // Inserts p on a shared triangulation; false when it is left for a later pass.
  bool InsertShared(Worker& w, std::int32_t p) {
    for (int tries = 0; tries < 4; ++tries) {
      const std::int32_t t0 = Locate<true>(w, p);
      if (t0 < 0) return false;
      switch (Insert<true>(w, p, t0)) {
        case Outcome::kIn:
          return true;
        case Outcome::kBusy:
          return false;
        case Outcome::kMoved:
          break;
      }
    }
    return false;
  }
};

bool InsertionOrder(const PlanPoint* pt, const std::vector<std::int32_t>& kept, unsigned threads,
                    TriangulationProgress& progress, std::vector<std::int32_t>& order, std::span<std::byte> scratch) {
  const auto m = static_cast<std::int32_t>(kept.size());
  const auto alive = [&](std::int64_t k, std::int32_t percent) {
    return (k & 0xFFFF) != 0xFFFF || !progress.SendEvents(percent, true);
  };
  const auto populate = [&](const void* p, size_t bytes) {
    return PopulateOnThreads(p, bytes, threads, [&] { return !progress.SendEvents(0, true); });
  };
  if (order.capacity() < kept.size()) {
    order.reserve(kept.size());
    if (!populate(order.data(), kept.size() * sizeof(std::int32_t))) return false;
  }
  order.resize(kept.size());
  {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (m > 0) {
      x0 = x1 = pt[kept[0]].X;
      y0 = y1 = pt[kept[0]].Y;
      for (const std::int32_t i : kept) {
        x0 = std::min(x0, pt[i].X), x1 = std::max(x1, pt[i].X);
        y0 = std::min(y0, pt[i].Y), y1 = std::max(y1, pt[i].Y);
      }
    }
    // About one vertex a cell on an even spread (those in one cell keep their X order),
    // the index in the low 28 bits of the key.
    int levels = 4;
    while (levels < 14 && (std::int64_t{1} << (2 * levels)) < m) ++levels;
    const double cells = static_cast<double>((1u << levels) - 1);
    const double span = std::max(x1 - x0, y1 - y0);
    const double scale = span > 0 && std::isfinite(span) ? cells / span : 0;
    struct Item {
      std::uint32_t key;
      std::int32_t index;
    };
    // Written in full below: not zeroed first. In the caller's room when it has enough.
    std::unique_ptr<Item[]> own_a, own_b;
    Item* a = nullptr;
    Item* b = nullptr;
    if (scratch.size() >= 2 * kept.size() * sizeof(Item) &&
        reinterpret_cast<std::uintptr_t>(scratch.data()) % alignof(Item) == 0) {
      a = std::uninitialized_default_construct_n(reinterpret_cast<Item*>(scratch.data()), kept.size()) - kept.size();
      b = std::uninitialized_default_construct_n(a + kept.size(), kept.size()) - kept.size();
    } else {
      own_a.reset(new Item[kept.size()]);
      own_b.reset(new Item[kept.size()]);
      a = own_a.get();
      b = own_b.get();
      if (!populate(a, kept.size() * sizeof(Item)) || !populate(b, kept.size() * sizeof(Item))) return false;
    }
    if (threads <= 1 || static_cast<std::int64_t>(kept.size()) < 2 * LeastChunk()) {
      // The key: the round above the curve's index, sorted by bytes, the few counts of
      // each kept in cache as the items are scattered.
      const int passes = (2 * levels + 4 + 7) / 8;
      std::vector<std::array<std::uint32_t, 256>> count(static_cast<size_t>(passes));
      for (size_t k = 0; k < kept.size(); ++k) {
        if (!alive(static_cast<std::int64_t>(k), 0)) return false;
        const std::int32_t i = kept[k];
        const auto cx = static_cast<std::uint32_t>(std::min(cells, std::max(0.0, (pt[i].X - x0) * scale)));
        const auto cy = static_cast<std::uint32_t>(std::min(cells, std::max(0.0, (pt[i].Y - y0) * scale)));
        const std::uint32_t key = InsertionRound(i) << (2 * levels) | HilbertIndex(cx, cy, levels);
        a[k] = {key, i};
        for (int p = 0; p < passes; ++p) ++count[static_cast<size_t>(p)][key >> (8 * p) & 0xFF];
      }
      // Stable passes: equal keys keep the X order. The last writes the order itself.
      for (int p = 0; p < passes; ++p) {
        if (kept.size() > 0xFFFF && progress.SendEvents(0, true)) return false;
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count[static_cast<size_t>(p)]) {
          const std::uint32_t k = c;
          c = sum;
          sum += k;
        }
        std::uint32_t* to = count[static_cast<size_t>(p)].data();
        const int shift = 8 * p;
        if (p + 1 == passes) {
          for (size_t k = 0; k < kept.size(); ++k) order[to[a[k].key >> shift & 0xFF]++] = a[k].index;
        } else {
          for (size_t k = 0; k < kept.size(); ++k) b[to[a[k].key >> shift & 0xFF]++] = a[k];
          std::swap(a, b);
        }
      }
    } else {
      // The key: the round above the curve's index, sorted by bytes. The items are cut
      // into pieces of a fixed size, each counting its own digits and scattering its own
      // items after the pieces before it: every pass is the stable pass of one thread,
      // whatever the threads. A report after each group of pieces.
      const int passes = (2 * levels + 4 + 7) / 8;
      const std::int64_t piece = 4 * LeastChunk();
      const auto items = static_cast<std::int64_t>(kept.size());
      const auto pieces = static_cast<std::int32_t>((items + piece - 1) / piece);
      const auto piece_group = static_cast<std::int32_t>(4 * threads);
      std::vector<std::array<std::uint32_t, 256>> count(static_cast<size_t>(pieces));
      const auto on_pieces = [&](auto&& f) {
        for (std::int32_t g = 0; g < pieces; g += piece_group) {
          if (g > 0 && progress.SendEvents(0, true)) return false;
          const std::int32_t group = std::min(piece_group, pieces - g);
          RunChunks(group, threads, [&](std::int32_t q) {
            const std::int64_t lo = (g + q) * piece;
            f(g + q, static_cast<size_t>(lo), static_cast<size_t>(std::min(items, lo + piece)));
          });
        }
        return true;
      };
      const bool keyed = on_pieces([&](std::int32_t q, size_t lo, size_t hi) {
        std::uint32_t* mine = count[static_cast<size_t>(q)].data();
        std::fill_n(mine, 256, 0);
        for (size_t k = lo; k < hi; ++k) {
          const std::int32_t i = kept[k];
          const auto cx = static_cast<std::uint32_t>(std::min(cells, std::max(0.0, (pt[i].X - x0) * scale)));
          const auto cy = static_cast<std::uint32_t>(std::min(cells, std::max(0.0, (pt[i].Y - y0) * scale)));
          const std::uint32_t key = InsertionRound(i) << (2 * levels) | HilbertIndex(cx, cy, levels);
          a[k] = {key, i};
          ++mine[key & 0xFF];
        }
      });
      if (!keyed) return false;
      // Stable passes: equal keys keep the X order. The last writes the order itself.
      for (int p = 0; p < passes; ++p) {
        const int shift = 8 * p;
        if (p > 0) {
          const bool counted = on_pieces([&](std::int32_t q, size_t lo, size_t hi) {
            std::uint32_t* mine = count[static_cast<size_t>(q)].data();
            std::fill_n(mine, 256, 0);
            for (size_t k = lo; k < hi; ++k) ++mine[a[k].key >> shift & 0xFF];
          });
          if (!counted) return false;
        }
        if (kept.size() > 0xFFFF && progress.SendEvents(0, true)) return false;
        std::uint32_t sum = 0;
        for (size_t d = 0; d < 256; ++d) {
          for (auto& piece : count) {
            const std::uint32_t k = piece[d];
            piece[d] = sum;
            sum += k;
          }
        }
        const bool last = p + 1 == passes;
        const bool scattered = on_pieces([&](std::int32_t q, size_t lo, size_t hi) {
          std::uint32_t* to = count[static_cast<size_t>(q)].data();
          if (last) {
            for (size_t k = lo; k < hi; ++k) order[to[a[k].key >> shift & 0xFF]++] = a[k].index;
          } else {
            for (size_t k = lo; k < hi; ++k) b[to[a[k].key >> shift & 0xFF]++] = a[k];
          }
        });
        if (!scattered) return false;
        if (!last) std::swap(a, b);
      }
    }
  }
  return true;
}

bool KeptVertices(const PlanPoint* pt, std::int32_t n, unsigned threads, TriangulationProgress& progress,
                  std::vector<std::int32_t>& kept, std::vector<std::int32_t>* room) {
  const auto alive = [&](std::int64_t k) { return (k & 0xFFFF) != 0xFFFF || !progress.SendEvents(0, true); };
  const auto report = [&] { return !progress.SendEvents(0, true); };
  kept.clear();
  if (kept.capacity() < static_cast<size_t>(n)) {
    kept.reserve(static_cast<size_t>(n));
    if (!PopulateOnThreads(kept.data(), static_cast<size_t>(n) * sizeof(std::int32_t), threads, report)) return false;
  }
  // On the threads, the vertices with no earlier vertex at all within 0.001 (among the
  // 32 before them): kept whatever the rest is, and most of a survey. The others are
  // decided one by one below, against the kept ones.
  // A bit a vertex, in `room`'s memory when it has enough; 32 to a word, whole words
  // to a chunk.
  std::vector<std::int32_t> own;
  std::vector<std::int32_t>& sure = room != nullptr && room->capacity() > static_cast<size_t>(n) / 32 ? *room : own;
  sure.clear();
  if (threads > 1 && n >= 2 * LeastChunk()) {
    sure.resize(static_cast<size_t>(n) / 32 + 1);
    const std::int64_t size = std::clamp<std::int64_t>((LeastChunk() + 31) & ~std::int64_t{31}, 32, 1 << 16);
    const auto chunks = static_cast<std::int32_t>((n + size) / size);
    const bool marked = RunChunksReporting(
        chunks, threads,
        [&](std::int32_t ch) {
          const std::int64_t lo = std::max<std::int64_t>(ch * size, 1), hi = std::min<std::int64_t>(n, (ch + 1) * size - 1);
          for (auto i = static_cast<std::int32_t>(lo); i <= hi; ++i) {
            const double px = pt[i].X, py = pt[i].Y;
            bool alone = true;
            std::int32_t j = i - 1;
            for (; j >= 1 && j >= i - 32 && px - pt[j].X < kTolerance && alone; --j) {
              alone = !(std::abs(pt[j].Y - py) < kTolerance);
            }
            // A run too long to look through is left to the pass below.
            if (alone && (j < 1 || !(px - pt[j].X < kTolerance))) {
              sure[static_cast<size_t>(i) >> 5] |= static_cast<std::int32_t>(1u << (i & 31));
            }
          }
        },
        report);
    if (!marked) return false;
  }
  // In X order: none within 0.001 of an earlier kept one. The earlier ones within
  // 0.001 in X are the kept ones from `lo` on; a long run of them (a grid's column, the
  // line ends of a survey at one X) is looked up by Y instead, in cells of 0.002 (a
  // nearer one lies in the three around, whatever the rounding), each cell's vertices
  // chained newest first, so that a walk stops at the first one behind the run.
  size_t lo = 0, filed = 0;  // kept[..filed) are in the cells, those from lo on in any
  KeyTable<std::int32_t> cells;
  std::vector<std::int32_t> earlier;  // by vertex: the one filed before it in its cell
  const auto cell = [](double y) { return static_cast<std::int64_t>(std::floor(y / (2 * kTolerance))); };
  const auto key = [](std::int64_t c) { return static_cast<std::uint64_t>(c) ^ (1ull << 63); };
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!alive(i)) return false;
    if (!sure.empty() && (static_cast<std::uint32_t>(sure[static_cast<size_t>(i) >> 5]) >> (i & 31) & 1) != 0) {
      kept.push_back(i);
      continue;
    }
    const double px = pt[i].X, py = pt[i].Y;
    while (lo < kept.size() && !(px - pt[kept[lo]].X < kTolerance)) ++lo;
    bool near = false;
    if (kept.size() - lo <= 32) {
      for (size_t k = kept.size(); k-- > lo && !near;) {
        const std::int32_t j = kept[k];
        near = std::abs(pt[j].Y - py) < kTolerance && std::abs(pt[j].X - px) < kTolerance;
      }
    } else {
      if (earlier.empty()) earlier.assign(static_cast<size_t>(n) + 1, 0);
      for (filed = std::max(filed, lo); filed < kept.size(); ++filed) {
        const std::int32_t j = kept[filed];
        std::int32_t& head = cells.Insert(key(cell(pt[j].Y)));
        earlier[static_cast<size_t>(j)] = head;
        head = j;
      }
      const std::int64_t cy = cell(py);
      for (std::int64_t c = cy - 1; c <= cy + 1 && !near; ++c) {
        const std::int32_t* head = cells.Find(key(c));
        for (std::int32_t j = head ? *head : 0; j != 0 && !near; j = earlier[static_cast<size_t>(j)]) {
          if (!(px - pt[j].X < kTolerance)) break;
          near = std::abs(pt[j].Y - py) < kTolerance && std::abs(pt[j].X - px) < kTolerance;
        }
      }
    }
    if (!near) kept.push_back(i);
  }
  sure.clear();
  return true;
}

bool TinBuilder::Triangulate(TriangulationProgress& progress) {
  const std::int32_t n = n_;
  const PlanPoint* pt = pt_.data();
  const unsigned threads = std::max(1u, TriangulationThreads());
  // The passes before and after the insertion report every 2^16 items (the figure
  // the insertion starts or ends on), for the timer and Esc; false when cancelled.
  const auto alive = [&](std::int64_t k, std::int32_t percent) {
    return (k & 0xFFFF) != 0xFFFF || !progress.SendEvents(percent, true);
  };
  // A big table's fresh memory taken by parts on the threads, a report after each of
  // the calling thread's: at ten million points the records alone take a second or
  // more on one thread.
  const auto populate = [&](const void* p, size_t bytes, std::int32_t percent) {
    return PopulateOnThreads(p, bytes, threads, [&] { return !progress.SendEvents(percent, true); });
  };
  const auto reserve = [&](auto& v, size_t count, std::int32_t percent) {
    if (count <= v.capacity()) return true;
    v.reserve(count);
    return populate(v.data(), count * sizeof(*v.data()), percent);
  };
  // With threads to spare, the pages of the records (two for each vertex, 64 MB at a
  // million) are mapped on a thread of their own while the kept vertices and their
  // order are found and the insertion starts, then those of the slots' room (below).
  // The host maps one table at a time: the kept vertices' and the order's room, as
  // many as the vertices, are mapped first, so that those passes wait for none.
  TriangleBuffer room;
  auto core = std::make_unique<Core>();
  Core& c = *core;
  const bool pages_ahead = threads > 1 && n >= 16 * LeastChunk();
  std::vector<std::int32_t> kept, order;
  PagesAhead ahead;
  if (pages_ahead) {
    if (!reserve(kept, static_cast<size_t>(n), 0) || !reserve(order, static_cast<size_t>(n), 0)) return false;
    c.cap = 2 * static_cast<std::int64_t>(n) + 16 + (threads + 1) * Core::kBlock;
    c.r.reset(new Core::Rec[static_cast<size_t>(c.cap)]);
    ahead.Start(c.r.get(), (2 * static_cast<size_t>(n) + 16) * sizeof(Core::Rec));
  }
  if (!KeptVertices(pt, n, threads, progress, kept, &order)) return false;
  // The insertion order: along a Hilbert curve over the kept vertices' bounds.
  const auto m = static_cast<std::int32_t>(kept.size());
  // Its tables in the records' room, mapped first, when that is there.
  const std::span<std::byte> scratch =
      pages_ahead ? std::span<std::byte>(reinterpret_cast<std::byte*>(c.r.get()),
                                         (2 * static_cast<size_t>(n) + 16) * sizeof(Core::Rec))
                  : std::span<std::byte>();
  if (!InsertionOrder(pt, kept, threads, progress, order, scratch)) return false;
  if (pages_ahead) std::uninitialized_default_construct_n(c.r.get(), static_cast<size_t>(c.cap));
  std::vector<std::int32_t>().swap(kept);

  c.pt = pt;
  c.n = n;
  count_ = 0;
  triangulated_ = true;
  may_hold_ties_ = false;
  // The first triangle: the first two vertices and the first one after them not in
  // their line; those passed over go in after it.
  std::int32_t third = -1;
  for (std::int32_t k = 2; k < m && third < 0; ++k) {
    const PlanPoint &a = pt[order[0]], &b = pt[order[1]], &q = pt[order[static_cast<size_t>(k)]];
    if (Orient2d(a.X, a.Y, b.X, b.Y, q.X, q.Y) != 0) third = k;
  }
  if (third < 0) {
    // All in one line: no triangle.
    corners_ = Corners();
    return true;
  }
  {
    const std::int32_t third_vertex = order[static_cast<size_t>(third)];
    order.erase(order.begin() + third);
    order.insert(order.begin() + 2, third_vertex);
  }
  c.workers.resize(threads);
  for (unsigned w = 0; w < threads; ++w) c.workers[w].id = static_cast<std::int32_t>(w) + 1;
  // Two records a vertex, and the blocks the threads may leave part used; only the two
  // a vertex populated up front (the blocks may never be touched).
  const size_t records_used = (2 * static_cast<size_t>(m) + 16) * sizeof(Core::Rec);
  // The room of the slots (see below), for as many as m vertices can make. Mapped
  // ahead, all but as much as the order holds, which goes before the rest is mapped:
  // the peak stays where it was.
  size_t room_slots = 0;
  if (pages_ahead) {
    ahead.Shorten(records_used);
    room_slots = 2 * static_cast<size_t>(m);
    room.reserve(room_slots);
    ahead.Then(reinterpret_cast<unsigned char*>(room.data()) + kCornersAt * room_slots,
               room_slots * sizeof(IndexTriangle) - order.size() * sizeof(std::int32_t));
  } else {
    c.cap = 2 * static_cast<std::int64_t>(m) + 16 + (threads + 1) * Core::kBlock;
    c.r.reset(new Core::Rec[static_cast<size_t>(c.cap)]);
    if (!populate(c.r.get(), records_used, 0)) return false;
  }
  // Also the slots' first places by vertex, later.
  if (!reserve(c.start, static_cast<size_t>(n) + 2, 0)) return false;
  c.start.assign(static_cast<size_t>(n) + 1, -1);
  {
    std::int32_t a = order[0], b = order[1], d = order[2];
    if (Orient2d(pt[a].X, pt[a].Y, pt[b].X, pt[b].Y, pt[d].X, pt[d].Y) < 0) std::swap(b, d);
    // Triangle 0 = (a, b, d); at infinity 1 = (b, a, 0), 2 = (d, b, 0), 3 = (a, d, 0).
    const std::int32_t corners[4][3] = {{a, b, d}, {b, a, 0}, {d, b, 0}, {a, d, 0}};
    for (const auto& corner : corners) {
      const std::int32_t t = c.NewTriangle<false>(c.workers[0]);
      std::copy_n(corner, 3, c.r[static_cast<size_t>(t)].v);
      c.r[static_cast<size_t>(t)].mark = 0;
    }
    // Edge k of a triangle faces corner k.
    auto link = [&](std::int32_t h1, std::int32_t h2) {
      c.r[static_cast<size_t>(h1 >> 2)].nb[h1 & 3] = h2;
      c.r[static_cast<size_t>(h2 >> 2)].nb[h2 & 3] = h1;
    };
    link(0 * 4 + 2, 1 * 4 + 2);  // a-b
    link(0 * 4 + 0, 2 * 4 + 2);  // b-d
    link(0 * 4 + 1, 3 * 4 + 2);  // d-a
    link(1 * 4 + 0, 3 * 4 + 1);  // a-0
    link(1 * 4 + 1, 2 * 4 + 0);  // 0-b
    link(2 * 4 + 1, 3 * 4 + 0);  // 0-d
    c.workers[0].hint = 0;
  }

  SweepProgress report(progress, m);
  if (!c.InsertAll(order, report, threads, LeastChunk())) return false;
  std::vector<std::int32_t>().swap(order);
  std::vector<Core::Worker>().swap(c.workers);
  // The records the insertion reached first it mapped itself; those of vertices left
  // out that were mapped before they were known are handed back.
  const auto [records_mapped, room_mapped] = ahead.Stop();
  {
    auto* at = reinterpret_cast<unsigned char*>(c.r.get());
    const size_t reached = static_cast<size_t>(c.used.load()) * sizeof(Core::Rec);
    if (records_mapped > std::max(records_used, reached)) {
      ReleasePages(at + std::max(records_used, reached), at + records_mapped);
    }
  }
  const std::span<const Core::Rec> records = c.Records();

  // Whether the tie rule has anything to look at (see MayHoldTies), and where: the
  // edges of the quads near one circle and the sides of the triangles near a line,
  // while they are few. By chunks of records of a size the thread count
  // does not change, on the threads, their finds joined in order; all stop past `few`
  // finds in all, which sends the rule everywhere, so the answer is the same for any
  // number of threads.
  const auto triangles = static_cast<std::int64_t>(records.size());
  const size_t few = static_cast<size_t>(m) / 64 + 16;
  tie_edges_.clear();
  tie_edges_all_ = false;
  tie_flat_ = false;
  {
    const std::int64_t size = std::min<std::int64_t>(LeastChunk(), 1 << 16);
    const auto chunks = static_cast<std::int32_t>((triangles + size - 1) / size);
    std::vector<std::vector<std::uint64_t>> parts(static_cast<size_t>(chunks));
    std::atomic<bool> everywhere{false}, flat{false};
    std::atomic<size_t> found{0};  // in all the chunks: past `few`, all stop
    // The records run in order, their corners and neighbours anywhere: the corners
    // and neighbours asked for a few records ahead, the neighbours' far corners once
    // those have come.
    constexpr std::int64_t kAhead = 16;
    const Core::Rec* const rs = records.data();
    const bool checked = RunChunksReporting(
        chunks, threads,
        [&](std::int32_t ch) {
          if (everywhere.load(std::memory_order_relaxed)) return;
          const std::int64_t lo = ch * size, hi = std::min(triangles, lo + size);
          std::vector<std::uint64_t>& out = parts[static_cast<size_t>(ch)];
          for (std::int64_t t = lo; t < hi; ++t) {
            if (t + kAhead < hi && !Core::Dead(rs[t + kAhead])) {
              const Core::Rec& next = rs[t + kAhead];
              for (std::int32_t k = 0; k < 3; ++k) {
                __builtin_prefetch(pt + next.v[k]);
                __builtin_prefetch(rs + (next.nb[k] >> 2));
              }
            }
            if (const std::int64_t u = t + kAhead / 2; u < hi && !Core::Dead(rs[u])) {
              for (std::int32_t k = 0; k < 3; ++k) {
                const std::int32_t h = rs[u].nb[k];
                if ((h >> 2) > u) __builtin_prefetch(pt + rs[h >> 2].v[h & 3]);
              }
            }
            const Core::Rec& rec = records[static_cast<size_t>(t)];
            const std::int32_t* tv = rec.v;
            if (Core::Dead(rec) || Core::Ghost(rec)) continue;
            if (MayBeFlat(pt[tv[0]], pt[tv[1]], pt[tv[2]])) {
              // Its sides, among which the rule then looks for flat triangles.
              flat.store(true, std::memory_order_relaxed);
              for (std::int32_t k = 0; k < 3; ++k) out.push_back(TieEdgeKey(tv[k], tv[kNext[k]]));
              if (found.fetch_add(3, std::memory_order_relaxed) + 3 > few) {
                everywhere.store(true, std::memory_order_relaxed);
                return;
              }
            }
            for (std::int32_t k = 0; k < 3; ++k) {
              const std::int32_t h = rec.nb[k];
              if ((h >> 2) <= t) continue;
              const std::int32_t d = c.Corner(h);
              if (d == 0) continue;
              // p-q with r on its right, as the rule's tests take a clockwise triangle.
              const std::int32_t r = tv[k], p = tv[kPrev[k]], q = tv[kNext[k]];
              const PlanPoint &pp = pt[p], &pq = pt[q], &pr = pt[r], &pd = pt[d];
              if (FarFromOneCircle(pp, pq, pr, pd) || !MayBeTied(pp, pq, pr, pd)) continue;
              out.push_back(TieEdgeKey(p, q));
              if (found.fetch_add(1, std::memory_order_relaxed) + 1 > few) {
                everywhere.store(true, std::memory_order_relaxed);
                return;
              }
            }
          }
        },
        [&] { return !progress.SendEvents(100, true); });
    if (!checked) return false;
    tie_edges_all_ = everywhere.load();
    tie_flat_ = flat.load();
    for (size_t k = 0; k < parts.size() && !tie_edges_all_; ++k) {
      tie_edges_.insert(tie_edges_.end(), parts[k].begin(), parts[k].end());
      tie_edges_all_ = tie_edges_.size() > few;
    }
  }
  may_hold_ties_ = tie_edges_all_ || !tie_edges_.empty();
  if (tie_edges_all_) std::vector<std::uint64_t>().swap(tie_edges_);

  // Slots: corners clockwise from the lowest-numbered, by that corner, then the next.
  std::vector<std::int32_t> first = std::move(c.start);
  first.assign(static_cast<size_t>(n) + 2, 0);
  // On the threads: each triangle takes its place in its corner's run by an atomic
  // count, in whatever order the threads come; the runs are then sorted by the next
  // corner and the last, which a TIN never repeats in one run, so the slots are the
  // one thread's. By blocks of records, a report after each.
  const auto recs = static_cast<std::int64_t>(records.size());
  const bool on_threads = threads > 1 && recs >= 2 * LeastChunk();
  // By chunks of records, the calling thread reporting after each of its own.
  const std::int64_t slot_chunk = std::min<std::int64_t>(LeastChunk(), 1 << 16);
  const auto on_records = [&](auto&& f) {
    return RunChunksReporting(
        static_cast<std::int32_t>((recs + slot_chunk - 1) / slot_chunk), threads,
        [&](std::int32_t ch) { f(ch, ch * slot_chunk, std::min(recs, (ch + 1) * slot_chunk)); },
        [&] { return !progress.SendEvents(100, true); });
  };
  // The lowest corners' counts are read in no order: asked for 16 records ahead.
  const Core::Rec* const rs = records.data();
  const auto* const counts = first.data();

  const auto place = [&](std::int32_t v) {
    return std::atomic_ref<std::int32_t>(first[static_cast<size_t>(v)]).fetch_add(1, std::memory_order_relaxed);
  };
  std::int32_t live = 0;
  std::int64_t seen = 0;
  if (on_threads) {
    std::atomic<std::int32_t> counted{0};
    const bool done = on_records([&](std::int32_t, std::int64_t lo, std::int64_t hi) {
      std::int32_t mine = 0;
      for (std::int64_t t = lo; t < hi; ++t) {
        if (t + 16 < hi && rs[t + 16].v[0] >= 0) {
          const std::int32_t* ahead = rs[t + 16].v;
          __builtin_prefetch(counts + std::min({ahead[0], ahead[1], ahead[2]}));
        }
        const Core::Rec& rec = records[static_cast<size_t>(t)];
        const std::int32_t* tv = rec.v;
        if (Core::Dead(rec) || Core::Ghost(rec)) continue;
        place(std::min({tv[0], tv[1], tv[2]}));
        ++mine;
      }
      counted.fetch_add(mine, std::memory_order_relaxed);
    });
    if (!done) return false;
    live = counted.load();
  } else {
    for (const Core::Rec& rec : records) {
      if (!alive(seen++, 100)) return false;
      const std::int32_t* tv = rec.v;
      if (Core::Dead(rec) || Core::Ghost(rec)) continue;
      ++first[static_cast<size_t>(std::min({tv[0], tv[1], tv[2]}))];
      ++live;
    }
  }
  std::int32_t sum = 1;
  for (std::int32_t i = 0; i <= n + 1; ++i) {
    const std::int32_t k = first[static_cast<size_t>(i)];
    first[static_cast<size_t>(i)] = sum;
    sum += k;
  }
  // The corner table sits in the room of a mesh triangle table, from where the result
  // can be written over it (Corners::CanWriteOver).
  const auto slots = static_cast<size_t>(live) + 1;
  if (!pages_ahead) {
    room_slots = slots;
    room.reserve(room_slots);
  }
  auto* base = reinterpret_cast<unsigned char*>(room.data());
  const size_t offset = kCornersAt * room_slots;
  // Only the corners' part: the room before it is first written by the result, once
  // the records have gone.
  const size_t mapped = std::min(room_mapped, slots * sizeof(IndexTriangle));
  if (!populate(base + offset + mapped, slots * sizeof(IndexTriangle) - mapped, 100)) return false;
  // Every slot is written once below: constructed there, not filled twice.
  ::new (static_cast<void*>(base + offset)) IndexTriangle{};
  auto* out = reinterpret_cast<IndexTriangle*>(base + offset);
  if (on_threads) {
    const bool done = on_records([&](std::int32_t, std::int64_t lo, std::int64_t hi) {
      for (std::int64_t t = lo; t < hi; ++t) {
        if (t + 16 < hi && rs[t + 16].v[0] >= 0) {
          const std::int32_t* ahead = rs[t + 16].v;
          __builtin_prefetch(counts + std::min({ahead[0], ahead[1], ahead[2]}));
        }
        const Core::Rec& rec = records[static_cast<size_t>(t)];
        const std::int32_t* tv = rec.v;
        if (Core::Dead(rec) || Core::Ghost(rec)) continue;
        std::int32_t k = 0;
        if (tv[1] < tv[k]) k = 1;
        if (tv[2] < tv[k]) k = 2;
        const std::int32_t v = tv[k];
        ::new (static_cast<void*>(out + place(v))) IndexTriangle{v, tv[kPrev[k]], tv[kNext[k]]};
      }
    });
    if (!done) return false;
  } else {
    for (const Core::Rec& rec : records) {
      if (!alive(seen++, 100)) return false;
      const std::int32_t* tv = rec.v;
      if (Core::Dead(rec) || Core::Ghost(rec)) continue;
      // Counterclockwise (a, b, c) runs clockwise as (a, c, b).
      std::int32_t k = 0;
      if (tv[1] < tv[k]) k = 1;
      if (tv[2] < tv[k]) k = 2;
      const std::int32_t lo = tv[k];
      ::new (static_cast<void*>(out + first[static_cast<size_t>(lo)]++)) IndexTriangle{lo, tv[kPrev[k]], tv[kNext[k]]};
    }
  }
  core.reset();
  out = std::launder(out);
  if (on_threads) {
    // Corner v's run ends where its count has come to, and begins where v - 1's has.
    const auto by = [](const IndexTriangle& x, const IndexTriangle& y) { return x.B != y.B ? x.B > y.B : x.C > y.C; };
    const std::int64_t vertex_chunk = std::min<std::int64_t>(LeastChunk(), 1 << 16);
    const bool sorted = RunChunksReporting(
        static_cast<std::int32_t>((n + vertex_chunk - 1) / vertex_chunk), threads,
        [&](std::int32_t ch) {
          const auto lo = static_cast<std::int32_t>(ch * vertex_chunk + 1);
          const auto hi = static_cast<std::int32_t>(std::min<std::int64_t>(n, (ch + 1) * vertex_chunk));
          for (std::int32_t v = lo; v <= hi; ++v) {
            const auto s = static_cast<size_t>(first[static_cast<size_t>(v - 1)]);
            const auto e = static_cast<size_t>(first[static_cast<size_t>(v)]);
            for (size_t i = s + 1; i < e; ++i) {
              const IndexTriangle x = out[i];
              size_t j = i;
              for (; j > s && by(out[j - 1], x); --j) out[j] = out[j - 1];
              out[j] = x;
            }
          }
        },
        [&] { return !progress.SendEvents(100, true); });
    if (!sorted) return false;
  } else {
    // Within one lowest corner (a few triangles): by the next corner.
    for (size_t s = 1; s < slots;) {
      if (!alive(seen++, 100)) return false;
      size_t e = s + 1;
      while (e < slots && out[e].A == out[s].A) ++e;
      for (size_t i = s + 1; i < e; ++i) {
        const IndexTriangle x = out[i];
        size_t j = i;
        for (; j > s && out[j - 1].B > x.B; --j) out[j] = out[j - 1];
        out[j] = x;
      }
      s = e;
    }
  }
  corners_.storage_ = std::move(room);
  corners_.data_ = out;
  corners_.size_ = slots;
  count_ = live;
  return true;
}

}  // namespace mdv::terrain
