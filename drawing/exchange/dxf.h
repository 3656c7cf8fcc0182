#pragma once
// DXF: writes a minimal DXF drawing (HEADER with the version, release 12, and the
// extents, TABLES with nine line types and the declared layers, ENTITIES) and reads
// DXF text back one group at a time. One object holds one file at a time, for output,
// appending or input.
//
// Layer names are written as a DXF name may stand: each of < > / \ " : ; ? * | , = `
// and any other control character becomes "_", an empty name is layer "0", and two
// declared layers that would then share a name (without regard to case) are told
// apart by a number ("A_B", "A_B_2"). An entity on a declared layer is written with
// that layer's name in the table.
//
// The header's extents are those of the entities written (a text counts by its
// insertion point, a circle or arc by its square; z only from entities written with
// their Z group, else 0): WriteHeader's values stand only when no entity follows.
// CloseFile puts them in place, each written to a fixed width with blanks before it.
//
// Output streams through a fixed buffer into a temporary file beside the target, which
// is renamed over it on CloseFile (or when the object is released with the file still
// open): a failed export never leaves a half-written drawing, and the old file stays
// until the new one is complete.
//
// On disk: every code and every value is one line ended by CR LF; texts are
// Windows-1252 (UTF-8 in memory); numbers are written with "." as the decimal
// separator whatever the locale, up to 15 significant digits (0.5, 1234.5, 1E+20).
// A line break inside a written text (an entity's text or a layer name) becomes one
// blank, since it would put the rest of the file out of step for every reader.
//
// Members are reachable by name (late binding, without regard to case) under the
// names used here; the canvas and the section view set CurrentLayer that way.
//
// File errors throw base::Error: 53 for a missing file or folder, 5 when the file
// cannot be written, 52 for a writer or reader called after CloseFile, 54 for
// writing to a file opened for input or reading one opened for output, 13 and 62
// for unreadable group codes and a file that ends inside a group. With no file ever
// opened every writer does nothing and succeeds, dxEOF is False and dxRead leaves its
// arguments alone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/object.h"

namespace mdv::base {
class AtomicFileWriter;
}

namespace mdv::drawing {

namespace dxf_scan {
class TextCodec;
}

// A layer name as AddLayer keeps it: blanks become "_", dots go.
std::string DxfBlankAndDotName(std::string_view name);

// A declared layer. Color is a DXF colour index for layers declared by a writing
// client, an RGB colour for layers collected from a file by dxRetreiveLayers.
struct LayerEntry {
  std::string Name;
  std::int32_t Color = 0;
};

class DXF : public base::Dispatch<DXF> {
 public:
  // Layer "0" with colour 7 declared, CurrentLayer "0", no file.
  DXF();
  // Commits an output file still open; errors are swallowed here (call CloseFile to
  // see them).
  ~DXF() override;
  DXF(const DXF&) = delete;
  DXF& operator=(const DXF&) = delete;

  // --- Public variables ----------------------------------------------------------
  std::string CurrentLayer = "0";  // layer of entities written without one, and of vertices
  bool Save3DCoordinate = false;   // when True the Z groups (30, 31) are written
  double ThickNess = 0;            // kept for the clients; never written
  std::int32_t CurLine = 0;        // lines read since OpenForInput, 2 per group
  double ZPoint = 0;               // the z WritePoint writes for a z of 0

  // --- Read-only state -----------------------------------------------------------
  // The handle of the last file opened, kept after CloseFile; 0 = never opened.
  std::int32_t FileNumber() const { return file_number_; }
  // Layers in order of declaration; the first is always "0".
  const std::vector<LayerEntry>& DeclaredLayers() const { return layers_; }
  std::int32_t DeclaredLayerCount() const { return static_cast<std::int32_t>(layers_.size()); }
  // Set by WritePolyLine_BEGIN from its IsBSpLine argument.
  bool PolylineIs3D() const { return polyline_is_3d_; }
  // The name passed to the last successful open.
  const std::string& CurFileOpen() const { return open_file_name_; }

  // --- Files ---------------------------------------------------------------------
  // Each first closes the file held (committing an output file). Output starts an
  // empty file that replaces FileName on CloseFile; the folder must exist (Error 53).
  void OpenForOutput(const std::string& FileName);
  // Output that starts from the file's present content (none when it is missing).
  void OpenForAppend(const std::string& FileName);
  // Reads the whole file (Error 53 when missing, 321 for a binary DXF); CurLine := 0.
  // Texts of files of version AC1021 and later are read as UTF-8, older ones in the
  // code page their header declares ($DWGCODEPAGE; Windows-1252 when none), and
  // "\U+XXXX" escapes become their characters.
  void OpenForInput(const std::string& FileName);
  // The same as OpenForInput, kept for its callers. (The file was mapped once: a file
  // that shrank under the mapping killed the process.)
  void OpenForInputMapped(const std::string& FileName);
  // Closes the file, writing an output file to disk; CurLine := 0. FileNumber keeps
  // its value. Harmless when nothing is open.
  void CloseFile();
  // Closes the file without writing it: an output file that was being written is
  // dropped and the old file stays as it was (for an export that failed half-way).
  // Harmless when nothing is open.
  void Abandon();

  // --- Layers --------------------------------------------------------------------
  // Declares a layer for the layer table: blanks in Name become "_", dots are
  // dropped, case is kept. A name already declared (without regard to case) is left
  // as it was, colour included. DeclaredLayers keeps that name; the table gets it
  // made legal (above).
  void AddLayer(std::string_view Name, std::int32_t Color);
  // The DXF colour index of an RGB colour (nearest QB colour, then its index); -2
  // for -2.
  std::int32_t QBColorToAutoCADColor(std::int32_t Color) const;

  // --- Writing (nothing happens while no file was ever opened) ---------------------
  // HEADER, TABLES (line types and every layer declared so far, each table's count
  // that of its entries), and the start of ENTITIES. The extents given stand until
  // entities are written (above).
  void WriteHeader(double xmin, double ymin, double zmin, double xmax, double ymax,
                   double zmax);
  // Entities. Layer: when omitted, CurrentLayer. Color: a DXF colour index; omitted or
  // -2 writes no colour group.
  void WriteLine(double x1, double y1, double z1, double x2, double y2, double z2,
                 std::optional<std::string_view> Layer = std::nullopt,
                 std::optional<std::int32_t> Color = std::nullopt);
  // With Save3DCoordinate on, a z of exactly 0 is replaced by ZPoint (in the caller's
  // variable too) before it is written.
  void WritePoint(double x, double y, double& z,
                  std::optional<std::string_view> Layer = std::nullopt,
                  std::optional<std::int32_t> Color = std::nullopt);
  void WriteCircle(double x, double y, double z, double Radius,
                   std::optional<std::string_view> Layer = std::nullopt,
                   std::optional<std::int32_t> Color = std::nullopt);
  // Angles in degrees, as passed.
  void WriteArc(double x, double y, double z, double Radius, double StartAngle,
                double EndAngle, std::optional<std::string_view> Layer = std::nullopt,
                std::optional<std::int32_t> Color = std::nullopt);
  // A polyline is BEGIN, its vertices, END. nVert is not written. IsBSpLine marks a
  // 3D polyline (flag 8) whose vertices carry flag 32. Closed sets the closed flag (1):
  // the last vertex joins the first, which is not written again.
  void WritePolyLine_BEGIN(std::int32_t nVert, bool IsBSpLine = false,
                           std::optional<std::string_view> Layer = std::nullopt,
                           std::optional<std::int32_t> Color = std::nullopt, bool Closed = false);
  // A vertex has no colour and is always on CurrentLayer.
  void WritePolyLine_VERTEX(double x1, double y1, double z1);
  void WritePolyLine_END();
  // Text before the insertion point; never a Z group.
  void WriteText(double x, double y, std::string_view Text, double TextHeight, double Angle,
                 std::optional<std::string_view> Layer = std::nullopt,
                 std::optional<std::int32_t> Color = std::nullopt);
  // Writes nothing; kept because clients call it.
  void PrintThickness() {}
  // Ends the entity section and the file's content.
  void WriteEOF();

  // --- Reading -------------------------------------------------------------------
  // The next group: the code line read as a whole number (a sign and blanks around it
  // allowed; Error 13 for anything else, "2O" or "2.5", after both lines were consumed) and the value line exactly as
  // read. CurLine += 2. Lines end at CR LF, LF or CR. The group "0" "EOF" is the
  // last: after it the input is at its end, whatever bytes follow.
  void dxRead(std::int32_t& Group, std::string& Value);
  // dxEOF and dxRead in one call without the copy, for readers of large files: false,
  // reading nothing, at the end of the input (or with no file ever opened); otherwise
  // the next group, Value being the value line where it stands in the file when it is
  // plain ASCII without a backslash (dxRead's value then), else `decoded`, which then holds dxRead's value.
  // Valid until the next read, open or close. Errors as dxEOF's and dxRead's.
  bool dxReadView(std::int32_t& Group, std::string_view& Value, std::string& decoded);
  // True at the end of the input; False when no file was ever opened.
  bool dxEOF() const;
  // Reads groups up to and including the first whose code is Group and whose value
  // is exactly Value, or to the end of the file.
  void dxSeek(std::int32_t Group, std::string_view Value);
  // Reads groups while CurLine < NumLine and the file has not ended.
  void dxJumpToLine(std::int32_t NumLine);
  // Adds the names of the file's LAYER table, and of any table after it up to the
  // next section, to the declared layers with their RGB colours; afterwards reads
  // on from where it was (the file is opened again). Without a layer table the
  // position is left at the end of the file.
  void dxRetreiveLayers();
  // "|" before each declared layer's name, in order: "|0|A|B".
  std::string GetLayers() const;
  // Extents of the coordinate groups (10-39) of LINE, POINT, TEXT, 3DFACE, ARC, VERTEX,
  // POLYLINE and LWPOLYLINE entities from the ENTITIES section on to the end of the
  // file; values beyond +-1E+10 are ignored, and so is a spline-fit polyline's frame
  // (VERTEX flag 16), which is not drawn. Nothing found: mins 1E+30, maxs -1E+30.
  void GetExtents(double& xmin, double& ymin, double& zmin, double& xmax, double& ymax,
                  double& zmax);

  // Late binding.
  static std::vector<base::DispatchMember<DXF>> Members();

 private:
  enum class Mode { kNone, kOutput, kInput };

  void Open(const std::string& FileName, Mode mode, bool append);
  void DropInput();
  // False when no file was ever opened; throws when the file cannot be written.
  bool CanWrite() const;
  // Whether internal read loops must stop: also at "no file ever opened".
  bool InputDone() const;
  std::string_view ReadLine();
  // dxRead without decoding the value: a view of the line as it stands in the file.
  void ReadRaw(std::int32_t& Group, std::string_view& raw);
  // A value line as text, by the input's code page.
  void Text(std::string& out, std::string_view raw) const;

  // Sends the buffered output to the file once it holds a chunk's worth.
  void Drain(bool all);
  void PutCode(std::string_view code);
  void PutValue(std::string_view value);
  void PutPair(std::string_view code, std::string_view value);
  void PutNumber(std::string_view code, double value);
  void PutText(std::string_view code, std::string_view utf8);
  void EntityStart(std::string_view kind, std::optional<std::string_view> layer,
                   std::optional<std::int32_t> color);
  // The name an entity's layer is written as: the table's name for a declared layer.
  const std::string& WrittenLayer(std::string_view layer);
  // Grow the extents of what was written: z only when the Z group is written.
  void Reach(double x, double y, double z);
  void ReachPlan(double x, double y);
  // Puts the extents of the written entities in the header's place.
  void PatchExtents(base::AtomicFileWriter& sink, std::string& rest);

  std::int32_t file_number_ = 0;
  Mode mode_ = Mode::kNone;  // kNone: no file open (never, or closed)
  std::vector<LayerEntry> layers_;
  std::string open_file_name_;
  bool polyline_is_3d_ = false;

  std::string path_;       // target of the output file
  std::string out_;        // Windows-1252 bytes waiting for the file, up to a chunk
  std::unique_ptr<base::AtomicFileWriter> sink_;  // the output file while it is being written
  std::string in_;         // the input file's bytes
  std::string_view input_;  // in_
  std::size_t in_pos_ = 0;
  std::shared_ptr<const dxf_scan::TextCodec> in_codec_;  // how the input's texts read

  // Output bookkeeping for the header's extents.
  struct Extents {
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    bool plan = false;    // x and y hold something
    bool height = false;  // z holds something
  };
  std::size_t sent_ = 0;          // bytes handed to sink_
  bool header_written_ = false;
  std::pair<std::size_t, std::size_t> extent_slot_[6] = {};  // file offset and width
  Extents extents_;
  // Declared layers by folded AddLayer name, and the names they are written as.
  std::unordered_map<std::string, std::string> written_names_;
  std::string last_layer_in_;
  std::string last_layer_out_;
};

}  // namespace mdv::drawing
