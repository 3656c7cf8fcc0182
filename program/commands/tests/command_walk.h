#pragma once
// The walk of every command of the table: a host that answers each prompt as a user
// would, and a small triangulated project with a line of each kind to select.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/variant.h"
#include "platform/command_bars.h"
#include "platform/scripted_host.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/drawing_window/commands.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::test {

// Answers what a user would to the prompts before the one under test, the absurd
// number at it, and cancels any after it.
class WalkHost : public platform::ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  int absurd_at = 0;  // 0: every prompt gets a plausible answer
  std::string absurd;
  int asked = 0;
  std::vector<std::string> prompts;

  std::optional<std::string> AskText(const std::string& prompt, const std::string& title,
                                     const std::string& default_text) override {
    ScriptedHost::AskText(prompt, title, default_text);
    prompts.push_back(prompt);
    ++asked;
    if (asked == absurd_at) return absurd;
    // A prompt asked again and again (an axis never given) ends.
    if ((absurd_at != 0 && asked > absurd_at) || asked > 12) return std::nullopt;
    if (prompt.find("10425-") != std::string::npos) return std::string("E");
    // The grid of random points, which asks its elevations.
    if (prompt.find("10871-") != std::string::npos) return std::string("1");
    return default_text.empty() ? std::string("1") : default_text;
  }
};

// The drawing window as the program starts it, with the walk's host: a survey of 8 x 8
// points at `o` triangulated, a breakline, a polyline and a polygon.
struct WalkEnv : test::BasicCommandEnv<WalkHost> {
  platform::CommandBars bars;

  explicit WalkEnv(Origin o) : BasicCommandEnv(commands::InstallCommands) {
    workspace::Document& d = graf->doc();
    terrain::PointList& pt = *d.ActiveMesh->pt;
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) pt.AddVertex(o.x + i * 5 + (j % 2) * 0.3, o.y + j * 5, 100 + 0.4 * i + 0.2 * j);
    const auto object = [&](terrain::cEnumModel model, std::initializer_list<std::array<double, 2>> pts) {
      auto line = std::make_shared<terrain::PointList>();
      line->Model = model;
      for (const auto& p : pts) line->AddVertex(o.x + p[0], o.y + p[1], 100);
      d.DrawingObjects.emplace_back(line);
    };
    object(terrain::csPath, {{3, 3}, {31, 28}});
    object(terrain::tdPolyline, {{2, 30}, {20, 25}, {33, 12}});
    object(terrain::tdPolygon, {{8, 8}, {22, 8}, {22, 22}, {8, 22}, {8, 8}});
    graf->DoAction("ID_Triangolazione");
    host.ClearCalls();
    host.prompts.clear();
    host.asked = 0;
  }

  // Selection 0: none; 1: two survey points; 2..4: the drawing objects 1..3.
  void Select(int selection) {
    workspace::Document& d = doc();
    if (selection == 1) {
      d.ActiveMesh->pt->PointProperty(5, "Selected", base::Variant(true));
      d.ActiveMesh->pt->PointProperty(6, "Selected", base::Variant(true));
      graf->CurrentSelection = {"pnt", "", 1, 5};
    } else if (selection >= 2) {
      const auto& list = std::get<workspace::PointListPtr>(d.DrawingObjects[static_cast<std::size_t>(selection - 2)]);
      list->Selected = true;
      graf->CurrentSelection = {list->Model == terrain::tdPolygon ? "pol" : "lin", "obj", selection - 1, -1};
    }
  }

  void Execute(std::int32_t id) {
    platform::CommandControl control(bars, platform::CommandType::kButton, id);
    graf->Doaction_Execute(control);
  }
};

// The commands a user reaches in the program, less those that end it or leave it.
inline std::vector<std::int32_t> Commands() {
  static const std::set<std::int32_t> left_out = {1100, 10850, 10980, 7034, 7790};
  std::vector<std::int32_t> ids;
  for (const drawing_window::CommandRow& row : drawing_window::CommandTable()) {
    if (row.Id != 0 && !left_out.contains(row.Id)) ids.push_back(row.Id);
  }
  return ids;
}

}  // namespace mdv::test
