#include "program/ui/command_views.h"

#include <QTableView>
#include <QWidget>

#include <cmath>
#include <memory>

#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/flex_grid_view.h"
#include "platform/qt/form_view.h"
#include "platform/qt/qt_host.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/info_table.h"
#include "program/commands/layer_commands.h"

namespace mdv::program::ui {

namespace {

int Px(float twips, float per_pixel) { return static_cast<int>(std::lround(twips / per_pixel)); }

}  // namespace

void RegisterCommandViews() {
  auto* host = dynamic_cast<platform::qt::QtHost*>(&platform::Host());
  if (host == nullptr) return;
  // The format editor: the generic view with the column grid inside its frame's area.
  host->RegisterView("fImp", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& editor = static_cast<commands::fImp&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    QTableView* grid = platform::qt::MakeFlexGridView(editor.Flex1, view.get());
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(editor.GridLeft, tx), Px(editor.GridTop, ty), Px(editor.GridWidth, tx),
                      Px(editor.GridHeight, ty));
    grid->setObjectName("Flex1");
    grid->raise();
    return view;
  });
  host->RegisterView("frmLayers", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& layers = static_cast<commands::frmLayers&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    QTableView* grid = platform::qt::MakeFlexGridView(layers.Flex, view.get());
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(layers.GridLeft, tx), Px(layers.GridTop, ty), Px(layers.GridWidth, tx),
                      Px(layers.GridHeight, ty));
    return view;
  });
  host->RegisterView("fDett", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& table = static_cast<commands::fDett&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    QTableView* grid = platform::qt::MakeFlexGridView(table.Flex, view.get());
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(table.GridLeft, tx), Px(table.GridTop, ty), Px(table.GridWidth, tx),
                      Px(table.GridHeight, ty));
    grid->setObjectName("Flex");
    return view;
  });
}

}  // namespace mdv::program::ui
