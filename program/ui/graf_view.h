#pragma once
// The drawing window's view: the drawing box P with its two scroll bars, the 3D preview
// box P3D, the settings panel PInfo (the grid, the tree, the strip of buttons and the
// description label) and the splitter xdrag, each placed where the model's layout puts
// it. A resize of the view is the model's Form_Resize; a drop of the splitter is its
// xdrag_DragDrop.

#include <memory>

class QWidget;

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::program::ui {

std::unique_ptr<QWidget> MakeGrafView(drawing_window::GrafWindow& graf);

}  // namespace mdv::program::ui
