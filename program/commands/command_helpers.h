#pragma once
// Small pieces every terrain command shares.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace mdv::base {
class Variant;
}

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::platform {
class TextBox;
}
namespace mdv::terrain {
class PointList;
class Status;
}
namespace mdv::workspace {
class Document;
class Mesh;
}

namespace mdv::commands {

// What a typed number makes of a position: a plan coordinate or an elevation; kAny for
// any other number (an angle, a factor).
enum class SurveyAxis { kPlan, kElevation, kAny };

// Colours as the drawing takes them (0x00BBGGRR).
inline constexpr std::int32_t kRed = 0x0000FF;
inline constexpr std::int32_t kBlue = 0xFF0000;
inline constexpr std::int32_t kPalette1 = 0x800000;  // palette colour 1: RGB 0, 0, 128
inline constexpr std::int32_t kPalette7 = 0xC0C0C0;  // palette colour 7: RGB 192, 192, 192

// String n of the string table in the user's language.
std::string L(std::int32_t n);

// A number as the program shows it to the user.
std::string NumText(double v);

// A number with 7 significant digits, as a size or a setting reads.
std::string ShortText(double v);

// A number with all 15 significant digits, for files and fields read back.
std::string PreciseText(double v);

// s without its leading and trailing spaces.
std::string_view TrimSpaces(std::string_view s);
std::string Trimmed(std::string_view s);

// The number of a box for `field`: the one it was shown with (program::ShowNumber)
// while its text is unchanged, else its text through the one number check
// (program::CheckedNumber): 0 when empty, nothing when refused (said in words).
std::optional<double> CheckedBox(const std::string& field, const platform::TextBox& box, SurveyAxis axis);

// `value`, the coordinate or elevation a number typed for `field` gives, is not finite
// or lies beyond what a survey holds (kMostCoordinate, kMostElevation, as the import
// takes points): a box says so, naming the field, and the result is true.
bool RefuseBeyondSurvey(const std::string& field, double value, SurveyAxis axis);

// The number a box's text gives by the one number check's reading ("1,5" is 1.5),
// nothing when the check would refuse it: for what a box shows while it is typed in.
std::optional<double> TypedValue(const std::string& text);

// v as a whole number; 0 for none or one beyond a Long.
std::int32_t WholeOf(double v);

// An answer typed for `field` through the one number check (program::CheckedNumber,
// any reach) as a whole number, half to even (WholeOf); nothing when refused, in words.
std::optional<std::int32_t> CheckedWhole(const std::string& field, const std::string& text);

// A setting of the panel as a number; 0 when it is not one.
double Setting(workspace::Document& d, const char* key);

// A setting of the panel as a yes/no; false when it is not one.
bool SettingFlag(workspace::Document& d, const char* key);

// The model shown in the ribbon's list ("" when none).
std::string ListedModel(const workspace::Document& d);

// The active model's survey points; null when there are none.
terrain::PointList* ActiveSurvey(workspace::Document& d);

// The survey a command that takes points works on: the active model, or with a section
// shown the project's first survey; null when the project holds no survey.
std::shared_ptr<workspace::Mesh> ShownOrFirstSurvey(const workspace::Document& d);

// The point list of the drawing object selected in the window; null when the selection
// is none or another kind of object.
std::shared_ptr<terrain::PointList> SelectedPointList(drawing_window::GrafWindow& g);

// A property's text; empty for Empty, Null or a value that has none.
std::string VariantText(const base::Variant& v);

// Every property of point `i` of `from` set on point `j` of `to`.
void CopyPointProperties(const terrain::PointList& from, std::int32_t i, terrain::PointList& to, std::int32_t j);

// Names to the first position that holds them, as a scan from the start finds it: open
// addressing over one flat block, since a node per name makes a million names cost more
// than the matching itself. The names are the caller's and must outlive the table.
class FirstNameTable {
 public:
  explicit FirstNameTable(std::size_t names = 0);
  // False when the name is there already (the earlier position keeps it).
  bool Add(std::string_view name, std::int32_t position);
  // The position, -1 when no position holds the name.
  std::int32_t Find(std::string_view name) const;

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::string_view name;
    std::int32_t position = -1;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// The hourglass for as long as a command works, back to the arrow however it ends.
class PointerScope {
 public:
  PointerScope() { platform::Host().SetCursor(platform::Cursor::kHourglass); }
  ~PointerScope() { platform::Host().SetCursor(platform::Cursor::kDefault); }
  PointerScope(const PointerScope&) = delete;
  PointerScope& operator=(const PointerScope&) = delete;
};

// A count as a whole number; one beyond any whole number in a double as a power of ten
// (a step of 1e-300 gives 1e302 bands, not 300 digits).
std::string CountText(double count);

// True when making `count` `what` ("points", "sections"...) may go on: `count` is at
// most `ask_above`, or the user said Yes to a question naming the count. A count typed
// by mistake must not take minutes and all the memory, and end the program with the
// user's unsaved project.
bool CountAccepted(std::int64_t count, std::int64_t ask_above, const std::string& what,
                   const std::string& title);

// While alive, the Esc key stops the library's running operation where the library polls
// it (the drawing window itself confirms no cancel): for the commands that take long on a
// large survey.
class EscStops {
 public:
  EscStops();
  ~EscStops();
  EscStops(const EscStops&) = delete;
  EscStops& operator=(const EscStops&) = delete;

 private:
  terrain::Status& status_;
  std::function<void(bool&)> saved_;
};

}  // namespace mdv::commands
