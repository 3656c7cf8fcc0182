#pragma once
// cDXFPooled: one DXF drawing read whole into memory (entity records, layers, the
// header's extents) that can place, scale, rotate and draw itself on a canvas.
//
// Reading (LoadDXF, LoadDXF_small) is tolerant: it reacts to keywords wherever they
// stand, keeps the records read before a fault, and reports a fault to the user
// through the host's message box ("DXF incompleto") instead of throwing. Lines end at
// CR LF, LF or CR; reading stops at the "0" "EOF" group; binary DXF files are
// refused; texts are UTF-8 in files of version AC1021 and later, Windows-1252 in
// older ones (UTF-8 in memory).
//
// Records and vertices are numbered as the clients count them: records from 1 to
// DXFCount, the vertices of a record from 0 to its VertexCount (-1: none). Colours
// are RGB, or kByLayer for an entity whose layer colour is still to be resolved.
// Indices out of range throw base::Error 9 and change nothing.
//
// Members are reachable by name (late binding, without regard to case).

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/object.h"

namespace mdv::drawing {

struct DxfVertex {
  double x = 0;
  double y = 0;
  double z = 0;
};

// Entity kinds of a record.
enum DxfKind : std::int16_t {
  kDxfLine = 1,
  kDxfSolid = 2,
  kDxfPolyline = 3,  // POLYLINE with its VERTEX entities, LWPOLYLINE
  kDxfText = 4,      // TEXT, MTEXT: the insertion point only
  kDxfCircle = 5,    // the centre; Height the radius
  kDxfInsert = 7,    // the insertion point; Height the Y scale, Angle the rotation
  kDxfArc = 8,       // the centre, as a circle; Height the radius, Angle the start angle
  kDxfPoint = 10,
};

struct DxfEntityRecord {
  std::int16_t Kind = 0;
  std::int16_t Flag = 0;  // group 70; for a polyline 1 means closed
  std::string Layer;
  std::int32_t VertexCount = -1;  // index of the last vertex
  std::int32_t Color = 0;
  std::string Text;
  float Angle = 0;   // degrees
  float Height = 0;  // text height, radius, Y scale, or a polyline's width
  std::string BlockName;
  std::size_t first_vertex = 0;  // into the object's vertex store
  bool PaperSpace = false;  // group 67 = 1: the sheet (title block), not the model
  bool BadNumber = false;   // a coordinate group that is no number ("nan", text)
  // Bulged sides taken as their chords: a bulge that is no number, or whose arc would
  // reach a thousand times farther from its side than the polyline spans (a bulge of
  // 1E+8 drew a 500,000 km circle).
  std::int32_t AbsurdArcs = 0;
  // Arcs followed by fewer chords than the tolerance asks, to keep the file's arcs
  // within the object's ArcPointLimit.
  std::int32_t CoarseArcs = 0;
  // A text's alignment about its point (DxfHAlign, DxfVAlign of dxf_text_place.h): a
  // justified TEXT's point is its second (group 11), where it is aligned.
  std::int8_t HAlign = 0;
  std::int8_t VAlign = 0;
  bool MText = false;  // a text record read from an MTEXT, so a report names it so
};

// Entities of the ENTITIES section that no record holds (3DFACE, HATCH, DIMENSION...),
// counted by kind, layer and space. Before: the record that followed the first of
// them, so the layers can be listed in order of appearance.
struct DxfOtherEntities {
  std::string Kind;
  std::string Layer;
  bool PaperSpace = false;
  std::int64_t Count = 0;
  std::int32_t Before = 1;
};

// An entity a point of which is not whole: an X without its Y, or a Y or Z belonging to
// no X (a code line turned into another whole number, "-20" for "20"). No record holds
// it: a 0 in the coordinate's place would put it anywhere. Before: as for
// DxfOtherEntities.
struct DxfLackingEntity {
  std::string Kind;  // its name in the file: POINT, LWPOLYLINE...
  std::string Layer;
  bool PaperSpace = false;
  std::int64_t Line = 0;  // of its code-0 group
  std::int32_t Before = 1;
};

// What a drawing leaves undrawn, by kind (see cDXFPooled::NotDrawn).
struct DxfNotDrawn {
  std::string Kind;
  std::int64_t Count = 0;
};

struct DxfLayerRecord {
  std::string Name;
  bool Visible = true;
  std::int32_t Color = 0;  // RGB
  // The states the file's LAYER table gives it: frozen (flag 1 of group 70), off (a
  // negative colour, whose magnitude is the colour).
  bool Frozen = false;
  bool Off = false;
};

class cDXFPooled : public base::Dispatch<cDXFPooled> {
 public:
  // The colour of an entity drawn in its layer's colour until SetColors resolves it.
  static constexpr std::int32_t kByLayer = 30;

  cDXFPooled();
  ~cDXFPooled() override;

  // A bulge's arc is followed by chords that keep within this of the curve (map units,
  // metres), whatever its radius.
  static constexpr double kArcTolerance = 0.002;
  // The points the arcs of one load may add, at most.
  static constexpr std::int64_t kArcPointLimit = 4'000'000;

  // --- Properties ----------------------------------------------------------------
  std::string FileName;  // the file of the last load
  float Angolo = 0;      // rotation in degrees applied by Draw
  // The layers Draw leaves out: "|" before each name, as the import filter's LayerList.
  std::string LayersOut;
  // Records the loops run over (1..DXFCount); a load sets it. Values beyond the
  // table are read as the table's size.
  std::int32_t DXFCount = 0;
  // The extents as the file's header states them ($EXTMIN, $EXTMAX); moved by Shift.
  double MaxX = 0, Maxy = 0, Minx = 0, Miny = 0;
  double xScale() const { return x_scale_; }
  double yScale() const { return y_scale_; }
  // 0 is ignored: the old value stays.
  void xScale(double v);
  void yScale(double v);

  // --- Records and layers ----------------------------------------------------------
  // Extents of every vertex of records 1..DXFCount; nothing: 1e30, -1e30, 1e30, -1e30.
  void GetextEstension(double& Minx, double& MaxX, double& Miny, double& Maxy) const;
  void GetLayerProperties(std::int32_t Index, std::string& Name, std::int32_t& Col,
                          bool& Visible) const;
  void GetVertex(std::int32_t idx, std::int32_t i, double& x, double& y, double& z) const;
  void GetRecord(std::int32_t idx, std::int16_t& RType, std::string& Layer, std::int32_t& nv,
                 std::int32_t& Color, std::string& Text, double& TextHeight, float& Angle,
                 std::int32_t& Flag) const;
  std::int32_t LayerCount() const { return static_cast<std::int32_t>(layers_.size()); }
  // IdxName is converted to a layer index (Error 13 for a text that is no number).
  void LayerVisible(const base::Variant& IdxName, bool visible);
  // Gives records marked kByLayer the colour of the first layer of the same name
  // (case-sensitive); records whose layer is unknown keep the marker.
  void SetColors();

  // The layer of that name (without regard to case); null when the table has none.
  const DxfLayerRecord* FindLayer(const std::string& name) const;
  // Typed views for C++ clients: record idx (1-based) and its vertices.
  const DxfEntityRecord& Record(std::int32_t idx) const;
  std::span<const DxfVertex> Vertices(std::int32_t idx) const;
  // Records read inside block definitions; no drawing uses them.
  std::size_t BlockRecordCount() const { return block_records_.size(); }
  // What LoadDXF passed over in the ENTITIES section (block contents, ATTRIB, VERTEX
  // and SEQEND are parts of other entities and not counted).
  const std::vector<DxfOtherEntities>& OtherEntities() const { return other_entities_; }
  // The entities of the ENTITIES section the last load left out for lacking a
  // coordinate, in file order; those of LackingDrawn lie in model space on layers Draw
  // draws.
  const std::vector<DxfLackingEntity>& LackingEntities() const { return lacking_; }
  std::vector<DxfLackingEntity> LackingDrawn() const;

  // What the last LoadDXF met. The points its arcs may add (a file of arcs made 70.9
  // million vertices). Every arc is followed to kArcTolerance unless the file's arcs
  // together need more than the bound; then each is followed more coarsely, by the same
  // share of what it needs (CoarseArcs). A load takes less when memory is short.
  std::int64_t ArcPointLimit = kArcPointLimit;
  // The bound the last load applied (ArcPointLimit, or less when memory was short).
  std::int64_t ArcPointBound() const { return arc_point_bound_; }
  // The bulged sides of records 1..DXFCount taken as their chords (a bulge that is no
  // number, or an arc reaching far beyond the drawing), and the arcs followed coarsely.
  std::int64_t AbsurdArcs() const { return absurd_arcs_; }
  std::int64_t CoarseArcs() const { return coarse_arcs_; }
  // Esc stopped the load (the records read before it stay); no message is shown.
  bool Interrupted() const { return interrupted_; }
  // The line from which the file is out of step (a code line that holds no number, or
  // an entity name that is a number: a line missing, or a line break inside a value),
  // 0 when none. Nothing is read from there on, nor the entity it broke.
  std::int64_t OutOfStepLine() const { return out_of_step_line_; }
  // The entity being read where the file went out of step (the fault may have begun
  // inside it), left out with the rest: its name and the line of its code-0 group; empty
  // and 0 when none was.
  const std::string& BrokenEntity() const { return broken_entity_; }
  std::int64_t BrokenEntityLine() const { return broken_entity_line_; }
  // Where the last load stopped on a fault (out of step, cut short, a value no field
  // holds), as the message box tells it; empty and 0 when it read the file whole. The
  // records read before the fault stay.
  const std::string& Fault() const { return fault_; }
  std::int64_t FaultLine() const { return fault_line_; }

  // --- Placing and drawing ----------------------------------------------------------
  // Moves lines, solids, polylines and texts so that (Minx, Miny) lands on
  // (x1 / xScale, y1 / yScale); Error 11 when a scale is 0. A second call with the
  // same point changes nothing.
  void Shift(double x1, double y1);
  // Draws the lines, polylines and texts of model space (paper space is left out) on
  // CAD through its members FontName, dwLine, dwPolyLine and dwPrint (called by name),
  // scaled by xScale and yScale and turned by Angolo about the centre of the drawing as
  // it is drawn; the records of LayersOut are left out. An empty FontName becomes
  // "Arial". A polyline is closed by bit 1 of its flag; a polyline mesh (flag 16 or 64)
  // is no line and is left out. A text stands about its point by its alignment (a plain
  // one on its baseline, its top one height above it). A record the canvas
  // refuses (a coordinate beyond its reach) is passed over and counted: the others
  // are drawn all the same.
  void Draw(base::Object& CAD) const;
  // What Draw never draws, by kind in order of first appearance: records of the kinds
  // it has no drawing for ("SOLID", "CIRCLE", "INSERT", "ARC", "POINT"), polyline
  // meshes ("POLYFACE", "POLYMESH"), the entities no record holds ("HATCH", "SPLINE",
  // "ELLIPSE"...), all of model space; "PAPER" for every entity of paper space, those
  // lacking a coordinate too (the others of them are LackingDrawn's). The
  // layers of LayersOut are left out on purpose and not named.
  std::vector<DxfNotDrawn> NotDrawn() const;
  // The arcs of the records Draw draws (model space, LayersOut left out): taken as
  // chords, and followed coarsely.
  struct ArcCounts {
    std::int64_t Absurd = 0;
    std::int64_t Coarse = 0;
  };
  ArcCounts DrawnArcs() const;
  // The entities of model space on the frame's layers (IsFrameLayer), which nothing
  // draws or imports.
  std::int64_t FrameEntities() const;
  // The records the last Draw passed over because the canvas refused them, and the
  // first refusal's description.
  std::int64_t DrawFaults() const { return draw_faults_; }
  const std::string& DrawFault() const { return draw_fault_; }

  // --- Loading ---------------------------------------------------------------------
  // Reads the whole file (the layer table is rebuilt); by-layer colours are resolved
  // at the end. The import filter's window applies when it was set for this file.
  void LoadDXF(const std::string& nomedxf);
  // LoadDXF without the message box, for a client that only measures the drawing and
  // leaves the telling to the load that draws it: false after a fault (the records
  // read before it stay, by-layer colours unresolved).
  bool LoadDXFQuietly(const std::string& nomedxf);
  // A lighter reader for plain 2D drawings: no elevations, no filter window, no
  // paper-space scaling; adds to the layers of earlier loads; leaves by-layer colours
  // to SetColors. Pumps the host's messages while it reads.
  void LoadDXF_small(const std::string& nomedxf);

  static std::vector<base::DispatchMember<cDXFPooled>> Members();

 private:
  friend class DxfLoader;
  friend class DxfSmallLoader;

  std::int32_t Count() const;  // DXFCount within the table
  // The load itself; a fault is thrown, the records read before it kept.
  void Read(const std::string& nomedxf);
  const DxfEntityRecord& At(std::int32_t idx) const;
  // Registers a layer (the reserved table names excepted): a name met again without
  // regard to case only takes the new colour.
  void RegisterLayer(const std::string& name, std::int32_t rgb, bool frozen = false, bool off = false);
  void ClearLayers();

  double x_scale_ = 0;
  double y_scale_ = 0;
  std::vector<DxfEntityRecord> records_;
  std::vector<DxfVertex> vertices_;
  std::vector<DxfEntityRecord> block_records_;
  std::vector<DxfVertex> block_vertices_;
  std::vector<DxfLayerRecord> layers_;
  std::vector<DxfOtherEntities> other_entities_;
  std::vector<DxfLackingEntity> lacking_;
  std::unordered_map<std::string, std::size_t> layer_index_;  // by folded name
  std::int64_t absurd_arcs_ = 0;
  std::int64_t coarse_arcs_ = 0;
  bool interrupted_ = false;
  std::int64_t out_of_step_line_ = 0;
  std::string broken_entity_;
  std::int64_t broken_entity_line_ = 0;
  std::int64_t arc_point_bound_ = kArcPointLimit;
  std::string fault_;
  std::int64_t fault_line_ = 0;
  // Draw's tally of refused records.
  mutable std::int64_t draw_faults_ = 0;
  mutable std::string draw_fault_;
};

}  // namespace mdv::drawing
