#pragma once
// The data browser as the command opens it on a drawing window, its tree clicked and its
// cells edited as a user does. A test's fixture derives from it after the window's
// environment, so the browser goes before the window.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/flex_grid.h"
#include "program/commands/data_browser.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"

namespace mdv::test {

struct BrowserDriver {
  std::unique_ptr<commands::frmGrid> browser;

  commands::frmGrid& OpenBrowser(drawing_window::GrafWindow& graf) {
    browser = std::make_unique<commands::frmGrid>(graf);
    browser->Load();
    browser->LoadObject(graf.doc().MeshCollection);
    browser->LoadObjects();
    return *browser;
  }
  void Click(const std::string& key) {
    const int node = browser->TV.FindKey(key);
    ASSERT_GE(node, 0) << key;
    browser->TV_NodeClick(node);
  }
  static void Edit(platform::FlexGrid& g, int row, int col, const std::string& text) {
    ASSERT_TRUE(g.UserBeginEdit(row, col)) << row << "," << col;
    g.UserEndEdit(row, col, text);
  }
};

}  // namespace mdv::test
