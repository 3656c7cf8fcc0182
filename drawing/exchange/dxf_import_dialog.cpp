// The dialog facade's DXF import: the filter record is filled from two passes of the
// group reader, then the filter window decides.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <unordered_set>

#include "base/error.h"
#include "base/object.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/cdialog_members_p.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_drawn_extents.h"
#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_import_form.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/host.h"

namespace mdv::drawing {

namespace {

// "|" before each layer of the file: "0", the entries of its LAYER table, then the
// layers its entities name that the table lacks; each once, without regard to case.
// The names of the tables after the layer table (STYLE, VIEW, UCS ...) are no layers.
// `out` keeps the layers read before a fault.
void FileLayers(DXF& reader, std::string& out) {
  out = "|0";
  std::unordered_set<std::string> seen = {"0"};
  auto add = [&](const std::string& name) {
    // A plan's frame is no drawing: it is never drawn, so never offered.
    if (name.empty() || IsFrameLayer(name) || !seen.insert(base::FoldCase(name)).second) return;
    out += '|';
    out += name;
  };
  std::string section, entity, value;
  bool naming_section = false, naming_table = false, layer_table = false;
  std::int32_t code = 0;
  while (!reader.dxEOF()) {
    reader.dxRead(code, value);
    if (code == 0) {
      entity = value;
      naming_section = value == "SECTION";
      naming_table = value == "TABLE";
      if (value == "ENDTAB" || value == "ENDSEC") layer_table = false;
      if (value == "ENDSEC") section.clear();
    } else if (code == 2 && naming_section) {
      section = value;
      naming_section = false;
    } else if (code == 2 && naming_table) {
      layer_table = value == "LAYER";
      naming_table = false;
    } else if (code == 2 && layer_table && entity == "LAYER") {
      add(value);
    } else if (code == 8 && section == "ENTITIES") {
      add(value);
    }
  }
}

}  // namespace

std::string cDialog::ShowDXFImportFilter(const std::string& FileName, std::optional<double> InsX,
                                         std::optional<double> InsY, std::optional<double> wX,
                                         std::optional<double> hY, std::optional<float> Angle) {
  platform::HostServices& host = platform::Host();
  host.SetCursor(platform::Cursor::kHourglass);
  std::string layers;
  double e[6] = {};
  std::int32_t lines = 0;
  std::int32_t size = 0;
  // The caller does not look at errors: the user hears why nothing was imported.
  const auto refuse = [&host](const base::Error& error) {
    host.SetCursor(platform::Cursor::kDefault);
    host.MessageBox(error.description(), platform::kMbOkOnly + platform::kMbCritical,
                    "DXF Import");
    return std::string("CANCEL");
  };
  DXF reader;
  try {
    reader.OpenForInput(FileName);
  } catch (const base::Error& error) {
    return refuse(error);
  }
  // A file cut short or out of step is no reason to refuse what came before the fault:
  // that is drawn, and the load that draws it says where the file broke.
  std::optional<base::Error> fault;
  try {
    FileLayers(reader, layers);
    reader.CloseFile();
    reader.OpenForInput(FileName);
    // Every coordinate group: the box of a drawing that shows nothing (measured below).
    reader.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    lines = reader.CurLine;
    reader.CloseFile();
  } catch (const base::Error& error) {
    fault = error;
    lines = reader.CurLine;
  }
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(FileName, ec);
  if (!ec) {
    size = static_cast<std::int32_t>(
        std::min<std::uintmax_t>(bytes, std::numeric_limits<std::int32_t>::max()));
  }
  DxfFilterRecord& r = DxfFilter();
  r = DxfFilterRecord{};
  {
    // The box is what the drawing shows, where the canvas will place it, in world
    // coordinates: every coordinate group took in a polyline's header point (0, 0),
    // face records, paper space and object coordinates (a tilted site at 300 m got
    // heights from -194,887 to 40,306). A drawing that shows nothing keeps the groups'
    // box. Faults are told by the load that draws.
    cDXFPooled drawing;
    const bool whole = drawing.LoadDXFQuietly(FileName);
    const std::optional<DxfDrawnBox> box = DrawnExtents(drawing);
    // A fault before anything drawable: nothing to insert, in the load's words (the group
    // reader meets a name without a letter without a word, and words a line missing as
    // a bare group code), which the import routes use too.
    if (!box && !whole) {
      const std::string why = FaultText ? FaultText(drawing) : drawing.Fault();
      return refuse(base::Error(base::kErrTypeMismatch, why.empty() ? drawing.Fault() : why));
    }
    if (fault && !box) return refuse(*fault);
    if (box) {
      e[0] = box->XMin;
      e[1] = box->YMin;
      e[2] = box->ZMin;
      e[3] = box->XMax;
      e[4] = box->YMax;
      e[5] = box->ZMax;
    }
  }
  // The box's size, when given, is filled as far as the drawing's shape allows.
  const double scale =
      InsX && wX ? DxfFitScale(*wX, hY.value_or(0), e[3] - e[0], e[4] - e[1]) : 1;
  r.Result = "CANCEL";
  r.FileName = FileName;
  r.InsX = InsX ? *InsX : e[0];
  r.InsY = InsX ? InsY.value_or(0) : e[1];
  r.ScaleX = scale;
  r.ScaleY = scale;
  r.FilterOn = 0;
  r.XMin = e[0];
  r.YMin = e[1];
  r.ZMin = e[2];
  r.XMax = e[3];
  r.YMax = e[4];
  r.ZMax = e[5];
  r.LayerList = layers;
  r.FileSize = size;
  r.LineCount = lines;
  r.Angle = Angle.value_or(0);
  host.SetCursor(platform::Cursor::kDefault);
  FImpDXF form;
  if (FormTexts) FormTexts(form);
  host.ShowForm(form, true);
  if (form.Loaded()) form.Unload();
  return r.Result;
}

void cDialog::GetDXFFilterData(double& posx, double& posy, double& ScaX, double& ScaY,
                               double& xmin, double& ymin, double& xmax, double& ymax,
                               std::string& sExcludelayers, float& Angle) const {
  const DxfFilterRecord& r = DxfFilter();
  posx = r.InsX;
  posy = r.InsY;
  ScaX = r.ScaleX;
  ScaY = r.ScaleY;
  xmin = r.XMin;
  ymin = r.YMin;
  xmax = r.XMax;
  ymax = r.YMax;
  sExcludelayers = r.LayerList;
  Angle = static_cast<float>(r.Angle);
}

void AppendDxfDialogMembers(DialogMembers& members) {
  using base::HasArg;
  using base::RequiredArg;
  using base::Variant;
  using Args = std::span<Variant>;
  const auto opt = [](Args a, std::size_t i) {
    return HasArg(a, i) ? std::optional<double>(a[i].ToDouble()) : std::nullopt;
  };
  const DialogMembers rows = {
      {"ShowDXFImportFilter", base::InvokeKind::Method,
       [opt](cDialog& d, Args a) {
         const std::optional<float> angle =
             HasArg(a, 5) ? std::optional<float>(a[5].ToSingle()) : std::nullopt;
         return Variant(d.ShowDXFImportFilter(RequiredArg(a, 0).ToString(), opt(a, 1), opt(a, 2),
                                              opt(a, 3), opt(a, 4), angle));
       }},
      {"GetDXFFilterData", base::InvokeKind::Method,
       [](cDialog& d, Args a) {
         double v[8] = {};
         std::string layers;
         float angle = 0;
         d.GetDXFFilterData(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], layers, angle);
         for (std::size_t i = 0; i < 8; ++i) RequiredArg(a, i) = Variant(v[i]);
         RequiredArg(a, 8) = Variant(layers);
         RequiredArg(a, 9) = Variant(angle);
         return Variant();
       }},
  };
  members.insert(members.end(), rows.begin(), rows.end());
}

}  // namespace mdv::drawing
