#pragma once
// Resource: the symbol library's one public object. It lists the built-in symbols,
// draws one on any canvas handed to it and runs the chooser dialog. The canvas arrives
// as a late-bound Object and is drawn on through its members dwLine, dwCircle, dwArc
// and dwPoint, called by name (looked up once per canvas): the library never links
// the drawing library.
//
// The symbol table and the chooser's result are library state, one per thread. The
// first Resource made on a thread loads the table from the data folder (or the file
// set by SetSymbolTableFile); a load that fails makes the creation fail with the
// reason, leaves nothing loaded, and the next creation tries again.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/object.h"
#include "symbols/symbol_table.h"

namespace mdv::symbols {

// Colours (0x00BBGGRR) of the standard palette the library draws in.
inline constexpr std::int32_t kBlack = 0x000000;
inline constexpr std::int32_t kGrey = 0x808080;
inline constexpr std::int32_t kLightBlue = 0xFF0000;
inline constexpr std::int32_t kWhite = 0xFFFFFF;

class Resource : public base::Dispatch<Resource> {
 public:
  // Loads the table when this thread has none yet; throws base::Error when it cannot.
  Resource();

  // Shows the chooser with its preview drawn on `dcad`, starting at `initsymb` (a
  // number or an Italian name; Missing, 0 or "" for none) and `initscale`. Returns
  // "index|name|scale text|rotate text" after OK, "" after Cancel or the close box.
  std::string ChooseSymbol(const std::shared_ptr<base::Object>& dcad,
                           const base::Variant& initsymb = base::Variant::Missing(),
                           double initscale = 0);
  // Draws symbol `symbol` (a number 0..count, or an exact Italian name) with its
  // origin at (x, y), scaled by `sscale`, in `Color`. `rot` is accepted and not used.
  // A number outside 0..count raises 9; a name that matches nothing draws nothing;
  // a canvas that lacks a member raises 438 after the entities drawn before.
  void DrawSymbol(base::Object& dcad, const base::Variant& symbol, double x, double y,
                  double sscale, double rot, std::int32_t Color);
  // The Italian names of symbols 1..count, each followed by "|".
  std::string Enum2DSymbols() const;
  // Does nothing.
  void PreviewSymbol(base::Object& dcad, const base::Variant& symb);

  static std::vector<base::DispatchMember<Resource>> Members();
};

// The table loaded on this thread (count 0 before the first Resource).
const SymbolTable& LoadedSymbols();
// The symbol number `symbol` stands for: a number (or a text that reads as one)
// converted to a whole number, unchecked; otherwise the first symbol 1..count whose
// name equals it exactly; 0 when none does.
std::int32_t FindSymbol(const base::Variant& symbol);
// Degrees from radians as a single: 180 / 3.14159265358979 x r in double precision.
float RadToDeg(double radians);

// The chooser's result, library state shared by the dialog and ChooseSymbol.
std::string& ChooserResult();

// For tests and tools: the file the next load reads ("" for the data folder's), and
// the loaded table of this thread forgotten.
void SetSymbolTableFile(std::string path);
// The data folder: $MDV_DATA_DIR, else <executable folder>/../data, else
// <executable folder>/../share/mendrova; empty when none exists.
std::string SymbolDataFolder();

}  // namespace mdv::symbols
