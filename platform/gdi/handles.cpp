// The handle table: one for the process, so every library that links the platform sees
// the same objects behind the same numbers. A handle is (generation << 20) | slot; the
// generation moves on when a slot is freed, so a stale handle never reaches the object
// that reuses its slot (until the 12-bit generation wraps, 4095 reuses later).

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {
namespace {

// Creates, selects, queries and deletes drawing objects that callers know only by number. A
// creation call builds an object and passes it through Register to Table::Add, which takes
// ownership and returns its handle. SelectObject stores such a handle in the DC and counts the
// selection, and DeleteObject reads that count to decide between freeing now, postponing and
// refusing. Stock objects are made together with the table on its first use and stay alive when
// deleted.
constexpr std::uint32_t kSlotBits = kHandleSlotBits;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
// Keeps a generation to 12 bits, so that shifted above the slot number it still fits a 32-bit
// handle.
constexpr std::uint32_t kGenerationMask = 0xFFF;

// Stock indexes as GetStockObject numbers them, plus the default bitmap of a memory DC,
// which only SelectObject ever hands out.
constexpr int kStockBitmap = 21;
constexpr int kStockCount = 22;

std::unique_ptr<Object> StockPen(int style, COLORREF color) {
  auto p = std::make_unique<PenObj>();
  p->pen.lopnStyle = static_cast<std::uint32_t>(style);
  p->pen.lopnWidth = POINT{0, 0};
  p->pen.lopnColor = color;
  return p;
}
std::unique_ptr<Object> StockBrush(std::uint32_t style, COLORREF color) {
  auto b = std::make_unique<BrushObj>();
  b->brush.lbStyle = style;
  b->brush.lbColor = color;
  return b;
}
// strncpy pads with zeros, so the name ends properly as long as a stock face name is shorter than
// LF_FACESIZE - 1.
std::unique_ptr<Object> StockFont(const char* face, int height, int weight) {
  auto f = std::make_unique<FontObj>();
  f->font.lfHeight = height;
  f->font.lfWeight = weight;
  std::strncpy(f->font.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

class Table {
 public:
  Table() : slots_(handle_slots) {
    slots_.resize(1);  // slot 0 is the null handle
    // Indexes that get no AddStock call below keep 0, and Stock then reports them as the null
    // handle.
    stock_.fill(0);
    AddStock(WHITE_BRUSH, StockBrush(BS_SOLID, RGB(255, 255, 255)));
    AddStock(LTGRAY_BRUSH, StockBrush(BS_SOLID, RGB(192, 192, 192)));
    AddStock(GRAY_BRUSH, StockBrush(BS_SOLID, RGB(128, 128, 128)));
    AddStock(DKGRAY_BRUSH, StockBrush(BS_SOLID, RGB(64, 64, 64)));
    AddStock(BLACK_BRUSH, StockBrush(BS_SOLID, RGB(0, 0, 0)));
    AddStock(NULL_BRUSH, StockBrush(BS_NULL, 0));
    AddStock(WHITE_PEN, StockPen(PS_SOLID, RGB(255, 255, 255)));
    AddStock(BLACK_PEN, StockPen(PS_SOLID, 0));
    AddStock(NULL_PEN, StockPen(PS_NULL, 0));
    AddStock(OEM_FIXED_FONT, StockFont("Courier New", 12, FW_NORMAL));
    AddStock(ANSI_FIXED_FONT, StockFont("Courier New", 12, FW_NORMAL));
    AddStock(ANSI_VAR_FONT, StockFont("MS Sans Serif", 12, FW_NORMAL));
    AddStock(SYSTEM_FONT, StockFont("System", 16, FW_BOLD));
    AddStock(DEVICE_DEFAULT_FONT, StockFont("System", 16, FW_BOLD));
    AddStock(SYSTEM_FIXED_FONT, StockFont("Courier New", 16, FW_NORMAL));
    AddStock(DEFAULT_GUI_FONT, StockFont("MS Shell Dlg", -11, FW_NORMAL));
    AddStock(kStockBitmap, MakeBitmap(1, 1, 1, false, false));
  }

  // Takes ownership and returns the new handle, or 0 for a null object or a full table, in which
  // case the object is destroyed on return. With 20 slot bits, generation 1 in slot 5 gives (1 <<
  // 20) | 5 = 0x100005.
  HGDIOBJ Add(std::unique_ptr<Object> object) {
    if (!object) return 0;
    std::uint32_t index;
    if (!free_.empty()) {
      // The slot freed last is reused first; its generation was already advanced by Remove, so the
      // new handle differs from the old one.
      index = free_.back();
      free_.pop_back();
    } else {
      // The largest index a handle can hold is kSlotMask, so growth stops once that slot exists;
      // one more would spill into the generation bits.
      if (slots_.size() > kSlotMask) return 0;
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    HandleSlot& s = slots_[index];
    s.object = std::move(object);
    return (s.generation << kSlotBits) | index;
  }

  // Destroys the object whatever its select_count; DeleteObject checks the count before coming
  // here. A handle that no longer resolves is ignored, which keeps a slot from entering free_
  // twice.
  void Remove(HGDIOBJ handle) {
    if (!Lookup(handle)) return;
    const std::uint32_t index = handle & kSlotMask;
    HandleSlot& s = slots_[index];
    s.object.reset();
    s.generation = (s.generation + 1) & kGenerationMask;
    // Generation 0 is skipped on wrapping: 0xFFF + 1 masks to 0 and becomes 1. A reused slot's
    // handle therefore always has a nonzero upper part.
    if (s.generation == 0) s.generation = 1;
    free_.push_back(index);
  }

  HGDIOBJ Stock(int index) const {
    return (index >= 0 && index < kStockCount) ? stock_[static_cast<std::size_t>(index)] : 0;
  }

 private:
  // Calls Add directly because it runs inside the constructor: going through Register would enter
  // GetTable again while its static table is still being initialised. The stock flag is set before
  // ownership moves away.
  void AddStock(int index, std::unique_ptr<Object> object) {
    object->stock = true;
    stock_[static_cast<std::size_t>(index)] = Add(std::move(object));
  }

  // A reference to handle_slots, not a vector of its own, so changes made here are seen by
  // whatever else reads that store.
  std::vector<HandleSlot>& slots_;
  std::vector<std::uint32_t> free_;
  std::array<HGDIOBJ, kStockCount> stock_;
};

// The table and its stock objects come into being on the first call.
Table& GetTable() {
  static Table table;
  return table;
}

}  // namespace

HGDIOBJ Register(std::unique_ptr<Object> object) { return GetTable().Add(std::move(object)); }
void Free(HGDIOBJ handle) { GetTable().Remove(handle); }
HGDIOBJ StockHandle(int index) { return GetTable().Stock(index); }
HGDIOBJ DefaultBitmap() { return GetTable().Stock(kStockBitmap); }


}  // namespace detail

// The upper bound hides kStockBitmap, which Stock itself would return; negative indexes pass this
// test and are turned into 0 by Stock.
HGDIOBJ GetStockObject(int index) {
  if (index == 9 || index == 15 || index > DEFAULT_GUI_FONT) return 0;
  return detail::StockHandle(index);
}

// Returns the handle that was selected before, or 0 on failure. Regions take another path: they go
// to SelectClipRgn, no select_count is raised here, and the result is that call's code, or
// GDI_ERROR without a DC.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  detail::DcObj* d = detail::LookupDc(dc);
  detail::Object* o = detail::Lookup(object);
  if (o && o->kind == detail::Kind::kRegion) {
    return d ? static_cast<HGDIOBJ>(SelectClipRgn(dc, object)) : GDI_ERROR;
  }
  // An object awaiting deletion cannot be selected again, not even into the DC that still holds
  // it.
  if (!d || !o || o->delete_pending) return 0;
  HGDIOBJ* slot = nullptr;
  switch (o->kind) {
    case detail::Kind::kPen:
      slot = &d->pen;
      break;
    case detail::Kind::kBrush:
      slot = &d->brush;
      break;
    case detail::Kind::kFont:
      slot = &d->font;
      break;
    case detail::Kind::kBitmap:
      // A bitmap lives in one DC at a time (the stock 1 x 1 bitmap excepted).
      if (!o->stock && o->select_count > 0 && d->bitmap != object) return 0;
      slot = &d->bitmap;
      break;
    default:
      return 0;
  }
  const HGDIOBJ previous = *slot;
  // Reselecting the current object leaves the count, the recorder and the clip untouched.
  if (previous == object) return previous;
  *slot = object;
  ++o->select_count;
  if (d->recorder && o->kind != detail::Kind::kBitmap) d->recorder->SelectObject(object);
  // The cached clip is resolved against the surface of the selected bitmap, so a new bitmap makes
  // it stale.
  if (o->kind == detail::Kind::kBitmap) detail::InvalidateClip(*d);
  // Done last, when the DC already holds the new handle and no longer depends on the old object.
  detail::Release(previous);
  return previous;
}

// A selected pen, brush or font is only marked and the call succeeds; the DC can go on drawing
// with it. A selected bitmap is refused instead, and a stock object reports success with nothing
// done.
bool DeleteObject(HGDIOBJ object) {
  detail::Object* o = detail::Lookup(object);
  if (!o || o->kind == detail::Kind::kDC || o->delete_pending) return false;
  if (o->stock) return true;
  if (o->select_count > 0) {
    if (o->kind == detail::Kind::kBitmap) return false;
    o->delete_pending = true;
    return true;
  }
  detail::Free(object);
  return true;
}

namespace {

// A null out asks for the size needed. A buffer that is too small gets nothing and yields 0, never
// a partial copy.
template <class T>
int CopyOut(const T& value, int size, void* out) {
  if (!out) return static_cast<int>(sizeof(T));
  if (size < static_cast<int>(sizeof(T))) return 0;
  std::memcpy(out, &value, sizeof(T));
  return static_cast<int>(sizeof(T));
}

}  // namespace

int GetObject(HGDIOBJ object, int size, void* out) {
  detail::Object* o = detail::Lookup(object);
  if (!o || o->delete_pending) return 0;
  switch (o->kind) {
    case detail::Kind::kBitmap: {
      const auto* b = static_cast<const detail::BitmapObj*>(o);
      // For a bitmap that is not a DIB section, 10 pixels at 1 bit give (10 + 15) / 16 * 2 = 2
      // bytes per row, and 3 pixels at 24 bits give (72 + 15) / 16 * 2 = 10.
      BITMAP bm;
      bm.bmWidth = b->surface.width;
      bm.bmHeight = b->surface.height;
      bm.bmBitsPixel = static_cast<std::uint16_t>(b->bits_per_pixel);
      // Device-dependent bitmaps report word-aligned rows, DIB sections their real rows.
      bm.bmWidthBytes = b->dib ? b->stride : ((b->surface.width * b->bits_per_pixel + 15) / 16) * 2;
      bm.bmBits = b->dib ? b->bits : nullptr;
      return CopyOut(bm, size, out);
    }
    case detail::Kind::kPen:
      return CopyOut(static_cast<const detail::PenObj*>(o)->pen, size, out);
    case detail::Kind::kBrush:
      return CopyOut(static_cast<const detail::BrushObj*>(o)->brush, size, out);
    case detail::Kind::kFont:
      return CopyOut(static_cast<const detail::FontObj*>(o)->font, size, out);
    default:
      return 0;
  }
}

int GetObjectType(HGDIOBJ object) {
  detail::Object* o = detail::Lookup(object);
  if (!o || o->delete_pending) return 0;
  switch (o->kind) {
    case detail::Kind::kDC:
      return OBJ_MEMDC;
    case detail::Kind::kBitmap:
      return OBJ_BITMAP;
    case detail::Kind::kPen:
      return OBJ_PEN;
    case detail::Kind::kBrush:
      return OBJ_BRUSH;
    case detail::Kind::kFont:
      return OBJ_FONT;
    case detail::Kind::kRegion:
      return OBJ_REGION;
  }
  return 0;
}

// Reads the DC's slots without checking the objects, so a pen deleted while selected is still
// returned here although GetObject already answers 0 for it.
HGDIOBJ GetCurrentObject(HDC dc, int object_type) {
  const detail::DcObj* d = detail::LookupDc(dc);
  if (!d) return 0;
  switch (object_type) {
    case OBJ_PEN:
      return d->pen;
    case OBJ_BRUSH:
      return d->brush;
    case OBJ_FONT:
      return d->font;
    case OBJ_BITMAP:
      return d->bitmap;
    default:
      return 0;
  }
}

HPEN CreatePenIndirect(const LOGPEN& pen) {
  if (pen.lopnStyle > static_cast<std::uint32_t>(PS_INSIDEFRAME)) return 0;
  auto p = std::make_unique<detail::PenObj>();
  p->pen = pen;
  // Negative widths become 0, and GetObject later reports the adjusted value, not the one passed
  // in.
  p->pen.lopnWidth.x = std::max(0, pen.lopnWidth.x);
  p->pen.lopnWidth.y = 0;
  return detail::Register(std::move(p));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < 0) return 0;
  LOGPEN lp;
  lp.lopnStyle = static_cast<std::uint32_t>(style);
  lp.lopnWidth = POINT{width, 0};
  lp.lopnColor = color;
  return CreatePenIndirect(lp);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<detail::BrushObj>();
  b->brush.lbStyle = BS_SOLID;
  // Only the three colour bytes are kept: 0x02FF0000 is stored as 0x00FF0000.
  b->brush.lbColor = color & 0x00FFFFFFu;
  return detail::Register(std::move(b));
}

HFONT CreateFontIndirect(const LOGFONT& font) {
  auto f = std::make_unique<detail::FontObj>();
  f->font = font;
  // The caller's array may fill all its bytes without a terminator, so one is forced into the last
  // place.
  f->font.lfFaceName[LF_FACESIZE - 1] = '\0';
  return detail::Register(std::move(f));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 std::uint32_t italic, std::uint32_t underline, std::uint32_t strike_out,
                 std::uint32_t char_set, std::uint32_t out_precision, std::uint32_t clip_precision,
                 std::uint32_t quality, std::uint32_t pitch_and_family,
                 std::string_view face_name) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfStrikeOut = strike_out ? 1 : 0;
  lf.lfCharSet = static_cast<std::uint8_t>(char_set);
  lf.lfOutPrecision = static_cast<std::uint8_t>(out_precision);
  lf.lfClipPrecision = static_cast<std::uint8_t>(clip_precision);
  lf.lfQuality = static_cast<std::uint8_t>(quality);
  lf.lfPitchAndFamily = static_cast<std::uint8_t>(pitch_and_family);
  // Cut to 31 bytes without splitting a UTF-8 sequence.
  std::size_t n = std::min<std::size_t>(face_name.size(), LF_FACESIZE - 1);
  // face_name[n] is the first byte cut off; while it is a continuation byte the cut moves back to
  // the start of that character. With 30 ASCII bytes and a two-byte character, n goes from 31 to
  // 30 and the whole character is dropped. A name that fits has n equal to its size, and the
  // second test then prevents a read past its end.
  while (n > 0 && n < face_name.size() &&
         (static_cast<unsigned char>(face_name[n]) & 0xC0) == 0x80) {
    --n;
  }
  std::memcpy(lf.lfFaceName, face_name.data(), n);
  lf.lfFaceName[n] = '\0';
  return CreateFontIndirect(lf);
}

}  // namespace mdv::platform::gdi
