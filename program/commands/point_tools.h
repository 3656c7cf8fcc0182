#pragma once
// Point and line tools: small edits of the active model's survey points and of the
// point-list drawing objects, and the links dialog, which rebuilds the line and
// constraint objects from a text of point names.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"
#include "program/commands/command_helpers.h"

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::terrain {
class PointList;
}

namespace mdv::commands {

using drawing_window::GrafWindow;

// Every command works on Graf's document, takes an undo snapshot before it changes
// anything and redraws; a cancelled input box or question changes nothing.
void SetSelectedZ(GrafWindow& Graf);
void ShiftElevations(GrafWindow& Graf);
void ResizeSelectedLine(GrafWindow& Graf);
void ResizeSelectedPolygon(GrafWindow& Graf);
void AverageSelectedPoints(GrafWindow& Graf);
void MirrorCoordinate(GrafWindow& Graf);
void PolylineToPoints(GrafWindow& Graf);
void GetHull(GrafWindow& Graf);
void AddConcaveHull(GrafWindow& Graf);
void MakeOffset(GrafWindow& Graf);
// Replaces every point-list drawing object by the objects LinkText describes.
void CreaLinks(GrafWindow& Graf);

// The link text, one item per line, as the links dialog split it last.
extern std::vector<std::string> LinkText;

// The survey points by name: the first point of each name, its "Name" trimmed, or its
// index for a point without one; names compared without regard to case.
class PointNameIndex {
 public:
  explicit PointNameIndex(const terrain::PointList& pt);
  // The 1-based index of the first point of that name; 0 when none.
  std::int32_t Find(std::string_view name) const;

 private:
  std::vector<std::string> names_;  // folded, by point index - 1
  FirstNameTable table_;             // over names_
};

// The objects a link text describes, in order, with model, "Name" and vertices (each
// vertex named as in the text); styles and layers are the caller's. A keyword line
// ("PERIMETRO", "VINCOLO", "AREA", "POLILINEA", "POLIGONO", any case) starts the next
// object; a "SEZIONE" line ends the object and the names below it up to the next
// keyword are skipped; names that match no point and empty lines are skipped.
std::vector<std::shared_ptr<terrain::PointList>> ParseLinks(const terrain::PointList& pt,
                                                            std::span<const std::string> lines);

// The links dialog: the link text with its save, load and keyword buttons.
class FVinc : public platform::Form {
 public:
  explicit FVinc(GrafWindow& Graf);

  platform::TextBox Text1{*this, "Text1"};
  platform::Label Label1{*this, "Label1"};
  platform::CommandButton cmd0{*this, "cmd", 0};
  platform::CommandButton cmd1{*this, "cmd", 1};
  platform::CommandButton cmd2{*this, "cmd", 2};
  platform::CommandButton cmd3{*this, "cmd", 3};
  platform::CommandButton cmd4{*this, "cmd", 4};
  platform::CommandButton cmd5{*this, "cmd", 5};
  platform::CommandButton cmd6{*this, "cmd", 6};
  platform::CommandButton cmd7{*this, "cmd", 7};
  platform::CommandButton Command2{*this, "Command2"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command3{*this, "Command3"};

  // The text changed since the last apply.
  bool Changed() const { return changed_; }
  void cmd_Click(int Index);
  // Splits the text into LinkText and builds the objects.
  void CreaCollegamenti();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();

 protected:
  void Form_Load() override;

 private:
  GrafWindow& graf_;
  bool changed_ = false;
};

// Connects the commands and the dialog to the window's command table.
void InstallPointTools(GrafWindow& Graf);

}  // namespace mdv::commands
