// LoadDXF_small: the lighter reader for plain 2D drawings. Fewer keywords than
// LoadDXF, flat vertices, no filter window and no paper-space scaling; the user
// interface stays alive while it reads.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/numbers.h"
#include "drawing/exchange/dxf_load_p.h"
#include "drawing/exchange/dxf_pooled.h"
#include "drawing/exchange/dxf_scan_p.h"
#include "platform/host.h"

namespace mdv::drawing {

namespace {

using dxf_scan::PlainRead;

// Messages run this often while reading (the clock once per kGroupsPerClockRead groups).
constexpr std::uint64_t kPumpMs = 50;

}  // namespace

// Turns the groups of a DXF text into entity records on a cDXFPooled. Run pulls one code and value
// at a time and hands them to Group, which closes the pending entity if the new group ends it,
// then lets Keyword choose the next kind or Value add to the current one. The pending entity lives
// in the loader's fields until Add copies it into the record and vertex tables. An entity shows
// itself complete through a later group, so closing must come before the new keyword is taken.
class DxfSmallLoader {
  // These share kind_ with the kDxf entity kinds, so the numbers must not coincide; Add also needs
  // the entity kinds to stay below kHdrMin, where it starts refusing.
  enum Kind : int { kNone = 0, kBlock = 6, kLayerEntry = 9, kHdrMin = 100, kHdrMax };

 public:
  DxfSmallLoader(cDXFPooled& obj, std::string_view bytes)
      : obj_(obj), scan_(bytes), codec_(dxf_scan::TextCodec::ForFile(bytes)) {
    Reset();
  }

  void Run() {
    platform::HostServices& host = platform::Host();
    std::uint64_t next_pump = host.MonotonicMs() + kPumpMs;
    int until_clock = kGroupsPerClockRead;
    std::int32_t code = 0;
    std::string_view v;
    bool stop = false;
    while (!stop && Next(code, v)) {
      if (--until_clock == 0) {
        until_clock = kGroupsPerClockRead;
        if (host.MonotonicMs() >= next_pump) {
          host.PumpMessages();
          next_pump = host.MonotonicMs() + kPumpMs;
        }
      }
      // EOF still goes through Group: being a group 0, it closes the last pending entity before
      // the loop ends.
      stop = code == 0 && v == "EOF";
      Group(code, v);
    }
  }

 private:
  bool Next(std::int32_t& code, std::string_view& v) { return scan_.Next(code, v); }

  // block_ is not cleared here, since it must outlast the entities of its block until ENDBLK.
  // vertex_start_ needs no clearing: it is set wherever in_vertex_ becomes true.
  void Reset() {
    kind_ = kNone;
    verts_.clear();
    flag_ = 0;
    colour_ = cDXFPooled::kByLayer;
    text_.clear();
    layer_.clear();
    insert_name_.clear();
    angle_ = 0;
    height_ = 0;
    in_vertex_ = false;
    frame_vertex_ = false;
  }

  void Group(std::int32_t code, std::string_view v) {
    // 1. Header extents.
    if (code == 9) {
      if (v == "$EXTMIN") {
        kind_ = kHdrMin;
        verts_.clear();
      } else if (v == "$EXTMAX") {
        kind_ = kHdrMax;
      }
      return;
    }
    // A spline-fit polyline's frame control point (VERTEX flag 16) is never drawn.
    if (code == 0 && frame_vertex_) {
      // The flag can arrive after the point is stored, so the point is cut off at the next group
      // 0: after three kept vertices vertex_start_ is 3 and the fourth goes. This must precede the
      // closing step, or SEQEND would record it.
      verts_.resize(vertex_start_);
      frame_vertex_ = false;
    }
    // 2. Ending the pending entity.
    if (kind_ == kLayerEntry && code == 0) {
      obj_.RegisterLayer(layer_, DxfRecordColour(colour_ == cDXFPooled::kByLayer ? 0 : colour_));
      layer_.clear();
      colour_ = cDXFPooled::kByLayer;
      if (v == "ENDTAB") kind_ = kNone;
    } else if (!verts_.empty() && ((code == 0 && v != "VERTEX" && kind_ != kNone &&
                                    kind_ != kBlock) ||
                                   v == "SEQEND")) {
      // The test above leaves out BLOCK because its base point also lands in verts_ yet is no
      // entity, and VERTEX because a polyline keeps gathering points until SEQEND or another
      // keyword.
      Add();
      Reset();
    }
    // 3. Keywords.
    if (code == 0) {
      Keyword(v);
      return;
    }
    // 5. The groups of the pending entity.
    if (kind_ != kNone && code >= 1 && code <= 80) Value(code, v);
  }

  void Keyword(std::string_view v) {
    int k = kNone;
    if (v == "LINE") k = kDxfLine;
    else if (v == "SOLID") k = kDxfSolid;
    else if (v == "LWPOLYLINE") k = kDxfPolyline;
    else if (v == "TEXT" || v == "MTEXT") k = kDxfText;
    else if (v == "CIRCLE") k = kDxfCircle;
    else if (v == "ARC") k = kDxfArc;
    else if (v == "LAYER") k = kLayerEntry;
    if (k != kNone) {
      kind_ = k;
      verts_.clear();
    } else if (v == "POLYLINE") {
      PolylineHeader();
    } else if (v == "BLOCK") {
      kind_ = kBlock;
    } else if (v == "INSERT") {
      kind_ = kDxfInsert;
    } else if (v == "ENDBLK") {
      // Group's closing step has already filed the block's last entity under block_; entities
      // after this go to the main table.
      block_.clear();
      kind_ = kNone;
    } else if (v == "VERTEX" && kind_ == kDxfPolyline) {
      in_vertex_ = true;
      vertex_start_ = verts_.size();
    }
  }

  // As LoadDXF's: the header ends at the next entity, a VERTEX or any other.
  void PolylineHeader() {
    std::int32_t code = 0;
    std::string_view v;
    for (;;) {
      if (!Next(code, v)) throw base::Error(base::kErrInputPastEnd);
      if (code == 0) break;
      // The one header group that is kept. The header's own 10 and 20 are skipped, so they add no
      // vertex; layer and colour come from the VERTEX groups through Value.
      if (code == 70) flag_ = base::CLng(PlainRead(v));
    }
    kind_ = kDxfPolyline;
    verts_.clear();
    if (v != "VERTEX") {
      scan_.Hold(code, v);
    } else {
      in_vertex_ = true;
      vertex_start_ = 0;
    }
  }

  DxfVertex& Last() {
    if (verts_.empty()) verts_.emplace_back();  // a y before any x starts a point
    return verts_.back();
  }

  void Value(std::int32_t code, std::string_view v) {
    if (code == 1) {
      codec_->Assign(text_, v);
    } else if (code == 2) {
      if (kind_ == kBlock) codec_->Assign(block_, v);
      if (kind_ == kDxfInsert) codec_->Assign(insert_name_, v);
      if (kind_ == kLayerEntry) codec_->Assign(layer_, v);
    } else if (code == 8) {
      codec_->Assign(layer_, v);
    } else if (code >= 10 && code <= 19) {
      // An x starts a point and a y completes the latest one: a LINE with 10=1, 20=2, 11=5, 21=6
      // gives (1,2) and (5,6). Groups 30 to 39 match no branch, so z stays 0.
      verts_.push_back(DxfVertex{PlainRead(v), 0, 0});
    } else if (code >= 20 && code <= 29) {
      Last().y = PlainRead(v);
      if (kind_ == kHdrMax) EndExtents();
    } else if (code == 40) {
      height_ = base::CSng(PlainRead(v));
    } else if (code == 50) {
      angle_ = base::CSng(PlainRead(v));
    } else if (code == 62) {
      colour_ = DxfColourIndex(PlainRead(v));
    } else if (code == 66) {
      if (PlainRead(v) >= 1) verts_.clear();
    } else if (code == 70 && in_vertex_) {
      // 70=24 has bit 16 set (24 & 16 = 16) and marks a frame point; 70=8 gives 0 and the point is
      // kept.
      frame_vertex_ = (base::CLng(PlainRead(v)) & 16) != 0;
    }
  }

  void EndExtents() {
    if (verts_.size() < 2) throw base::Error(base::kErrSubscript, "$EXTMAX without $EXTMIN");
    obj_.Minx = verts_[0].x;
    obj_.Miny = verts_[0].y;
    obj_.MaxX = verts_[1].x;
    obj_.Maxy = verts_[1].y;
    kind_ = kNone;
    verts_.clear();
  }

  void Add() {
    if (kind_ == kNone || kind_ == kBlock || kind_ == kLayerEntry || kind_ >= kHdrMin) return;
    std::size_t n = verts_.size();
    // A TEXT can carry a second, alignment point in 11 and 21; the first point alone is recorded.
    if (kind_ == kDxfText) n = 1;  // verts_ is not empty here
    const bool in_block = !block_.empty();
    std::vector<DxfEntityRecord>& table = in_block ? obj_.block_records_ : obj_.records_;
    std::vector<DxfVertex>& store = in_block ? obj_.block_vertices_ : obj_.vertices_;
    DxfEntityRecord& r = table.emplace_back();
    r.Kind = static_cast<std::int16_t>(kind_);
    r.Flag = base::CInt(flag_);
    r.Layer = layer_;
    r.Text = text_;
    r.Angle = angle_;
    r.Height = height_;
    r.Color = DxfRecordColour(colour_);
    r.first_vertex = store.size();
    store.insert(store.end(), verts_.begin(), verts_.begin() + static_cast<std::ptrdiff_t>(n));
    // Stored as the last index, not the number of points: a line's two points give 1, a circle's
    // centre gives 0.
    r.VertexCount = static_cast<std::int32_t>(n) - 1;
    if (in_block) {
      r.BlockName = block_;
    } else {
      if (kind_ == kDxfInsert) r.BlockName = insert_name_;
      obj_.DXFCount = static_cast<std::int32_t>(table.size());
    }
  }

  cDXFPooled& obj_;
  dxf_scan::Scanner scan_;
  std::shared_ptr<const dxf_scan::TextCodec> codec_;

  int kind_ = kNone;
  std::vector<DxfVertex> verts_;
  std::int32_t flag_ = 0;
  std::int32_t colour_ = cDXFPooled::kByLayer;
  std::string text_;
  std::string layer_;
  std::string block_;
  std::string insert_name_;
  float angle_ = 0;
  float height_ = 0;
  bool in_vertex_ = false;     // the groups of a POLYLINE's VERTEX
  bool frame_vertex_ = false;  // that VERTEX is a spline frame point
  std::size_t vertex_start_ = 0;
};

void cDXFPooled::LoadDXF_small(const std::string& nomedxf) {
  platform::HostServices& host = platform::Host();
  host.SetCursor(platform::Cursor::kHourglass);
  FileName = nomedxf;
  DXFCount = 0;
  records_.clear();
  vertices_.clear();
  try {
    // Read, not mapped: a file that shrinks under a mapping (a program rewriting it in
    // place) kills the process with SIGBUS.
    const std::string file = base::ReadFileBytes(nomedxf);
    const std::string_view bytes = file;
    dxf_scan::RefuseBinary(bytes);
    DxfSmallLoader loader(*this, bytes);
    loader.Run();
  } catch (const base::Error& e) {
    // The failure ends here as a message: the caller gets no exception for it, and entities added
    // earlier stay in the tables.
    ShowLoadFault(e);
  }
  host.SetCursor(platform::Cursor::kDefault);
}

}  // namespace mdv::drawing
