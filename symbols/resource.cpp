#include "symbols/resource.h"

#include <cstdlib>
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
  // The colour travels by reference: a canvas that writes it back changes the rest.
  Variant color(Color);
  Variant args[6];
  const auto call = [&](CanvasMember m, int n) {
    args[n - 1] = color;
    dcad.Invoke(ids.Id(dcad, m), base::InvokeKind::Method, std::span<Variant>(args, static_cast<std::size_t>(n)));
    color = args[n - 1];
  };
  const auto line = [&](double x1, double y1, double x2, double y2) {
    args[0] = Variant(x1 * s + x);
    args[1] = Variant(y1 * s + y);
    args[2] = Variant(x2 * s + x);
    args[3] = Variant(y2 * s + y);
    call(kDwLine, 5);
  };
  for (std::int32_t i = 1; i <= r.EntityCount; ++i) {
    const SymbolEntity& e = r.entities[static_cast<std::size_t>(i)];
    switch (e.type) {
      case kSymbolLine:
        line(e.x1, e.y1, e.x2, e.y2);
        break;
      case kSymbolCircle:
        args[0] = Variant(e.x1 * s + x);
        args[1] = Variant(e.y1 * s + y);
        args[2] = Variant(e.x2 * s);
        call(kDwCircle, 4);
        break;
      case kSymbolArc:
        args[0] = Variant(e.x1 * s + x);
        args[1] = Variant(e.y1 * s + y);
        args[2] = Variant(e.x2 * s);
        args[3] = Variant(RadToDeg(static_cast<double>(base::CSng(e.y2))));
        args[4] = Variant(RadToDeg(static_cast<double>(base::CSng(e.ArcEnd))));
        call(kDwArc, 6);
        break;
      case kSymbolPoint:
        args[0] = Variant(e.x1 * s + x);
        args[1] = Variant(e.y1 * s + y);
        call(kDwPoint, 3);
        break;
      case kSymbolClosedPolyline:
      case kSymbolPolyline: {
        double px = e.x1, py = e.y1;
        for (std::int32_t v = 1; v <= e.VertexCount; ++v) {
          const SymbolVertex& p = e.vertices[static_cast<std::size_t>(v)];
          line(px, py, p.x, p.y);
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
