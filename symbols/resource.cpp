#include "symbols/resource.h"

#include <cstdlib>
#include <memory>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/numbers.h"
#include "platform/host.h"
#include "symbols/select_symbol_form.h"

namespace mdv::symbols {

namespace {

using base::Variant;

struct LibraryState {
  SymbolTable table;  // empty until loaded
  std::string result;
  std::string file;   // "" for the data folder's
};

LibraryState& State() {
  thread_local LibraryState state;
  return state;
}

std::string TableFile() {
  if (!State().file.empty()) return State().file;
  const std::string folder = SymbolDataFolder();
  if (folder.empty()) {
    throw base::Error(base::kErrFileNotFound, "The data folder with the symbol table was not found");
  }
  return folder + "/" + std::string(kSymbolTableFile);
}

void LoadSymbolTable() {
  const std::string path = TableFile();
  SymbolTable table;
  try {
    table = ReadSymbolTable(base::ReadFileBytes(path));
  } catch (const base::Error& e) {
    throw base::Error(e.number(), "Cannot load the symbol table " + path + ": " + e.description());
  }
  // The stored box of "Cerchio" covers a quarter of its circle: the preview, which
  // centres a symbol on its box, shows the whole circle with this one.
  if (table.Count() >= 62) {
    SymbolRecord& r = table.records[62];
    r.xmin = r.ymin = 0;
    r.xmax = r.ymax = 4;
  }
  State().table = std::move(table);
}

// The canvas members the drawing calls, looked up once per canvas: a redraw sends a
// call per entity of every point.
enum CanvasMember { kDwLine, kDwCircle, kDwArc, kDwPoint, kMemberCount };
constexpr const char* kMemberNames[kMemberCount] = {"dwLine", "dwCircle", "dwArc", "dwPoint"};
constexpr int kUnresolved = -2;

struct CanvasIds {
  std::weak_ptr<base::Object> canvas;
  const base::Object* raw = nullptr;
  int ids[kMemberCount] = {kUnresolved, kUnresolved, kUnresolved, kUnresolved};

  void Bind(base::Object& dcad) {
    std::weak_ptr<base::Object> weak = dcad.weak_from_this();
    if (raw == &dcad && !weak.expired() && canvas.lock().get() == &dcad) return;
    canvas = std::move(weak);
    raw = &dcad;
    for (int& id : ids) id = kUnresolved;
  }
  int Id(base::Object& dcad, CanvasMember m) {
    int& id = ids[m];
    if (id == kUnresolved) id = dcad.GetMemberId(kMemberNames[m]);
    if (id == base::kNoMember) {
      throw base::Error(base::kErrNoSuchMember,
                        std::string("Object doesn't support this property or method: ") +
                            kMemberNames[m]);
    }
    return id;
  }
};

CanvasIds& Ids() {
  thread_local CanvasIds ids;
  return ids;
}

// Stores a coordinate in an argument slot. A slot that holds a plain number owns
// nothing, so it is rebuilt in place: the assignment is out of line and cost a third
// of a call with a dozen of them per line. Anything else a canvas wrote back into the
// slot goes through the assignment.
inline void SetArg(Variant& slot, double value) {
  if (!slot.IsArray() && slot.kind() != base::VarKind::String &&
      slot.kind() != base::VarKind::Object) {
    std::construct_at(&slot, value);
  } else {
    slot = Variant(value);
  }
}
inline void SetArg(Variant& slot, float value) {
  if (!slot.IsArray() && slot.kind() != base::VarKind::String &&
      slot.kind() != base::VarKind::Object) {
    std::construct_at(&slot, value);
  } else {
    slot = Variant(value);
  }
}

}  // namespace

Resource::Resource() {
  if (State().table.Count() == 0) LoadSymbolTable();
}

const SymbolTable& LoadedSymbols() { return State().table; }

std::string& ChooserResult() { return State().result; }

void SetSymbolTableFile(std::string path) {
  State().file = std::move(path);
  State().table = SymbolTable();
}

std::string SymbolDataFolder() {
  if (const char* env = std::getenv("MDV_DATA_DIR"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  for (const char* relative : {"../data", "../share/mendrova"}) {
    const std::filesystem::path candidate = (exe.parent_path() / relative).lexically_normal();
    if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
  }
  return {};
}

std::int32_t FindSymbol(const Variant& symbol) {
  if (symbol.IsNumeric()) return symbol.ToLong();
  const std::string name = symbol.ToString();
  const SymbolTable& table = State().table;
  for (std::int32_t i = 1; i <= table.Count(); ++i) {
    if (table.records[static_cast<std::size_t>(i)].Name == name) return i;
  }
  return 0;
}

float RadToDeg(double radians) {
  if (radians == 0) return 0;
  return base::CSng(180.0 / 3.14159265358979 * radians);
}

void Resource::DrawSymbol(base::Object& dcad, const Variant& symbol, double x, double y,
                          double sscale, double /*rot*/, std::int32_t Color) {
  const std::int32_t index = FindSymbol(symbol);
  const SymbolTable& table = State().table;
  if (index < 0 || index > table.Count()) throw base::Error(base::kErrSubscript);
  if (index == 0) return;  // the placeholder, or a name that matched nothing
  const SymbolRecord& r = table.records[static_cast<std::size_t>(index)];
  CanvasIds& ids = Ids();
  ids.Bind(dcad);
  const double s = sscale;
  // One argument list per member, kept across the entities. The colour is the last
  // argument of each and travels by reference: what a canvas writes back into it goes
  // on to the next call, whichever member that is.
  const Variant colour(Color);
  Variant line[5] = {0.0, 0.0, 0.0, 0.0, colour};
  Variant circle[4] = {0.0, 0.0, 0.0, colour};
  Variant arc[6] = {0.0, 0.0, 0.0, 0.0f, 0.0f, colour};
  Variant point[3] = {0.0, 0.0, colour};
  Variant* last_colour = &line[4];
  int id[kMemberCount] = {kUnresolved, kUnresolved, kUnresolved, kUnresolved};
  const auto call = [&](CanvasMember m, std::span<Variant> args) {
    if (id[m] == kUnresolved) id[m] = ids.Id(dcad, m);
    Variant& c = args.back();
    if (&c != last_colour) {
      c = *last_colour;
      last_colour = &c;
    }
    dcad.Invoke(id[m], base::InvokeKind::Method, args);
  };
  const auto draw_line = [&](double x1, double y1, double x2, double y2) {
    SetArg(line[0], x1 * s + x);
    SetArg(line[1], y1 * s + y);
    SetArg(line[2], x2 * s + x);
    SetArg(line[3], y2 * s + y);
    call(kDwLine, line);
  };
  for (std::int32_t i = 1; i <= r.EntityCount; ++i) {
    const SymbolEntity& e = r.entities[static_cast<std::size_t>(i)];
    switch (e.type) {
      case kSymbolLine:
        draw_line(e.x1, e.y1, e.x2, e.y2);
        break;
      case kSymbolCircle:
        SetArg(circle[0], e.x1 * s + x);
        SetArg(circle[1], e.y1 * s + y);
        SetArg(circle[2], e.x2 * s);
        call(kDwCircle, circle);
        break;
      case kSymbolArc:
        SetArg(arc[0], e.x1 * s + x);
        SetArg(arc[1], e.y1 * s + y);
        SetArg(arc[2], e.x2 * s);
        SetArg(arc[3], RadToDeg(static_cast<double>(base::CSng(e.y2))));
        SetArg(arc[4], RadToDeg(static_cast<double>(base::CSng(e.ArcEnd))));
        call(kDwArc, arc);
        break;
      case kSymbolPoint:
        SetArg(point[0], e.x1 * s + x);
        SetArg(point[1], e.y1 * s + y);
        call(kDwPoint, point);
        break;
      case kSymbolClosedPolyline:
      case kSymbolPolyline: {
        double px = e.x1, py = e.y1;
        for (std::int32_t v = 1; v <= e.VertexCount; ++v) {
          const SymbolVertex& p = e.vertices[static_cast<std::size_t>(v)];
          draw_line(px, py, p.x, p.y);
          px = p.x;
          py = p.y;
        }
        break;
      }
      default:
        break;  // no other kind is drawn
    }
  }
}

std::string Resource::Enum2DSymbols() const {
  std::string names;
  const SymbolTable& table = State().table;
  for (std::int32_t i = 1; i <= table.Count(); ++i) {
    names += table.records[static_cast<std::size_t>(i)].Name;
    names += '|';
  }
  return names;
}

void Resource::PreviewSymbol(base::Object& /*dcad*/, const Variant& /*symb*/) {}

std::string Resource::ChooseSymbol(const std::shared_ptr<base::Object>& dcad,
                                   const Variant& initsymb, double initscale) {
  dlgSelectSymb& form = SelectSymbolForm();
  // Each showing starts from nothing chosen: the close box then answers "" as Cancel.
  ChooserResult().clear();
  form.Load();
  try {
    form.InitCad(dcad, *this, initsymb, initscale);
  } catch (...) {
    form.Unload();
    throw;
  }
  platform::Host().ShowForm(form, true);
  return ChooserResult();
}

std::vector<base::DispatchMember<Resource>> Resource::Members() {
  using base::InvokeKind;
  using Args = std::span<Variant>;
  const auto object = [](Args a, std::size_t i) -> std::shared_ptr<base::Object> {
    std::shared_ptr<base::Object> o = base::RequiredArg(a, i).ToObject();
    if (!o) throw base::Error(base::kErrObjectNotSet);
    return o;
  };
  return {
      {"ChooseSymbol", InvokeKind::Method,
       [object](Resource& r, Args a) {
         const Variant init = base::HasArg(a, 1) ? a[1] : Variant::Missing();
         const double scale = base::HasArg(a, 2) ? a[2].ToDouble() : 0.0;
         return Variant(r.ChooseSymbol(object(a, 0), init, scale));
       }},
      {"DrawSymbol", InvokeKind::Method,
       [object](Resource& r, Args a) {
         const std::shared_ptr<base::Object> dcad = object(a, 0);
         r.DrawSymbol(*dcad, base::RequiredArg(a, 1), base::RequiredArg(a, 2).ToDouble(),
                      base::RequiredArg(a, 3).ToDouble(), base::RequiredArg(a, 4).ToDouble(),
                      base::RequiredArg(a, 5).ToDouble(), base::RequiredArg(a, 6).ToLong());
         return Variant();
       }},
      {"Enum2DSymbols", InvokeKind::Method,
       [](Resource& r, Args) { return Variant(r.Enum2DSymbols()); }},
      {"PreviewSymbol", InvokeKind::Method,
       [object](Resource& r, Args a) {
         r.PreviewSymbol(*object(a, 0), base::RequiredArg(a, 1));
         return Variant();
       }},
  };
}

}  // namespace mdv::symbols
