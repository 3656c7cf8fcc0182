// The move dialog, run by its action string on a small model with a TIN, its window
// driven by scripts.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/translate.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace translate_test {

using P3 = std::array<double, 3>;

// Four named points (the last unnamed) and their TIN: a square 10 wide, z = 100 + x.
struct Env : test::CommandEnv {
  // The list numbers its points from 1, so A, B, C and the unnamed fourth corner are points 1 to
  // 4. The height depends on X alone: the two corners at x = 0 stand at 100, the two at x = 10 at
  // 110.
  Env() : CommandEnv(InstallCommands) {
    auto pt = std::make_shared<terrain::PointList>();
    const P3 corners[] = {{0, 0, 100}, {10, 0, 110}, {10, 10, 110}, {0, 10, 100}};
    for (const P3& p : corners) pt->AddVertex(p[0], p[1], p[2]);
    pt->PointProperty(1, "Name", base::Variant(std::string("A")));
    pt->PointProperty(2, "Name", base::Variant(std::string("B")));
    pt->PointProperty(3, "Name", base::Variant(std::string("C")));
    // The TIN is built from the same four points, so each corner exists twice, in the list and as
    // a TIN vertex. The tests check both copies after a move.
    terrain::Triangulator t;
    t.Initialise(*pt, nullptr);
    auto& d = graf->doc();
    // Without an active mesh, a new one goes into the collection and becomes the active one. Both
    // pointers then share one object, so the points and TIN set below are seen through either.
    if (!d.ActiveMesh) {
      d.MeshCollection.push_back(std::make_shared<workspace::Mesh>());
      d.ActiveMesh = d.MeshCollection.back();
    }
    d.ActiveMesh->pt = pt;
    d.ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
  }

  // Looked up on every call, so a check after the command reads whatever list the active mesh
  // holds by then.
  terrain::PointList& pt() { return *graf->doc().ActiveMesh->pt; }
  terrain::TriangleMesh& tin() { return *graf->doc().ActiveMesh->Tr; }
  // Returns a copy, so a position read before Run still holds the old coordinates afterwards. `i`
  // counts from 1.
  P3 Point(std::int32_t i) {
    P3 p{};
    pt().GetPoint(i, p[0], p[1], p[2]);
    return p;
  }
  // Whether the TIN has a vertex at w.
  bool TinHas(const P3& w) {
    // Vertices count from 1 up to and including PointCount. The search goes by place, so a test
    // need not know which vertex number a survey point received.
    for (std::int32_t i = 1; i <= tin().PointCount(); ++i) {
      P3 p{};
      tin().GetPoint(i, p[0], p[1], p[2]);
      if (std::abs(p[0] - w[0]) < 1e-9 && std::abs(p[1] - w[1]) < 1e-9 && std::abs(p[2] - w[2]) < 1e-9)
        return true;
    }
    return false;
  }
  // Runs the command with `script` on the open dialog; `stays` tells whether the
  // dialog was still loaded after the script.
  void Run(const std::function<void(FTrasla&)>& script, bool* stays = nullptr) {
    // The script is queued first because DoAction opens the dialog and the queue is matched by the
    // form's name. Script and flag are captured by reference, so the script has to run before Run
    // returns. If it never runs, `stays` keeps the caller's value.
    host.QueueFormScript("FTrasla", [&](platform::Form& form) {
      auto& f = static_cast<FTrasla&>(form);
      script(f);
      if (stays != nullptr) *stays = f.Loaded();
    });
    graf->DoAction("ID_Traslazioni");
  }
  // A message is recognised by its number followed by a hyphen anywhere in its text: 10323 is
  // found as "10323-". The wording does not matter.
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
};

void ExpectNear(const P3& got, const P3& want) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[static_cast<std::size_t>(k)], want[static_cast<std::size_t>(k)], 1e-9) << k;
}

// Angles are in gon, 400 to the turn: 3 east and 3 south is 150, halfway between east (100) and
// south (200). The start at (10, 20) makes the result depend on differences, not on raw
// coordinates.
TEST(Distaz, AzimuthInGonClockwiseFromNorthInEveryQuadrant) {
  struct Case {
    double de, dn, az, dist;
  };
  const Case cases[] = {{0, 0, 0, 0},       {0, 5, 0, 5},        {5, 0, 100, 5},   {0, -5, 200, 5},
                        {-5, 0, 300, 5},    {3, 3, 50, std::sqrt(18.0)}, {3, -3, 150, std::sqrt(18.0)},
                        {-3, -3, 250, std::sqrt(18.0)}, {-3, 3, 350, std::sqrt(18.0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.de) + "," + std::to_string(c.dn));
    // Starts at an impossible length, so a call that left `dist` unset would fail, also for two
    // equal points, where both results must be 0.
    double dist = -1;
    EXPECT_NEAR(Distaz(10, 20, 10 + c.de, 20 + c.dn, dist), c.az, 1e-9);
    EXPECT_NEAR(dist, c.dist, 1e-12);
  }
}

TEST(Angoli, BringsAnglesIntoOneTurnAndTinyNegativesToZero) {
  // The cases enclose the point where an angle just short of a full turn becomes 0: 399.9999 is
  // kept, 399.99995 is not. -0.00004 wraps to 399.99996 and so also gives 0.
  const std::array<double, 2> cases[] = {{0, 0},         {400, 0},         {800.5, 0.5},  {-0.00004, 0},
                                         {-0.0001, 399.9999}, {-100, 300}, {399.99995, 0}, {399.9998, 399.9998}};
  for (const auto& c : cases) EXPECT_NEAR(Angoli(c[0]), c[1], 1e-9) << c[0];
}

TEST(FTrasla, ListsUnnamedPointsByNumberAndTakesTheFirstTwoTickedInListOrder) {
  Env env;
  env.pt().PointProperty(3, "selected", base::Variant(true));
  env.Run([](FTrasla& f) {
    EXPECT_EQ(f.List1.ListCount(), 4);
    // List entries count from 0 and points from 1, so entry 3 is point 4, shown by number for want
    // of a name.
    EXPECT_EQ(f.List1.List(0), "A");
    EXPECT_EQ(f.List1.List(3), program::GetLangString(10321) + ", " + program::GetLangString(10322) + " 4");
    // The point ticked in the model comes in ticked.
    EXPECT_EQ(f.ChosenCount(), 1);
    EXPECT_EQ(f.P1Index(), 3);
    EXPECT_TRUE(f.Frame4.Visible());
    // TAx3 works on the line between two points and stays disabled with one ticked; TAx5 needs
    // just the one.
    EXPECT_FALSE(f.TAx3.Enabled());
    EXPECT_TRUE(f.TAx5.Enabled());
    EXPECT_EQ(f.Text1_6.Text(), program::FormatNum(base::Variant(10.0)));
    // Ticked last, listed first: the fourth entry becomes P2, the first P1.
    f.List1.Selected(3, true);
    f.List1.Selected(0, true);
    // Three entries are ticked now, points 1, 3 and 4, yet the count stops at two: it tells how
    // many points are in use, not how many ticks there are.
    EXPECT_EQ(f.ChosenCount(), 2);
    EXPECT_EQ(f.P1Index(), 1);
    EXPECT_EQ(f.P2Index(), 3);
    EXPECT_TRUE(f.TAx3.Enabled());
    EXPECT_FALSE(f.Frame4.Visible());
    EXPECT_TRUE(f.Text1_9.Visible());
    EXPECT_EQ(f.Label1_10.Caption(), "P2 [C]  ");
    f.List1.Selected(0, false);
    f.List1.Selected(2, false);
    f.List1.Selected(3, false);
    EXPECT_EQ(f.ChosenCount(), 0);
    EXPECT_FALSE(f.Command2.Enabled());
  });
}

// Every mode moves the points and the TIN's vertices alike.
TEST(FTrasla, TranslationModesShiftEveryPointAndTheTin) {
  struct Case {
    const char* name;
    int mode;
    std::vector<int> ticks;
    std::string d;
    P3 target;
    P3 shift;  // of point A
  };
  // Each plan component of a unit step along the diagonal AC. For a distance of 20, C goes from
  // (10, 10) to (14.142, 14.142), so the whole model shifts by 4.142 in X and Y. C's extra 10 m of
  // height plays no part.
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      {"along X", 0, {}, "5", {}, {5, 0, 0}},
      {"along Y, comma decimal", 1, {}, "-2,5", {}, {0, -2.5, 0}},
      {"along Z", 2, {}, "1.25", {}, {0, 0, 1.25}},
      // P2 = C lands 20 from P1 = A along AC; in plan only.
      {"P2 along the line", 3, {0, 2}, "20", {}, {20 * s - 10, 20 * s - 10, 0}},
      {"distance already right", 3, {0, 2}, "14.142135623730951", {}, {0, 0, 0}},
      {"negative distance as its size", 3, {0, 2}, "-20", {}, {20 * s - 10, 20 * s - 10, 0}},
      {"P1 along the line from P2", 4, {0, 1}, "4", {}, {6, 0, 0}},
      {"P1 onto the typed position", 5, {1}, "", {100, 200, 300}, {90, 200, 190}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    const P3 a0 = env.Point(1);
    const P3 d0 = env.Point(4);
    env.Run([&](FTrasla& f) {
      // Ticks come before the option click, since a disabled option ignores a user's click.
      for (int t : c.ticks) f.List1.Selected(t, true);
      platform::OptionButton* tax[] = {&f.TAx0, &f.TAx1, &f.TAx2, &f.TAx3, &f.TAx4, &f.TAx5};
      tax[c.mode]->UserClick();
      f.Text1_3.Text(c.d);
      if (c.mode == 5) {
        EXPECT_TRUE(f.Frame1_1.Visible());
        EXPECT_FALSE(f.Frame2.Visible());
        f.Text1_0.Text(std::to_string(c.target[0]));
        f.Text1_1.Text(std::to_string(c.target[1]));
        f.Text1_2.Text(std::to_string(c.target[2]));
      }
      f.Command1.UserClick();
      // A move that succeeds closes the dialog; refused input leaves it open.
      EXPECT_FALSE(f.Loaded());
    });
    ExpectNear(env.Point(1), {a0[0] + c.shift[0], a0[1] + c.shift[1], a0[2] + c.shift[2]});
    // D is not ticked in any case, so its shift shows that the whole model moves and not just the
    // chosen points.
    ExpectNear(env.Point(4), {d0[0] + c.shift[0], d0[1] + c.shift[1], d0[2] + c.shift[2]});
    EXPECT_TRUE(env.TinHas({d0[0] + c.shift[0], d0[1] + c.shift[1], d0[2] + c.shift[2]}));
    double x0, y0, z0, x1, y1, z1;
    // The extents began at x = 0 and ended at z = 110, so they must follow the vertices by the
    // same shift.
    env.tin().GetExtents(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x0, c.shift[0], 1e-9);
    EXPECT_NEAR(z1, 110 + c.shift[2], 1e-9);
  }
}

TEST(FTrasla, BadInputSaysSoAndMovesNothing) {
  struct Case {
    const char* name;
    int mode;
    std::vector<int> ticks;
    std::string d;
    int roto;  // 1: the roto-translation button
    int message;
  };
  const Case cases[] = {
      {"zero distance", 0, {}, "0", 0, 10323},
      {"no number", 1, {}, "abc", 0, 14800},
      {"two points on one plan position", 3, {0, 3}, "5", 0, 10323},
      {"typed position without a point", 5, {}, "", 0, 10324},
      {"roto-translation without a point", 0, {}, "", 1, 10324},
      // The survey and its TIN went to x = 1e308 and every redraw raised "Overflow".
      {"1e308 along X", 0, {}, "1e308", 0, 14800},
      {"an elevation no survey holds", 2, {}, "-2e6", 0, 14800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    // D sits on A's plan position for the coincident case.
    if (c.ticks == std::vector<int>{0, 3}) env.pt().ChangePoint(4, 0, 0, 50);
    const P3 a0 = env.Point(1);
    // Starts false, so a script that never ran fails the check as well.
    bool stays = false;
    env.Run(
        [&](FTrasla& f) {
          for (int t : c.ticks) f.List1.Selected(t, true);
          if (c.mode == 5) {
            // Chosen while a point was ticked, then the tick went.
            f.List1.Selected(0, true);
            f.TAx5.UserClick();
            f.List1.Selected(0, false);
          }
          // Mode 0 gets no click and keeps the option the dialog opened with.
          if (c.mode == 1) f.TAx1.UserClick();
          if (c.mode == 2) f.TAx2.UserClick();
          if (c.mode == 3) f.TAx3.UserClick();
          f.Text1_3.Text(c.d);
          if (c.roto == 1) {
            f.Command2.UserClick();  // disabled: nothing
            EXPECT_TRUE(f.Loaded());
            // Calling the handler directly goes past the disabled button, so the handler itself
            // must notice that no point is ticked.
            f.Command2_Click();
          } else {
            f.Command1.UserClick();
          }
        },
        &stays);
    EXPECT_TRUE(stays);
    EXPECT_TRUE(env.Said(c.message));
    ExpectNear(env.Point(1), a0);
    EXPECT_TRUE(env.TinHas(a0));
  }
}

TEST(FTrasla, RotoTranslationTurnsClockwiseAboutTheNewFirstPoint) {
  struct Case {
    const char* name;
    int plane;               // RAx index
    std::vector<int> ticks;  // list entries
    P3 newP1, newP2;
    std::string angle;
    std::array<P3, 4> want;
  };
  // Clockwise by 100 gon turns an offset (dx, dy) into (dy, -dx). In the first case C's offset
  // from A, (10, 10), becomes (10, -10), so C ends at (20, -10). The typed 999 has no effect
  // because the XY plane leaves heights alone. With two points the angle is the change of azimuth,
  // 0 - 100 = 300 gon, and the typed 55 is ignored.
  const Case cases[] = {
      // A to (10, 0), then a quarter turn clockwise about it: C (10, 10) -> (20, 0).
      {"one point, XY, 100 gon", 2, {0}, {10, 0, 999}, {}, "100",
       {P3{10, 0, 100}, P3{10, -10, 110}, P3{20, -10, 110}, P3{20, 0, 100}}},
      {"one point, angle 0, pure shift", 2, {0}, {1, 2, 3}, {}, "0",
       {P3{1, 2, 100}, P3{11, 2, 110}, P3{11, 12, 110}, P3{1, 12, 100}}},
      // AB typed along north: the model turns 300 gon (a quarter anticlockwise).
      {"two points give the angle", 2, {0, 1}, {0, 0, 0}, {0, 10, 0}, "55",
       {P3{0, 0, 100}, P3{0, 10, 110}, P3{-10, 10, 110}, P3{-10, 0, 100}}},
      {"two points keeping direction", 2, {0, 1}, {5, 5, 0}, {15, 5, 0}, "",
       {P3{5, 5, 100}, P3{15, 5, 110}, P3{15, 15, 110}, P3{5, 15, 100}}},
      // In the YZ plane X stays: (y, z) of A from (0, 100) to (0, 0), turned 100 gon.
      {"YZ plane keeps X", 0, {0}, {0, 0, 0}, {}, "100",
       {P3{0, 0, 0}, P3{10, 10, 0}, P3{10, 10, -10}, P3{0, 0, -10}}},
      {"XZ plane keeps Y", 1, {0}, {0, 0, 100}, {}, "200",
       {P3{0, 0, 100}, P3{-10, 0, 90}, P3{-10, 10, 90}, P3{0, 10, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    env.Run([&](FTrasla& f) {
      for (int t : c.ticks) f.List1.Selected(t, true);
      f.SSTab1.UserSelect(1);
      EXPECT_TRUE(f.Frame1_2.Visible());
      EXPECT_FALSE(f.Frame3.Visible());
      platform::OptionButton* rax[] = {&f.RAx0, &f.RAx1, &f.RAx2};
      // The plane is picked only with one point ticked; both two-point cases turn in XY.
      if (c.ticks.size() == 1) rax[c.plane]->UserClick();
      // The boxes run backwards: 6, 5, 4 take X, Y, Z of the new P1, and 9, 8, 7 those of the new
      // P2.
      f.Text1_6.Text(std::to_string(c.newP1[0]));
      f.Text1_5.Text(std::to_string(c.newP1[1]));
      f.Text1_4.Text(std::to_string(c.newP1[2]));
      if (c.ticks.size() == 2) {
        f.Text1_9.Text(std::to_string(c.newP2[0]));
        f.Text1_8.Text(std::to_string(c.newP2[1]));
        f.Text1_7.Text(std::to_string(c.newP2[2]));
      }
      f.Text1_10.Text(c.angle);
      f.Command2.UserClick();
    });
    for (std::int32_t i = 1; i <= 4; ++i) {
      SCOPED_TRACE(i);
      const P3& w = c.want[static_cast<std::size_t>(i - 1)];
      ExpectNear(env.Point(i), w);
      EXPECT_TRUE(env.TinHas(w));
    }
  }
}

TEST(FTrasla, CoordinatesJustBelowZeroAfterARotoTranslationAreStoredAsZero) {
  Env env;
  // Only the list's point changes here; the TIN keeps its old corner, which this test does not
  // look at.
  env.pt().ChangePoint(4, 0.0004, -0.0004, 100);
  env.Run([](FTrasla& f) {
    f.List1.Selected(0, true);
    f.SSTab1.UserSelect(1);
    // A moves from x = 0 to -0.0001, a shift of -0.0001 for the model. D's X becomes 0.0004 -
    // 0.0001 = 0.0003 and its Y stays -0.0004 until it is stored as 0. The angle box is left as
    // the dialog filled it.
    f.Text1_6.Text("-0.0001");
    f.Text1_5.Text("0");
    f.Command2.UserClick();
  });
  // A's X and D's Y land in (-0.0005, 0); D's X at 0.0003 stays.
  const P3 a = env.Point(1);
  // Compared exactly, since the stored value must be zero itself; D's small positive X shows that
  // only negatives are pulled to zero.
  EXPECT_EQ(a[0], 0.0);
  const P3 d = env.Point(4);
  EXPECT_NEAR(d[0], 0.0003, 1e-12);
  EXPECT_EQ(d[1], 0.0);
}

}  // namespace translate_test
}  // namespace mdv::commands
