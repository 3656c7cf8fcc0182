/*
 * Lets the user browse folders, preview a picture and set its insertion point and scale. The
 * RasterRequest record carries the data both ways: InstallRasterImport fills it from the window's
 * PictureRecord, shows the form modally and copies the result back. Clicking a file loads it,
 * works out its size in world units and refills the grid; grid edits then return to the record
 * through Recompute. An empty file name on return means that no picture was accepted.
 */
#include "program/commands/raster_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/picture_file.h"
#include "drawing/canvas/plandrix.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"

namespace mdv::commands {

RasterRequestRecord RasterRequest;

namespace {

namespace fs = std::filesystem;
using program::GetLangString;

constexpr std::int32_t kPalette9 = 0xFF0000;  // (0, 0, 255)

// "*" and "?" against a name, without regard to case.
bool Matches(std::string_view pattern, std::string_view name) {
  // p and n walk the pattern and the name; star remembers the latest "*" and mark the place in the
  // name where its run ends. For "*.jpg" against "a.b.jpg", the "." at index 1 matches but "j"
  // fails on "b", so the star takes one more character and matching resumes, until the second "."
  // leads to the end.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  auto same = [](char a, char b) {
    // tolower is defined only for unsigned char values and EOF, so bytes above 127 need the cast
    // where char is signed.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++, mark = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star swallows one more character and the pattern restarts just
      // after it. Earlier stars need no retry.
      p = star + 1, n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the name used up, only trailing stars may remain in the pattern; "a*" matches "a", "a?"
  // does not.
  return p == pattern.size();
}

// Returns the bare names of either the subfolders or the files; the pattern applies to files only.
// A folder that cannot be read gives an empty list, and an error midway ends the list early, with
// no exception from the directory walk.
std::vector<std::string> Entries(const std::string& folder, bool folders, std::string_view pattern) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    const bool is_dir = it->is_directory(kind);
    if (kind || is_dir != folders) continue;
    const std::string name = it->path().filename().string();
    if (folders || Matches(pattern, name)) out.push_back(name);
  }
  // The directory walk has no defined order. Names that differ only in case fall back to a plain
  // comparison, so "A" comes before "a" each time.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    const int c = base::CompareNoCase(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  return out;
}

// Rounds to the nearest pixel: 6360 twips at 15 twips a pixel give 424.
int Pixels(float twips, float per_pixel) { return static_cast<int>(std::lround(twips / per_pixel)); }

}  // namespace

std::string RasterImageFolder() {
  std::string base;
  // A relative XDG_DATA_HOME is ignored and HOME is tried next.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    base = fs::temp_directory_path().string();
  }
  const std::string folder = base + "/mendrova/Image";
  std::error_code ec;
  // A failure to create the folder is not reported here; SetDirPath ignores a path that is not a
  // directory.
  fs::create_directories(folder, ec);
  return folder;
}

ImportaRaster::ImportaRaster(drawing::Plandrix* canvas) : platform::Form("ImportaRaster"), canvas_(canvas) {
  Resize(10320, 7320);
  DirList.Move(120, 120, 3000, 2760);
  FilList.Move(120, 3000, 3000, 3000);
  cboPattern.Move(120, 6120, 3000, 315);
  cboPattern.Style(2);
  Frame2.Tag("10340");
  Frame2.Move(3240, 60, 6900, 3960);
  for (platform::Control* c : std::initializer_list<platform::Control*>{&picViewZ, &HscrView, &VScrView})
    c->Container(&Frame2);
  picViewZ.Move(120, 240, 6360, 3360);
  HscrView.Move(120, 3600, 6360, 255);
  VScrView.Move(6480, 240, 255, 3360);
  Frame3.Tag("10341");
  Frame3.Move(3240, 4080, 4920, 2760);
  GridLeft = 3360, GridTop = 4320, GridWidth = 4680, GridHeight = 2400;
  Command1_0.Visible(false);
  Command1_1.Tag("10008");
  Command1_1.Move(8400, 4260, 1740, 420);
  Command1_2.Tag("10003");
  Command1_2.Move(8400, 4800, 1740, 420);

  DirList.DblClick = [this] { DirList_DblClick(); };
  FilList.Click = [this] { FilList_Click(); };
  cboPattern.Click = [this] { cboPattern_Click(); };
  HscrView.Change = HscrView.Scroll = [this] { Scroll_Change(); };
  VScrView.Change = VScrView.Scroll = [this] { Scroll_Change(); };
  picViewZ.Resize = picViewZ.Paint = [this] { DrawPreview(); };
  Command1_1.Click = [this] { Command1_Click(1); };
  Command1_2.Click = [this] { Command1_Click(2); };
  Flex.AfterEdit = [this](int row, int col) { Flex_AfterEdit(row, col); };
  // Only the value column can be edited, and not in rows 4 and 5, which show the unit size worked
  // out from the loaded picture.
  Flex.BeforeEdit = [](int row, int col, bool& cancel) { cancel = col != 1 || row == 4 || row == 5; };
}

ImportaRaster::~ImportaRaster() = default;

void ImportaRaster::Form_Load() {
  Caption(GetLangString(10339, "Immagine"));
  Frame2.Caption(GetLangString(10340));
  Frame3.Caption(GetLangString(10341));
  Command1_1.Caption(GetLangString(10008));
  Command1_2.Caption(GetLangString(10003));
  Flex.Cols(2);
  Flex.Rows(8);
  Flex.FixedRows(0);
  Flex.FixedCols(1);
  Flex.ColWidth(0, 2400);
  Flex.ColWidth(1, 2000);
  Flex.Editable(2);
  // Held until the lists are set up, so that a file click during loading does not overwrite the
  // record's place and size from the grid.
  loading_ = true;
  for (const char* p : {"*.jpg", "*.bmp", "*.*"}) cboPattern.AddItem(p);
  cboPattern.ListIndex(0);
  SetDirPath(RasterImageFolder());
  RasterRequestRecord& r = RasterRequest;
  if (r.Mode == 2) {
    // The picture's own folder and file (stored paths may use "\").
    std::string path = r.FileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
      SetDirPath(slash == 0 ? "/" : path.substr(0, slash));
      // Compared in folded case, so a stored "PHOTO.JPG" finds "photo.jpg" in the list.
      const std::string name = base::FoldCase(path.substr(slash + 1));
      auto find = [&] {
        for (int i = 0; i < FilList.ListCount(); ++i)
          if (base::FoldCase(FilList.List(i)) == name) return i;
        return -1;
      };
      // A picture the first pattern hides is shown under "*.*".
      if (find() < 0) cboPattern.ListIndex(2);
      if (const int i = find(); i >= 0) FilList.ListIndex(i);
    }
  } else {
    // A new picture starts at the insertion point kept in the settings. If the text of xo is not a
    // number, yo is not read either, and both keep the values the record already had.
    try {
      r.XO = static_cast<float>(program::ToDouble(
          base::Variant(platform::Settings().Get(program::kAppKey, "Settings", "xo", "0"))));
      r.YO = static_cast<float>(program::ToDouble(
          base::Variant(platform::Settings().Get(program::kAppKey, "Settings", "yo", "0"))));
    } catch (const base::Error&) {
    }
  }
  loading_ = false;
  FillGrid();
}

void ImportaRaster::Form_Unload(int& /*Cancel*/) {
  // Only OK names a file; Close and the close box cancel.
  if (!ok_) RasterRequest.FileName.clear();
}

// A path that is not a directory leaves the lists and preview as they were. dir_ is set before the
// fills because both read it.
void ImportaRaster::SetDirPath(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  dir_ = folder;
  FillDirs();
  FillFiles();
  ClearPreview();
}

// Row 0 is the folder itself, then ".." unless the folder is the root, then the subfolders.
// DirList_DblClick relies on this order.
void ImportaRaster::FillDirs() {
  DirList.Clear();
  DirList.AddItem(dir_);
  if (fs::path(dir_).has_relative_path()) DirList.AddItem("..");
  for (std::string& name : Entries(dir_, true, {})) DirList.AddItem(std::move(name));
}

void ImportaRaster::FillFiles() {
  FilList.Clear();
  const std::string pattern = cboPattern.ListIndex() >= 0 ? cboPattern.List(cboPattern.ListIndex()) : "*.*";
  // "*.*" is every file, as the toolkit's list took it, names without a dot included.
  for (std::string& name : Entries(dir_, false, pattern == "*.*" ? "*" : pattern))
    FilList.AddItem(std::move(name));
}

void ImportaRaster::DirList_DblClick() {
  const int i = DirList.ListIndex();
  // Covers both no selection (-1) and row 0, the folder already shown.
  if (i <= 0) return;
  const std::string item = DirList.List(i);
  SetDirPath(item == ".." ? fs::path(dir_).parent_path().string() : (fs::path(dir_) / item).string());
}

void ImportaRaster::cboPattern_Click() {
  // The pattern is first selected while the form loads, before a folder is set; there is nothing
  // to list then.
  if (!dir_.empty()) FillFiles();
}

// Drops the picture and puts the place back to the top left corner at the size of the view box, so
// the next picture starts unscrolled.
void ImportaRaster::ClearPreview() {
  picture_.reset();
  HscrView.SetRange(0, 0);
  VScrView.SetRange(0, 0);
  const float tx = platform::Screen().TwipsPerPixelX(), ty = platform::Screen().TwipsPerPixelY();
  picViewX = {0, 0, Pixels(picViewZ.Width(), tx), Pixels(picViewZ.Height(), ty)};
  DrawPreview();
}

void ImportaRaster::FilList_Click() {
  const int i = FilList.ListIndex();
  if (i < 0) return;
  std::string full = dir_;
  if (full.empty() || full.back() != '/') full += '/';
  full += FilList.List(i);
  // Cleared before the load, so a file that fails leaves an empty preview. clicked_ and the unit
  // size change only once the bitmap's dimensions have been read.
  ClearPreview();
  std::shared_ptr<drawing::PictureObject> picture;
  try {
    picture = drawing::LoadPicture(full);
  } catch (const base::Error&) {
    platform::Host().MessageBox(GetLangString(10350), platform::kMbOkOnly, "Mendrova");
    return;
  }
  platform::gdi::BITMAP info;
  if (!picture || platform::gdi::GetObject(picture->BitmapHandle(), sizeof info, &info) == 0) {
    platform::Host().MessageBox(GetLangString(10350), platform::kMbOkOnly, "Mendrova");
    return;
  }
  picture_ = picture;
  clicked_ = full;
  // abs accepts a height given as negative.
  const int w = info.bmWidth, h = std::abs(info.bmHeight);
  picViewX.Width = w, picViewX.Height = h;
  Caption("w=" + std::to_string(w) + "  h=" + std::to_string(h) + " Pixel");
  const float tx = platform::Screen().TwipsPerPixelX(), ty = platform::Screen().TwipsPerPixelY();
  const int view_w = Pixels(picViewZ.Width(), tx), view_h = Pixels(picViewZ.Height(), ty);
  // The range is the part that does not fit: a picture 1000 pixels wide in a view of 424 scrolls
  // from 0 to 576, and a narrower one gets 0 and a disabled bar.
  HscrView.SetRange(0, std::max(0, w - view_w));
  HscrView.Enabled(w > view_w);
  VScrView.SetRange(0, std::max(0, h - view_h));
  VScrView.Enabled(h > view_h);
  RasterRequestRecord& r = RasterRequest;
  if (canvas_ != nullptr) {
    // Subtracting the converted zero point cancels the canvas origin and leaves a length; abs
    // makes it independent of the axis direction.
    r.UnitWidth = std::abs(canvas_->xPixToPt(static_cast<float>(w)) - canvas_->xPixToPt(0));
    r.UnitHeight = std::abs(canvas_->yPixToPt(static_cast<float>(h)) - canvas_->yPixToPt(0));
  } else {
    r.UnitWidth = w, r.UnitHeight = h;
  }
  DrawPreview();
  // While the window loads, the edited picture keeps its place and size: the grid has
  // no values yet to read them back from.
  if (loading_) return;
  // The order matters: FillGrid puts the ratio back to 1 and 1 and writes the insertion point,
  // then Recompute reads those cells, so a newly clicked picture gets its unit size.
  FillGrid();
  Recompute();
}

void ImportaRaster::Scroll_Change() {
  // The place moves against the bar: a bar at 100 gives Left = -100, which DrawPreview turns into
  // a source offset of 100.
  picViewX.Left = -HscrView.Value();
  picViewX.Top = -VScrView.Value();
  DrawPreview();
}

void ImportaRaster::DrawPreview() {
  platform::HostSurface* box = picViewZ.Surface();
  if (box == nullptr) return;
  box->BackColor(0xFFFFFF);
  box->Cls();
  if (picture_) {
    const platform::gdi::HDC source = platform::gdi::CreateCompatibleDC(box->hDC());
    const platform::gdi::HGDIOBJ old = platform::gdi::SelectObject(source, picture_->BitmapHandle());
    // Copies from the scrolled offset to the picture's far edge: with Width 1000 and Left -100,
    // 900 pixels starting at source column 100. What exceeds the view box is clipped by the device
    // context.
    platform::gdi::BitBlt(box->hDC(), 0, 0, picViewX.Width + picViewX.Left, picViewX.Height + picViewX.Top, source,
                          -picViewX.Left, -picViewX.Top, platform::gdi::SRCCOPY);
    // The bitmap belongs to picture_, so it is taken out of the memory context before that context
    // is deleted.
    platform::gdi::SelectObject(source, old);
    platform::gdi::DeleteDC(source);
  }
  box->Refresh();
}

// Rows 0 and 1 hold the scale ratio, 2 and 3 the insertion point, 4 and 5 the unit size, 6 and 7
// the resulting size. Recompute reads and writes by these numbers, and the labels are string 10342
// plus the row, so rows and strings must stay in step.
void ImportaRaster::FillGrid() {
  const RasterRequestRecord& r = RasterRequest;
  auto num = [](double v) { return program::FormatNum(base::Variant(v)); };
  const std::string values[8] = {"1", "1", num(r.XO), num(r.YO), num(r.UnitWidth), num(r.UnitHeight),
                                 num(r.Width), num(r.Height)};
  for (int row = 0; row < 8; ++row) {
    Flex.TextMatrix(row, 0, GetLangString(10342 + row));
    Flex.TextMatrix(row, 1, values[row]);
  }
}

void ImportaRaster::Recompute() {
  RasterRequestRecord& r = RasterRequest;
  auto cell = [this](int row) { return program::ToDouble(base::Variant(std::string(Flex.TextMatrix(row, 1)))); };
  r.XO = static_cast<float>(cell(2));
  r.YO = static_cast<float>(cell(3));
  const double a = cell(0), b = cell(1);
  // A zero in either ratio cell keeps the previous size and avoids dividing by zero; the insertion
  // point has already been taken over.
  if (a == 0 || b == 0) return;
  // The size is the unit size times row 0 over row 1: 3 and 2 with a unit width of 100 give 150.
  r.Width = static_cast<float>(a / b * r.UnitWidth);
  r.Height = static_cast<float>(a / b * r.UnitHeight);
  Flex.TextMatrix(6, 1, program::FormatNum(base::Variant(static_cast<double>(r.Width))));
  Flex.TextMatrix(7, 1, program::FormatNum(base::Variant(static_cast<double>(r.Height))));
  for (int row : {6, 7}) {
    Flex.CellFontBold(row, 1, true);
    Flex.CellForeColor(row, 1, kPalette9);
  }
}

void ImportaRaster::Flex_AfterEdit(int Row, int /*Col*/) {
  if (Row >= 0 && Row <= 3) Recompute();
}

void ImportaRaster::Command1_Click(int Index) {
  // Set before Unload, because Form_Unload clears the file name unless ok_ is true. OK with no
  // picture ever loaded also gives an empty name, as a cancel does.
  ok_ = Index == 1;
  RasterRequest.FileName = ok_ ? clicked_ : std::string();
  Unload();
}

void InstallRasterImport(drawing_window::GrafWindow& Graf) {
  // The handler keeps this pointer, so the window must outlive the seam.
  drawing_window::GrafWindow* g = &Graf;
  g->SetSeam("ImportaRaster", [g] {
    drawing_window::PictureRequest& p = g->PictureRecord;
    RasterRequestRecord& r = RasterRequest;
    // Starts from a blank record, so nothing from an earlier picture carries over into a new one.
    r = RasterRequestRecord{};
    r.Mode = p.Mode;
    if (p.Mode == 2) {
      r.FileName = p.FileName;
      r.XO = static_cast<float>(p.X), r.YO = static_cast<float>(p.Y);
      r.Width = static_cast<float>(p.Width), r.Height = static_cast<float>(p.Height);
    }
    ImportaRaster window(g->doc().CAD.get());
    platform::Host().ShowForm(window, true);
    // The place and size are copied back even after a cancel, so the empty FileName is what tells
    // the two outcomes apart.
    p.FileName = r.FileName;
    p.X = r.XO, p.Y = r.YO, p.Width = r.Width, p.Height = r.Height;
  });
}

}  // namespace mdv::commands
