#pragma once
// The move dialog: every point of the active model (and its TIN) moved rigidly, along an
// axis, along the line of two ticked points, onto typed coordinates, or turned in a
// coordinate plane about a ticked point. Angles are in gon (400 to the turn).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/forms.h"

namespace mdv::terrain {
class PointList;
class TriangleMesh;
}  // namespace mdv::terrain
namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

// Azimuth in gon from A to B, clockwise from the north (v) axis towards east (u), and
// the distance into `dist`; 0 for B on A.
double Distaz(double eA, double nA, double eB, double nB, double& dist);
// The angle brought into [0, 399.9999); what lies in [-0.00005, 0) becomes 0.
double Angoli(double a);

class FTrasla : public platform::Form {
 public:
  FTrasla();

  platform::Label Label4{*this, "Label4"};
  platform::ListBox List1{*this, "List1"};
  platform::Label Label2{*this, "Label2"};
  platform::TabControl SSTab1{*this, "SSTab1"};
  // Translation page.
  platform::Frame Frame3{*this, "Frame3"};
  platform::OptionButton TAx0{*this, "TAx", 0};
  platform::OptionButton TAx1{*this, "TAx", 1};
  platform::OptionButton TAx2{*this, "TAx", 2};
  platform::OptionButton TAx3{*this, "TAx", 3};
  platform::OptionButton TAx4{*this, "TAx", 4};
  platform::OptionButton TAx5{*this, "TAx", 5};
  platform::Frame Frame2{*this, "Frame2"};
  platform::Label Label1_0{*this, "Label1", 0};
  platform::TextBox Text1_3{*this, "Text1", 3};
  platform::Frame Frame1_1{*this, "Frame1", 1};
  platform::Label Label1_1{*this, "Label1", 1};
  platform::Label Label1_2{*this, "Label1", 2};
  platform::Label Label1_3{*this, "Label1", 3};
  platform::TextBox Text1_0{*this, "Text1", 0};
  platform::TextBox Text1_1{*this, "Text1", 1};
  platform::TextBox Text1_2{*this, "Text1", 2};
  platform::CommandButton Command1{*this, "Command1"};
  // Roto-translation page.
  platform::Frame Frame1_2{*this, "Frame1", 2};
  platform::Label Label1_4{*this, "Label1", 4};
  platform::Label Label1_5{*this, "Label1", 5};
  platform::Label Label1_6{*this, "Label1", 6};
  platform::Label Label1_9{*this, "Label1", 9};
  platform::TextBox Text1_6{*this, "Text1", 6};
  platform::TextBox Text1_5{*this, "Text1", 5};
  platform::TextBox Text1_4{*this, "Text1", 4};
  platform::Label Label1_10{*this, "Label1", 10};
  platform::TextBox Text1_9{*this, "Text1", 9};
  platform::TextBox Text1_8{*this, "Text1", 8};
  platform::TextBox Text1_7{*this, "Text1", 7};
  platform::Label Label1_7{*this, "Label1", 7};
  platform::TextBox Text1_10{*this, "Text1", 10};
  platform::Frame Frame4{*this, "Frame4"};
  platform::OptionButton RAx0{*this, "RAx", 0};
  platform::OptionButton RAx1{*this, "RAx", 1};
  platform::OptionButton RAx2{*this, "RAx", 2};
  platform::CommandButton Command2{*this, "Command2"};
  platform::Label Label3_0{*this, "Label3", 0};
  platform::Label Label3_1{*this, "Label3", 1};
  platform::Label Label3_2{*this, "Label3", 2};

  // Lists the points (the TIN, when given, moves with them) and reads the ticks once.
  void LoadDati(std::shared_ptr<terrain::PointList> points,
                std::shared_ptr<terrain::TriangleMesh> tin = nullptr);
  // The ticks changed: P1 and P2 are the first two ticked entries in list order.
  void List1_Click();
  void TAx_Click();
  void SSTab1_Click();
  void Command1_Click();
  void Command2_Click();

  std::int32_t ChosenCount() const { return count_; }
  std::int32_t P1Index() const { return p1_; }
  std::int32_t P2Index() const { return p2_; }

 protected:
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;

 private:
  struct Chosen {
    double X = 0, Y = 0, Z = 0;
    std::string Name;
  };
  Chosen Read(std::int32_t index) const;
  std::string PointLine(const char* tag, const Chosen& p) const;
  // Every point (and TIN vertex) through `move`.
  // Moves every point of the survey and its TIN; false, with nothing moved, when a
  // point would go where no survey holds one (the box names `plan` or `height`, the
  // field the move came from).
  template <class F>
  bool MoveAll(F&& move, const std::string& plan, const std::string& height);
  void Release();

  std::shared_ptr<terrain::PointList> pt_;
  std::shared_ptr<terrain::TriangleMesh> tin_;
  std::int32_t count_ = 0;
  std::int32_t p1_ = 0, p2_ = 0;
  Chosen P1_, P2_;
};

// The dialog on the active model, shown modally; nothing without one.
void ShowTranslationDialog(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
