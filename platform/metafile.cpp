// The metafile recorder: a gdi::Recorder per metafile DC turns the calls into records of
// the plain (16-bit word) or enhanced (32-bit) layout, kept in memory until the close.

#include "platform/metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/utf8.h"
#include "platform/byte_writer_p.h"

namespace mdv::platform {

namespace {

// ---- Little-endian byte building ---------------------------------------------------------

void PutI32(std::string& b, std::int32_t v) { PutU32(b, static_cast<std::uint32_t>(v)); }
// Copies the bit pattern rather than converting the number: 1.0f goes out as 0x3F800000.
void F32(std::string& b, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  PutU32(b, u);
}
// Plain metafiles hold 16-bit coordinates; larger ones are held to the range rather than
// wrapped to the other side of the picture.
std::uint16_t Word16(std::int64_t v) {
  // 40000 becomes 32767 and -40000 becomes -32768; a bare cast would turn 40000 into -25536. The
  // 64-bit parameter lets callers pass sums and differences that would not fit in 32 bits.
  v = std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max());
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}

// Decodes UTF-8 by taking the number of continuation bytes from the lead byte. For C3 A9, n is 1,
// the lead gives 3, and (3 << 6) | 0x29 is U+00E9.
std::u32string TextToUtf32(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80                ? 0
                  : (c & 0xE0) == 0xC0 ? 1
                  : (c & 0xF0) == 0xE0 ? 2
                  : (c & 0xF8) == 0xF0 ? 3
                                       : -1;
    // Makes sure the last continuation byte exists before the loop reads it.
    bool ok = n >= 0 && i + static_cast<std::size_t>(n) < s.size();
    // The mask keeps the payload bits of the lead byte, 0x1F, 0x0F or 0x07 for n of 1, 2 or 3. An
    // invalid lead has n of -1 and must not reach the shift.
    char32_t cp = n <= 0 ? c : c & (0x3F >> n);
    for (int k = 1; ok && k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      ok = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);  // a broken sequence stands for one replacement character
      // Only one byte is skipped, so decoding picks up again at the next valid lead. A text ending
      // in the cut-off sequence E2 82 yields two replacement characters.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(n) + 1;
  }
  return out;
}

// Finds the stock number of an object by comparing handles, or -1 for a created one. The enhanced
// layout uses it to name stock objects without a create record.
int StockIndex(gdi::HGDIOBJ object) {
  for (int i = gdi::WHITE_BRUSH; i <= gdi::DEFAULT_GUI_FONT; ++i) {
    // Numbers without a stock object give 0, which must not match a null handle.
    const gdi::HGDIOBJ stock = gdi::GetStockObject(i);
    if (stock != 0 && stock == object) return i;
  }
  return -1;
}

// ---- Pixels of a block transfer's source ----------------------------------------------------

// The part of the source DC's bitmap a transfer may read: its source rectangle within
// the bitmap (pixels outside it leave the destination alone, so they need not travel).
struct SourceCrop {
  // Position and size are in pixels of the source bitmap, after clipping to it.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  // Set for a bitmap of one bit per pixel; ReadDib then writes a two-colour DIB.
  bool mono = false;
};

// Intersects the source rectangle with the bitmap. A source starting at -10 and 50 wide on a 100
// pixel bitmap leaves columns 0 to 39. It returns false, with crop untouched, when there is no
// bitmap or no overlap, and the callers then write no record.
bool CropSource(gdi::HDC source, std::int64_t sx, std::int64_t sy, std::int64_t sw,
                std::int64_t sh, SourceCrop& crop) {
  gdi::BITMAP bm;
  if (gdi::GetObject(gdi::GetCurrentObject(source, gdi::OBJ_BITMAP), sizeof bm, &bm) == 0) {
    return false;
  }
  // A negative width means a mirrored transfer: sx 50 with sw -20 covers 30 to 50, so both ends
  // are compared instead of assuming an order.
  const std::int64_t x0 = std::max<std::int64_t>(0, std::min(sx, sx + sw));
  const std::int64_t x1 = std::min<std::int64_t>(bm.bmWidth, std::max(sx, sx + sw));
  const std::int64_t y0 = std::max<std::int64_t>(0, std::min(sy, sy + sh));
  const std::int64_t y1 = std::min<std::int64_t>(bm.bmHeight, std::max(sy, sy + sh));
  if (x0 >= x1 || y0 >= y1) return false;
  crop = SourceCrop{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                    static_cast<int>(y1 - y0), bm.bmBitsPixel == 1};
  return true;
}

// A DIB's header (and, for one bit per pixel, its black and white colour table) and its
// rows bottom-up, 4-byte aligned: 1 bit per pixel for a monochrome source, so playing
// it back converts it with the destination's colours as the transfer did; 24 otherwise.
struct PackedDib {
  // Header plus colour table; kept apart from the rows because the enhanced records state the size
  // and offset of each.
  std::string info;
  std::string bits;
};

// Reads the pixels one by one at recording time, so later changes to the source bitmap do not
// reach the metafile.
PackedDib ReadDib(gdi::HDC source, const SourceCrop& c) {
  PackedDib dib;
  const int bpp = c.mono ? 1 : 24;
  // Rounds the row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, giving 16 bytes
  // instead of 15.
  const std::size_t stride = (static_cast<std::size_t>(c.width) * bpp + 31) / 32 * 4;
  PutU32(dib.info, 40);
  PutI32(dib.info, c.width);
  // A positive height declares the rows bottom-up, which the row placement below has to match.
  PutI32(dib.info, c.height);
  PutU16(dib.info, 1);
  PutU16(dib.info, static_cast<std::uint32_t>(bpp));
  PutU32(dib.info, 0);  // BI_RGB
  PutU32(dib.info, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(c.height)));
  PutU32(dib.info, 0);
  PutU32(dib.info, 0);
  // Two palette entries for the monochrome form; 24-bit pixels carry their colour directly and
  // need none.
  PutU32(dib.info, c.mono ? 2 : 0);
  PutU32(dib.info, 0);
  if (c.mono) {
    // Entry 0 is black and entry 1 white, so a set bit in the rows means white.
    PutU32(dib.info, 0x000000);
    PutU32(dib.info, 0xFFFFFF);
  }
  // Starting from zeros gives clean padding and black monochrome pixels, so the loop below sets
  // only the white bits.
  dib.bits.assign(stride * static_cast<std::size_t>(c.height), '\0');
  for (int r = 0; r < c.height; ++r) {
    // Source row 0 lands in the last stride, the top of a bottom-up picture.
    char* row = dib.bits.data() + stride * static_cast<std::size_t>(c.height - 1 - r);
    for (int i = 0; i < c.width; ++i) {
      gdi::COLORREF v = gdi::GetPixel(source, c.left + i, c.top + r);
      // A pixel the DC cannot deliver is stored as black.
      if (v == gdi::CLR_INVALID) v = 0;
      if (c.mono) {
        // The leftmost pixel is the highest bit: pixel 10 is mask 0x20 of byte 1.
        if ((v & 0xFFFFFF) == 0xFFFFFF) row[i / 8] = static_cast<char>(row[i / 8] | (0x80 >> (i % 8)));
      } else {
        // A COLORREF has red in its low byte, while DIB pixels are stored blue, green, red.
        row[3 * i] = static_cast<char>((v >> 16) & 0xFF);
        row[3 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
        row[3 * i + 2] = static_cast<char>(v & 0xFF);
      }
    }
  }
  return dib;
}

// ---- The part both layouts share: which pen, brush and font the records have selected --

class Recording : public gdi::Recorder {
 public:
  // Keeps the metafile's own DC, from which the current brush and text widths are read, and the
  // path the file is written to at the close.
  Recording(gdi::HDC dc, std::string file_name) : dc_(dc), file_name_(std::move(file_name)) {}

  const std::string& file_name() const { return file_name_; }
  // Builds the complete file from what has been recorded so far and changes nothing, so it can be
  // called while recording goes on.
  virtual std::string Finish() const = 0;

  // Mirrors a selection into the records. The new object is created and selected before the old
  // one is deleted, so the records do not delete an object that is still selected. With pen A in
  // slot 0, pen B takes slot 1 and slot 0 is freed; the next pen then takes 0 again.
  void SelectObject(gdi::HGDIOBJ object) override {
    const int k = KindIndex(object);
    // Bitmaps and other kinds have no place in the records.
    if (k < 0) return;
    Selected& cur = current_[k];
    // Selecting the object already in force adds no record.
    if (cur.valid && cur.handle == object) return;
    const Selected next = Realize(object);
    EmitSelect(next.index);
    // Stock references belong to the player and are left alone.
    if (cur.valid && cur.own) {
      EmitDelete(cur.index);
      FreeSlot(cur.index);
    }
    cur = next;
  }

  void FillRect(const gdi::RECT& rect, gdi::HBRUSH brush) override {
    // The rectangle is filled with a brush that is not selected: select it for one
    // pattern blit, then put the DC's own brush back.
    if (!current_[1].valid) SelectObject(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH));
    // The records already have this brush selected, so the blit alone is enough.
    if (current_[1].handle == brush) {
      EmitPatBlt(rect);
      return;
    }
    const Selected temp = Realize(brush);
    // current_ is deliberately not updated: the temporary brush is gone from the records again
    // before this method returns.
    EmitSelect(temp.index);
    EmitPatBlt(rect);
    // An index to go back to exists here because the DC's own brush was recorded at the top when
    // none had been.
    EmitSelect(current_[1].index);
    if (temp.own) {
      EmitDelete(temp.index);
      FreeSlot(temp.index);
    }
  }

  void SetTextAlign(std::uint32_t align) override {
    // Remembered so that TextLine can restore it after its detour through alignment 0.
    text_align_ = align;
    EmitTextAlign(align);
  }

  void TextLine(int x, int y, std::u32string_view text, const gdi::RECT* clip) override {
    // DrawText places each line by its top-left corner whatever the DC's alignment.
    const std::uint32_t align = text_align_;
    // Alignment 0 is left and top. The switch and its undoing are written only when another
    // alignment is in force.
    if (align != 0) EmitTextAlign(0);
    EmitText(x, y, text, clip);
    if (align != 0) EmitTextAlign(align);
  }
  void TextOut(int x, int y, std::string_view text) override {
    // The bytes are decoded as UTF-8 and the text is placed by the alignment in force, with no
    // clip.
    EmitText(x, y, TextToUtf32(text), nullptr);
  }

 protected:
  // What the records have selected for one kind of object. valid stays false until the first
  // selection, so that one is written whatever the handle is.
  struct Selected {
    bool valid = false;
    bool own = false;  // a created object (not a stock reference) that the records own
    // Compared with later selections to find out whether anything changed.
    gdi::HGDIOBJ handle = 0;
    // The object's slot in the player's table or, in the enhanced layout, a stock number with the
    // high bit set.
    std::uint32_t index = 0;
  };

  // Writes the create record if one is needed and returns how the records name the object. It does
  // not select it; that is left to EmitSelect.
  virtual Selected Realize(gdi::HGDIOBJ object) = 0;
  virtual void EmitSelect(std::uint32_t index) = 0;
  virtual void EmitDelete(std::uint32_t index) = 0;
  virtual void EmitPatBlt(const gdi::RECT& rect) = 0;
  virtual void EmitTextAlign(std::uint32_t align) = 0;
  virtual void EmitText(int x, int y, std::u32string_view text, const gdi::RECT* clip) = 0;

  // Gives the position in current_: pen 0, brush 1, font 2. FillRect relies on the brush being 1.
  static int KindIndex(gdi::HGDIOBJ object) {
    switch (gdi::GetObjectType(object)) {
      case gdi::OBJ_PEN:
        return 0;
      case gdi::OBJ_BRUSH:
        return 1;
      case gdi::OBJ_FONT:
        return 2;
      default:
        return -1;
    }
  }

  // The lowest free slot at or above `first`, as the object tables of both layouts fill.
  std::uint32_t AllocSlot(std::uint32_t first) {
    // Slots below first are marked as taken for good. With first 1 on an empty table, slot 0 is
    // reserved and 1 is returned.
    if (used_.size() < first) used_.resize(first, true);
    std::uint32_t i = first;
    while (i < used_.size() && used_[i]) ++i;
    // No gap was found, so the table grows by one slot.
    if (i == used_.size()) used_.push_back(false);
    used_[i] = true;
    // Highest slot count reached so far. Freeing a slot does not lower it, as the header must
    // announce the largest table a player will need.
    table_size_ = std::max<std::uint32_t>(table_size_, i + 1);
    return i;
  }
  void FreeSlot(std::uint32_t index) {
    if (index < used_.size()) used_[index] = false;
  }

  gdi::HDC dc_;
  std::string file_name_;
  // Indexed by KindIndex.
  Selected current_[3];
  // True for slots that are occupied or reserved.
  std::vector<bool> used_;
  std::uint32_t table_size_ = 0;
  // Starts at 0, the alignment of a new DC.
  std::uint32_t text_align_ = 0;
};

// ---- Plain metafile ------------------------------------------------------------------------

constexpr std::uint16_t META_SETBKCOLOR = 0x0201;
constexpr std::uint16_t META_SETBKMODE = 0x0102;
constexpr std::uint16_t META_SETROP2 = 0x0104;
constexpr std::uint16_t META_SETPOLYFILLMODE = 0x0106;
constexpr std::uint16_t META_SETTEXTCOLOR = 0x0209;
constexpr std::uint16_t META_SETTEXTALIGN = 0x012E;
constexpr std::uint16_t META_MOVETO = 0x0214;
// In the simple drawing records the high byte equals the number of parameter words: two for
// LINETO, four for RECTANGLE (0x041B), six for PATBLT (0x061D).
constexpr std::uint16_t META_LINETO = 0x0213;
constexpr std::uint16_t META_POLYLINE = 0x0325;
constexpr std::uint16_t META_POLYGON = 0x0324;
constexpr std::uint16_t META_RECTANGLE = 0x041B;
constexpr std::uint16_t META_SETPIXEL = 0x041F;
constexpr std::uint16_t META_PATBLT = 0x061D;
constexpr std::uint16_t META_TEXTOUT = 0x0521;
constexpr std::uint16_t META_EXTTEXTOUT = 0x0A32;
constexpr std::uint16_t META_SELECTOBJECT = 0x012D;
constexpr std::uint16_t META_DELETEOBJECT = 0x01F0;
constexpr std::uint16_t META_CREATEPENINDIRECT = 0x02FA;
constexpr std::uint16_t META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr std::uint16_t META_CREATEFONTINDIRECT = 0x02FB;
constexpr std::uint16_t META_DIBBITBLT = 0x0940;
constexpr std::uint16_t META_DIBSTRETCHBLT = 0x0B41;
constexpr std::uint16_t META_CREATEREGION = 0x06FF;
constexpr std::uint16_t META_SELECTCLIPREGION = 0x012C;
constexpr std::uint16_t META_INTERSECTCLIPRECT = 0x0416;
// Raster operation that paints the brush alone, used for filled rectangles.
constexpr std::uint32_t kPatCopy = 0x00F00021;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
// Tells the player to clip the text to the rectangle in the record; both layouts use the same bit.
constexpr std::uint16_t kEtoClipped = 0x0004;

class WmfRecording final : public Recording {
 public:
  using Recording::Recording;

  // Wraps the recorded body in the file header and the end record. The header needs totals known
  // only after recording, which is why the body is collected separately.
  std::string Finish() const override {
    std::string out;
    // Sizes count 16-bit words: 9 for the header, the body, and 3 for the end record. A metafile
    // without drawing is 12 words, or 24 bytes.
    const std::uint32_t total_words = 9 + static_cast<std::uint32_t>(body_.size() / 2) + 3;
    PutU16(out, 1);       // files carry the memory type, as readers expect
    PutU16(out, 9);       // header size in words
    PutU16(out, 0x0300);  // version
    PutU32(out, total_words);
    PutU16(out, table_size_);
    // Never below 3, since the end record itself is three words long.
    PutU32(out, std::max<std::uint32_t>(max_record_, 3));
    PutU16(out, 0);
    out += body_;
    PutU32(out, 3);  // META_EOF
    PutU16(out, 0);
    return out;
  }

  // Parameters go in the reverse of the call's order, y before x. The same holds for rectangles,
  // which run bottom, right, top, left; point lists are the exception.
  void MoveTo(int x, int y) override { Words(META_MOVETO, {Word16(y), Word16(x)}); }
  void LineTo(int x, int y) override { Words(META_LINETO, {Word16(y), Word16(x)}); }
  void Polyline(const gdi::POINT* points, int count) override {
    Points(META_POLYLINE, points, count);
  }
  void Polygon(const gdi::POINT* points, int count) override {
    Points(META_POLYGON, points, count);
  }
  void PolyBezier(const gdi::POINT* points, int count) override {
    // The plain layout has no curves: the same chords the raster layer draws.
    std::vector<gdi::POINT> out{points[0]};
    // Neighbouring curves share an end point, so 4 points make one curve and 7 make two. Leftover
    // points that do not complete a curve are not drawn.
    for (int c = 0; c + 3 < count; c += 3) {
      const double x0 = points[c].x, y0 = points[c].y, x1 = points[c + 1].x,
                   y1 = points[c + 1].y, x2 = points[c + 2].x, y2 = points[c + 2].y,
                   x3 = points[c + 3].x, y3 = points[c + 3].y;
      // Length of the control polygon, which is at least as long as the curve itself.
      const double length = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) +
                            std::hypot(x3 - x2, y3 - y2);
      // About one chord per 4 units: a length of 42 gives 11 chords. The limits keep at least one
      // chord and at most 1024 for each curve.
      const int n = static_cast<int>(std::clamp(std::ceil(length / 4.0), 1.0, 1024.0));
      for (int j = 1; j <= n; ++j) {
        // The last chord ends on the given point itself, so adjoining curves meet without rounding
        // error.
        gdi::POINT p = points[c + 3];
        if (j < n) {
          const double u = static_cast<double>(j) / n, v = 1.0 - u;
          // The cubic Bernstein weights at u; they add up to 1.
          const double b0 = v * v * v, b1 = 3 * v * v * u, b2 = 3 * v * u * u, b3 = u * u * u;
          // Rounds halves upward for negative values too, so a curve keeps its shape when it is
          // moved across zero.
          p.x = static_cast<std::int32_t>(std::floor(b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3 + 0.5));
          p.y = static_cast<std::int32_t>(std::floor(b0 * y0 + b1 * y1 + b2 * y2 + b3 * y3 + 0.5));
        }
        // Steps that round to the same position add no point.
        if (p.x != out.back().x || p.y != out.back().y) out.push_back(p);
      }
    }
    // A curve collapsed to one position still needs two points to form a polyline.
    if (out.size() == 1) out.push_back(out[0]);
    Points(META_POLYLINE, out.data(), static_cast<int>(out.size()));
  }
  void Rectangle(int left, int top, int right, int bottom) override {
    Words(META_RECTANGLE, {Word16(bottom), Word16(right), Word16(top), Word16(left)});
  }
  void SetPixel(int x, int y, gdi::COLORREF color) override {
    // The colour's low word goes first, as a 32-bit little-endian value would be laid out.
    Words(META_SETPIXEL,
          {static_cast<std::uint16_t>(color & 0xFFFF), static_cast<std::uint16_t>(color >> 16),
           Word16(y), Word16(x)});
  }
  void SetBkColor(gdi::COLORREF color) override { Colour(META_SETBKCOLOR, color); }
  void SetTextColor(gdi::COLORREF color) override { Colour(META_SETTEXTCOLOR, color); }
  void SetBkMode(int mode) override { Words(META_SETBKMODE, {Word16(mode)}); }
  void SetROP2(int mode) override { Words(META_SETROP2, {Word16(mode)}); }
  void SetPolyFillMode(int mode) override { Words(META_SETPOLYFILLMODE, {Word16(mode)}); }

  void BitBlt(int x, int y, int width, int height, gdi::HDC source, int src_x, int src_y,
              std::uint32_t rop) override {
    // Without a source only the brush and the destination take part, which a PATBLT record
    // expresses with the same operation code.
    if (source == 0) {
      PatBlt(x, y, width, height, rop);
      return;
    }
    SourceCrop c;
    // No source pixel can be read, so nothing would change in the destination and no record is
    // written.
    if (!CropSource(source, src_x, src_y, width, height, c)) return;
    const PackedDib dib = ReadDib(source, c);
    std::string p;
    PutU32(p, rop);
    // The source position is made relative to the cropped picture, while the destination keeps its
    // full size. Source column 20 becomes 0 after a crop at 20; column -10, cropped at 0, stays
    // -10, so the part outside remains outside.
    for (std::int64_t v : {std::int64_t{src_y} - c.top, std::int64_t{src_x} - c.left,
                           std::int64_t{height}, std::int64_t{width}, std::int64_t{y},
                           std::int64_t{x}}) {
      PutU16(p, Word16(v));
    }
    // The pixel rows follow the header and colour table directly; the record holds no offsets to
    // find them by.
    p += dib.info;
    p += dib.bits;
    Record(META_DIBBITBLT, p);
  }
  void StretchBlt(int x, int y, int width, int height, gdi::HDC source, int src_x, int src_y,
                  int src_width, int src_height, std::uint32_t rop) override {
    if (source == 0) {
      PatBlt(x, y, width, height, rop);
      return;
    }
    SourceCrop c;
    if (!CropSource(source, src_x, src_y, src_width, src_height, c)) return;
    const PackedDib dib = ReadDib(source, c);
    std::string p;
    PutU32(p, rop);
    // The source size goes out uncropped, because its ratio to the destination size sets the
    // scale. Sending the cropped size would stretch the remaining pixels over the whole target.
    for (std::int64_t v : {std::int64_t{src_height}, std::int64_t{src_width},
                           std::int64_t{src_y} - c.top, std::int64_t{src_x} - c.left,
                           std::int64_t{height}, std::int64_t{width}, std::int64_t{y},
                           std::int64_t{x}}) {
      PutU16(p, Word16(v));
    }
    p += dib.info;
    p += dib.bits;
    Record(META_DIBSTRETCHBLT, p);
  }
  // The plain layout has no gradients: the triangles are drawn here and their pixels
  // travel as one-row pictures, one per run of covered pixels.
  void GradientFill(const gdi::TRIVERTEX* vertices, std::uint32_t vertex_count,
                    const gdi::GRADIENT_TRIANGLE* triangles, std::uint32_t count) override {
    if (count == 0) return;
    // Start values that the first vertex replaces. Only vertices used by a triangle count towards
    // the box.
    std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
    std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
    for (std::uint32_t i = 0; i < count; ++i) {
      for (std::uint32_t k : {triangles[i].Vertex1, triangles[i].Vertex2, triangles[i].Vertex3}) {
        x0 = std::min<std::int64_t>(x0, vertices[k].x);
        // One past the vertex, so the box is half-open and a single position is still one pixel
        // wide.
        x1 = std::max<std::int64_t>(x1, vertices[k].x + 1);
        y0 = std::min<std::int64_t>(y0, vertices[k].y);
        y1 = std::max<std::int64_t>(y1, vertices[k].y + 1);
      }
    }
    // What 16-bit coordinates can name.
    x0 = std::max<std::int64_t>(x0, -32768);
    y0 = std::max<std::int64_t>(y0, -32768);
    // The upper end is exclusive: 32768 still allows a pixel at 32767.
    x1 = std::min<std::int64_t>(x1, 32768);
    y1 = std::min<std::int64_t>(y1, 32768);
    if (x0 >= x1 || y0 >= y1) return;
    const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    // Drawn twice, on black and on white: a pixel the triangles cover is the same in both.
    std::vector<gdi::TRIVERTEX> moved(vertices, vertices + vertex_count);
    // Moves the box to the origin of the scratch pictures. The whole vertex array is shifted so
    // that the triangles' indices remain valid.
    for (gdi::TRIVERTEX& v : moved) {
      v.x = static_cast<std::int32_t>(v.x - x0);
      v.y = static_cast<std::int32_t>(v.y - y0);
    }
    Scratch black(w, h, 0x00), white(w, h, 0xFF);
    // Without both pictures coverage cannot be told, so no record is written.
    if (!black.ok() || !white.ok()) return;
    for (Scratch* sc : {&black, &white}) {
      gdi::GradientFill(sc->dc, moved.data(), vertex_count, triangles, count,
                        gdi::GRADIENT_FILL_TRIANGLE);
    }
    for (int r = 0; r < h; ++r) {
      int run = -1;
      // Runs one step past the row so that a run touching the right edge is closed. In a row of 6
      // with pixels 2 to 5 covered, the run starts at 2 and is written at i = 6 with width 4.
      for (int i = 0; i <= w; ++i) {
        // An uncovered pixel still shows its background, 0x000000 in one picture and 0xFFFFFF in
        // the other, and so compares unequal.
        const bool covered = i < w && black.Pixel(i, r) == white.Pixel(i, r);
        if (covered && run < 0) run = i;
        if (!covered && run >= 0) {
          // One row high and not monochrome, read from the black picture; in covered pixels both
          // pictures hold the same colour.
          SourceCrop c{run, r, i - run, 1, false};
          const PackedDib dib = ReadDib(black.dc, c);
          std::string p;
          PutU32(p, kSrcCopy);
          // In record order: source y and x, height 1, width, then the destination, moved back by
          // the box origin.
          for (std::int64_t v : {std::int64_t{0}, std::int64_t{0}, std::int64_t{1},
                                 std::int64_t{i - run}, y0 + r, x0 + run}) {
            PutU16(p, Word16(v));
          }
          p += dib.info;
          p += dib.bits;
          Record(META_DIBBITBLT, p);
          run = -1;
        }
      }
    }
  }
  // The region travels as a region object that is selected and deleted at once; no
  // clip at all is the region of the whole 16-bit plane.
  void SelectClipRgn(const gdi::RECT* rects, std::size_t count, bool none) override {
    const gdi::RECT all{-32768, -32768, 32767, 32767};
    // A count of 0 without this flag is different: it writes a region with no scans and an empty
    // box, which clips everything away.
    if (none) {
      rects = &all;
      count = 1;
    }
    std::string scans;
    std::uint32_t scan_count = 0, max_scan = 0;
    gdi::RECT box{0, 0, 0, 0};
    // Consecutive rectangles with the same top and bottom form one scan, so the list must come in
    // bands. (0,0,10,5), (20,0,30,5) and (0,5,30,8) give two scans, the first with four x values
    // and the second with two.
    for (std::size_t i = 0; i < count;) {
      std::size_t j = i;
      while (j < count && rects[j].top == rects[i].top && rects[j].bottom == rects[i].bottom) ++j;
      // Counts x values, two for each rectangle, rather than rectangles.
      const auto points = static_cast<std::uint32_t>(2 * (j - i));
      PutU16(scans, points);
      PutU16(scans, Word16(rects[i].top));
      PutU16(scans, Word16(rects[i].bottom));
      for (std::size_t k = i; k < j; ++k) {
        PutU16(scans, Word16(rects[k].left));
        PutU16(scans, Word16(rects[k].right));
        // The first rectangle starts the bounding box; joining it to the zero box would wrongly
        // pull in the origin.
        box = scan_count == 0 && k == i
                  ? rects[k]
                  : gdi::RECT{std::min(box.left, rects[k].left), std::min(box.top, rects[k].top),
                              std::max(box.right, rects[k].right),
                              std::max(box.bottom, rects[k].bottom)};
      }
      // The count is repeated behind the scan, so a scan can be walked from either end.
      PutU16(scans, points);
      ++scan_count;
      // The header of the region states the longest scan, again in x values.
      max_scan = std::max(max_scan, points);
      i = j;
    }
    std::string p;
    PutU16(p, 0);  // next in chain
    PutU16(p, 6);  // region object
    PutU32(p, 0);
    // The fixed part is 22 bytes. The field has 16 bits, so a larger size is held at 65535 instead
    // of wrapping.
    PutU16(p, static_cast<std::uint32_t>(std::min<std::size_t>(22 + scans.size(), 0xFFFF)));
    PutU16(p, scan_count);
    PutU16(p, max_scan);
    for (std::int32_t v : {box.left, box.top, box.right, box.bottom}) PutU16(p, Word16(v));
    p += scans;
    // Takes the lowest free slot of the same table that pens, brushes and fonts use, and gives it
    // back below once the delete record is written.
    const std::uint32_t index = AllocSlot(0);
    Record(META_CREATEREGION, p);
    Words(META_SELECTCLIPREGION, {Word16(index)});
    Words(META_DELETEOBJECT, {Word16(index)});
    FreeSlot(index);
  }
  void IntersectClipRect(const gdi::RECT& r) override {
    Words(META_INTERSECTCLIPRECT, {Word16(r.bottom), Word16(r.right), Word16(r.top), Word16(r.left)});
  }

 private:
  // A 32-bit picture to draw gradients on, filled with one byte value.
  struct Scratch {
    // On failure bits and old stay null, ok() reports it, and the destructor skips the steps that
    // do not apply.
    Scratch(int w, int h, int fill) : width(w), height(h) {
      dc = gdi::CreateCompatibleDC(0);
      gdi::BITMAPINFO info{};
      info.bmiHeader.biSize = 40;
      info.bmiHeader.biWidth = w;
      info.bmiHeader.biHeight = h;  // bottom-up
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      void* p = nullptr;
      bitmap = gdi::CreateDIBSection(dc, &info, gdi::DIB_RGB_COLORS, &p);
      bits = static_cast<std::uint32_t*>(p);
      if (bits == nullptr) return;
      // Rows of 32-bit pixels need no padding, so the whole picture is one block of w * h * 4
      // bytes.
      std::memset(bits, fill, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
      old = gdi::SelectObject(dc, bitmap);
    }
    ~Scratch() {
      // The bitmap has to leave the DC before it can be deleted.
      if (old != 0) gdi::SelectObject(dc, old);
      if (bitmap != 0) gdi::DeleteObject(bitmap);
      gdi::DeleteDC(dc);
    }
    // Owns the DC and the bitmap; a copy would release both twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    bool ok() const { return bits != nullptr && old != 0; }
    std::uint32_t Pixel(int x, int y) const {
      // The rows are bottom-up, so y 0 is the last one in memory.
      const auto row = static_cast<std::size_t>(height - 1 - y);
      // Drops the top byte, which is not colour and may still hold the fill value; left in, it
      // could make a covered pixel look different in the two pictures.
      return bits[row * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] & 0xFFFFFF;
    }
    gdi::HDC dc = 0;
    gdi::HBITMAP bitmap = 0;
    gdi::HGDIOBJ old = 0;
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
  };

  // Takes 64-bit sizes so that a difference of two 32-bit edges arrives whole and is limited only
  // by Word16.
  void PatBlt(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::uint32_t rop) {
    Words(META_PATBLT, {static_cast<std::uint16_t>(rop & 0xFFFF),
                        static_cast<std::uint16_t>(rop >> 16), Word16(h), Word16(w), Word16(y),
                        Word16(x)});
  }

  Selected Realize(gdi::HGDIOBJ object) override {
    // This layout has no stock references, so each object, stock ones included, gets a slot and a
    // create record and is later deleted.
    Selected s{true, true, object, AllocSlot(0)};
    std::string p;
    switch (gdi::GetObjectType(object)) {
      case gdi::OBJ_PEN: {
        gdi::LOGPEN lp;
        gdi::GetObject(object, sizeof lp, &lp);
        PutU16(p, lp.lopnStyle);
        // The width is a point of which only x counts; the y word is written as 0.
        PutU16(p, Word16(lp.lopnWidth.x));
        PutU16(p, 0);
        PutU32(p, lp.lopnColor);
        Record(META_CREATEPENINDIRECT, p);
        break;
      }
      case gdi::OBJ_BRUSH: {
        gdi::LOGBRUSH lb;
        gdi::GetObject(object, sizeof lb, &lb);
        PutU16(p, lb.lbStyle);
        PutU32(p, lb.lbColor);
        PutU16(p, 0);
        Record(META_CREATEBRUSHINDIRECT, p);
        break;
      }
      // Only pens, brushes and fonts arrive here, so what remains is a font.
      default: {
        gdi::LOGFONT lf;
        gdi::GetObject(object, sizeof lf, &lf);
        for (std::int32_t v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation,
                               lf.lfWeight}) {
          PutU16(p, Word16(v));
        }
        for (std::uint8_t v : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet,
                               lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,
                               lf.lfPitchAndFamily}) {
          PutU8(p, v);
        }
        // A name that fills the whole array has no terminator, hence the bounded length.
        std::string face = base::Utf8ToCp1252(
            std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, gdi::LF_FACESIZE)));
        // Pads or cuts the name to one byte less than the field and then adds the terminator, so
        // the field has a fixed size.
        face.resize(gdi::LF_FACESIZE - 1);
        face.push_back('\0');
        p += face;
        Record(META_CREATEFONTINDIRECT, p);
        break;
      }
    }
    return s;
  }
  void EmitSelect(std::uint32_t index) override { Words(META_SELECTOBJECT, {Word16(index)}); }
  void EmitDelete(std::uint32_t index) override { Words(META_DELETEOBJECT, {Word16(index)}); }
  void EmitPatBlt(const gdi::RECT& r) override {
    // Widened before the subtraction, which could overflow 32 bits for far-apart edges.
    PatBlt(r.left, r.top, std::int64_t{r.right} - r.left, std::int64_t{r.bottom} - r.top, kPatCopy);
  }
  void EmitTextAlign(std::uint32_t align) override { Words(META_SETTEXTALIGN, {Word16(align)}); }
  void EmitText(int x, int y, std::u32string_view text, const gdi::RECT* clip) override {
    // Text is stored in the single-byte Windows-1252 code page, so one byte stands for one
    // character.
    std::string s = base::Utf8ToCp1252(base::EncodeUtf8(text));
    const std::size_t length = std::min<std::size_t>(s.size(), 0x7FFF);
    s.resize(length);
    // Records are made of whole words. The length field keeps the true count: "abc" is announced
    // as 3 and takes 4 bytes.
    if (s.size() % 2) s.push_back('\0');
    std::string p;
    // The unclipped record puts the text before the position; the clipped one below puts the
    // position, count, option and rectangle first.
    if (!clip) {
      PutU16(p, static_cast<std::uint32_t>(length));
      p += s;
      PutU16(p, Word16(y));
      PutU16(p, Word16(x));
      Record(META_TEXTOUT, p);
      return;
    }
    PutU16(p, Word16(y));
    PutU16(p, Word16(x));
    PutU16(p, static_cast<std::uint32_t>(length));
    PutU16(p, kEtoClipped);
    // Unlike the rectangle records, the clip goes out in the natural order left, top, right,
    // bottom.
    for (std::int32_t v : {clip->left, clip->top, clip->right, clip->bottom}) PutU16(p, Word16(v));
    p += s;
    Record(META_EXTTEXTOUT, p);
  }

  // Appends one record whose size, in words, includes its own three-word head: a LINETO with two
  // parameters is 5 words. params must have an even number of bytes.
  void Record(std::uint16_t function, const std::string& params) {
    const std::uint32_t words = 3 + static_cast<std::uint32_t>(params.size() / 2);
    PutU32(body_, words);
    PutU16(body_, function);
    body_ += params;
    // Finish needs the longest record for the file header.
    max_record_ = std::max(max_record_, words);
  }
  // Writes the words in the order given; the reversed order of the format is up to the callers.
  void Words(std::uint16_t function, std::initializer_list<std::uint16_t> words) {
    std::string p;
    for (std::uint16_t w : words) PutU16(p, w);
    Record(function, p);
  }
  void Colour(std::uint16_t function, gdi::COLORREF color) {
    std::string p;
    PutU32(p, color);
    Record(function, p);
  }
  void Points(std::uint16_t function, const gdi::POINT* points, int count) {
    std::string p;
    // The count is a 16-bit field, so points beyond 32767 are left out and the count agrees with
    // what follows.
    const int n = std::min(count, 0x7FFF);
    PutU16(p, static_cast<std::uint32_t>(n));
    for (int i = 0; i < n; ++i) {
      PutU16(p, Word16(points[i].x));
      PutU16(p, Word16(points[i].y));
    }
    Record(function, p);
  }

  // The records alone; Finish adds the header and the end record around them.
  std::string body_;
  std::uint32_t max_record_ = 0;
};

// ---- Enhanced metafile ---------------------------------------------------------------------

constexpr std::uint32_t EMR_HEADER = 1;
constexpr std::uint32_t EMR_SETPIXELV = 15;
constexpr std::uint32_t EMR_EOF = 14;
constexpr std::uint32_t EMR_SETBKMODE = 18;
constexpr std::uint32_t EMR_SETPOLYFILLMODE = 19;
constexpr std::uint32_t EMR_SETROP2 = 20;
constexpr std::uint32_t EMR_SETTEXTALIGN = 22;
constexpr std::uint32_t EMR_SETTEXTCOLOR = 24;
constexpr std::uint32_t EMR_SETBKCOLOR = 25;
constexpr std::uint32_t EMR_MOVETOEX = 27;
constexpr std::uint32_t EMR_SELECTOBJECT = 37;
constexpr std::uint32_t EMR_CREATEPEN = 38;
constexpr std::uint32_t EMR_CREATEBRUSHINDIRECT = 39;
constexpr std::uint32_t EMR_DELETEOBJECT = 40;
constexpr std::uint32_t EMR_RECTANGLE = 43;
constexpr std::uint32_t EMR_LINETO = 54;
constexpr std::uint32_t EMR_INTERSECTCLIPRECT = 30;
constexpr std::uint32_t EMR_EXTSELECTCLIPRGN = 75;
constexpr std::uint32_t EMR_BITBLT = 76;
constexpr std::uint32_t EMR_STRETCHBLT = 77;
constexpr std::uint32_t EMR_GRADIENTFILL = 118;
// Replaces the current clip region rather than combining with it.
constexpr std::uint32_t kRgnCopy = 5;
constexpr std::uint32_t EMR_EXTCREATEFONTINDIRECTW = 82;
constexpr std::uint32_t EMR_EXTTEXTOUTW = 84;
constexpr std::uint32_t EMR_POLYBEZIER16 = 85;
constexpr std::uint32_t EMR_POLYGON16 = 86;
constexpr std::uint32_t EMR_POLYLINE16 = 87;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// The high bit marks an index as a stock object number instead of a table slot.
constexpr std::uint32_t kStockFlag = 0x80000000u;
// Bytes of the header up to and including the device size in micrometres; Finish must write
// exactly this many.
constexpr std::uint32_t kHeaderSize = 108;

class EmfRecording final : public Recording {
 public:
  EmfRecording(gdi::HDC dc, std::string file_name, const gdi::RECT* frame)
      : Recording(dc, std::move(file_name)), has_frame_(frame != nullptr) {
    // Copied because it is needed in Finish, long after the caller's rectangle may be gone.
    if (frame) frame_ = *frame;
    // Read once here and used by EmitText and Finish. Finish therefore works without the DC, which
    // Close has already deleted by then.
    device_ = {gdi::GetDeviceCaps(dc, gdi::HORZRES), gdi::GetDeviceCaps(dc, gdi::VERTRES)};
    mm_ = {gdi::GetDeviceCaps(dc, gdi::HORZSIZE), gdi::GetDeviceCaps(dc, gdi::VERTSIZE)};
  }

  // Puts the header in front of the records and the end record behind them. Bounds, counts and
  // sizes come from what Add, Record and AllocSlot gathered on the way.
  std::string Finish() const override {
    // The bounds include their right and bottom edges, so -1 there denotes an empty rectangle
    // where 0 would mean one pixel.
    const gdi::RECT bounds = bounded_ ? bounds_ : gdi::RECT{0, 0, -1, -1};
    gdi::RECT frame = frame_;
    if (!has_frame_) {
      // 0.01 mm per pixel of the reference device.
      auto hx = [&](std::int64_t v) {
        // On a device of 1920 pixels and 508 mm, pixel 96 becomes 96 * 508 * 100 / 1920 = 2540, or
        // 25.4 mm. The product is formed in 64 bits, and a device of width 0 gives 0 instead of a
        // division by zero.
        return static_cast<std::int32_t>(device_.cx ? v * mm_.cx * 100 / device_.cx : 0);
      };
      auto hy = [&](std::int64_t v) {
        return static_cast<std::int32_t>(device_.cy ? v * mm_.cy * 100 / device_.cy : 0);
      };
      frame = {hx(bounds.left), hy(bounds.top), hx(bounds.right), hy(bounds.bottom)};
    }
    std::string out;
    PutU32(out, EMR_HEADER);
    PutU32(out, kHeaderSize);
    Rect(out, bounds);
    Rect(out, frame);
    PutU32(out, kEmfSignature);
    PutU32(out, 0x00010000);  // version
    // Here sizes are in bytes: header, body and the 20 bytes of the end record.
    PutU32(out, kHeaderSize + static_cast<std::uint32_t>(body_.size()) + 20);
    // records_ counts the body only, so the header and end records are added.
    PutU32(out, records_ + 2);
    // The reserved slot 0 counts as well, so the number is at least 1 even when no object was
    // created.
    PutU16(out, std::max<std::uint32_t>(table_size_, 1));
    PutU16(out, 0);
    PutU32(out, 0);  // description: none
    PutU32(out, 0);
    PutU32(out, 0);  // palette entries
    PutI32(out, device_.cx);
    PutI32(out, device_.cy);
    PutI32(out, mm_.cx);
    PutI32(out, mm_.cy);
    PutU32(out, 0);  // pixel format size, offset, OpenGL records
    PutU32(out, 0);
    PutU32(out, 0);
    // The device size once more, in micrometres.
    PutI32(out, mm_.cx * 1000);
    PutI32(out, mm_.cy * 1000);
    out += body_;
    PutU32(out, EMR_EOF);
    PutU32(out, 20);
    PutU32(out, 0);   // palette entries
    PutU32(out, 16);  // their offset
    PutU32(out, 20);  // size of this record, read back from the end
    return out;
  }

  void MoveTo(int x, int y) override {
    Add(x, y);
    Values(EMR_MOVETOEX, {x, y});
  }
  void LineTo(int x, int y) override {
    // The end point is counted in the bounds although GDI leaves that pixel undrawn; the bounds
    // may be slightly generous.
    Add(x, y);
    Values(EMR_LINETO, {x, y});
  }
  void Polyline(const gdi::POINT* points, int count) override {
    Points(EMR_POLYLINE16, points, count);
  }
  void Polygon(const gdi::POINT* points, int count) override {
    Points(EMR_POLYGON16, points, count);
  }
  void PolyBezier(const gdi::POINT* points, int count) override {
    Points(EMR_POLYBEZIER16, points, count);
  }
  void Rectangle(int left, int top, int right, int bottom) override {
    Add(left, top);
    // Right and bottom lie outside the shape, so 10 to 20 reaches pixel 19. The record itself
    // keeps the edges as given.
    Add(right - 1, bottom - 1);
    Values(EMR_RECTANGLE, {left, top, right, bottom});
  }
  void SetPixel(int x, int y, gdi::COLORREF color) override {
    Add(x, y);
    Values(EMR_SETPIXELV, {x, y, static_cast<std::int32_t>(color)});
  }
  void SetBkColor(gdi::COLORREF color) override {
    Values(EMR_SETBKCOLOR, {static_cast<std::int32_t>(color)});
  }
  void SetTextColor(gdi::COLORREF color) override {
    Values(EMR_SETTEXTCOLOR, {static_cast<std::int32_t>(color)});
  }
  void SetBkMode(int mode) override { Values(EMR_SETBKMODE, {mode}); }
  void SetROP2(int mode) override { Values(EMR_SETROP2, {mode}); }
  void SetPolyFillMode(int mode) override { Values(EMR_SETPOLYFILLMODE, {mode}); }

  void BitBlt(int x, int y, int width, int height, gdi::HDC source, int src_x, int src_y,
              std::uint32_t rop) override {
    // The same routine as for stretching, with the destination size standing in for the source
    // size.
    Blt(false, x, y, width, height, source, src_x, src_y, width, height, rop);
  }
  void StretchBlt(int x, int y, int width, int height, gdi::HDC source, int src_x, int src_y,
                  int src_width, int src_height, std::uint32_t rop) override {
    Blt(true, x, y, width, height, source, src_x, src_y, src_width, src_height, rop);
  }
  void GradientFill(const gdi::TRIVERTEX* vertices, std::uint32_t vertex_count,
                    const gdi::GRADIENT_TRIANGLE* triangles, std::uint32_t count) override {
    // The box below starts from the first vertex, so there has to be one.
    if (vertex_count == 0) return;
    gdi::RECT box{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (std::uint32_t i = 0; i < vertex_count; ++i) {
      // Each vertex widens the bounds, even one that no triangle refers to.
      Add(vertices[i].x, vertices[i].y);
      box = {std::min(box.left, vertices[i].x), std::min(box.top, vertices[i].y),
             std::max(box.right, vertices[i].x), std::max(box.bottom, vertices[i].y)};
    }
    std::string p;
    Rect(p, box);
    PutU32(p, vertex_count);
    PutU32(p, count);
    PutU32(p, gdi::GRADIENT_FILL_TRIANGLE);
    for (std::uint32_t i = 0; i < vertex_count; ++i) {
      const gdi::TRIVERTEX& v = vertices[i];
      PutI32(p, v.x);
      PutI32(p, v.y);
      // Colour channels keep their 16 bits, so a vertex takes 16 bytes in all.
      for (std::uint16_t c : {v.Red, v.Green, v.Blue, v.Alpha}) PutU16(p, c);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      // The indices refer to the vertex list just written, which is why it goes out complete and
      // in its original order.
      PutU32(p, triangles[i].Vertex1);
      PutU32(p, triangles[i].Vertex2);
      PutU32(p, triangles[i].Vertex3);
    }
    Record(EMR_GRADIENTFILL, p);
  }
  void SelectClipRgn(const gdi::RECT* rects, std::size_t count, bool none) override {
    std::string p;
    if (none) {
      // A region size of 0 together with the copy mode removes the clip.
      PutU32(p, 0);
      PutU32(p, kRgnCopy);
      Record(EMR_EXTSELECTCLIPRGN, p);
      return;
    }
    gdi::RECT box{0, 0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
      const gdi::RECT& r = rects[i];
      // As in the plain layout, the first rectangle starts the box so that the origin is not drawn
      // in.
      box = i == 0 ? r
                   : gdi::RECT{std::min(box.left, r.left), std::min(box.top, r.top),
                               std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
    }
    const auto n = static_cast<std::uint32_t>(count);
    // Size of the region data in bytes: a 32-byte header and 16 per rectangle, so 80 for three.
    PutU32(p, 32 + 16 * n);
    PutU32(p, kRgnCopy);
    PutU32(p, 32);  // the region data's header
    PutU32(p, 1);   // rectangles
    PutU32(p, n);
    PutU32(p, 16 * n);
    Rect(p, box);
    for (std::size_t i = 0; i < count; ++i) Rect(p, rects[i]);
    Record(EMR_EXTSELECTCLIPRGN, p);
  }
  void IntersectClipRect(const gdi::RECT& r) override {
    std::string p;
    Rect(p, r);
    Record(EMR_INTERSECTCLIPRECT, p);
  }

 private:
  // BITBLT and STRETCHBLT with the source's pixels after the fixed part (100 and 108
  // bytes with the record's type and size); without a source, a BITBLT that names none.
  void Blt(bool stretch, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
           gdi::HDC source, std::int64_t sx, std::int64_t sy, std::int64_t sw, std::int64_t sh,
           std::uint32_t rop) {
    SourceCrop c;
    // Leaves before Add, so a transfer with no readable source pixel does not enlarge the bounds
    // either.
    if (source != 0 && !CropSource(source, sx, sy, sw, sh, c)) return;
    // Orders the edges for mirrored transfers and makes the far one inclusive: x 100 with width
    // -20 covers 80 to 99.
    const std::int64_t lx = std::min(x, x + w), ly = std::min(y, y + h);
    const std::int64_t hx = std::max(x, x + w) - 1, hy = std::max(y, y + h) - 1;
    auto i32 = [](std::int64_t v) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(
          v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    };
    Add(i32(lx), i32(ly));
    Add(i32(hx), i32(hy));
    // With no source there is nothing to scale, so a stretch turns into the shorter record.
    if (source == 0) stretch = false;
    PackedDib dib;
    if (source != 0) dib = ReadDib(source, c);
    // Offsets are counted from the start of the record, so this includes the 8 bytes that Record
    // puts in front of params.
    const std::uint32_t fixed = stretch ? 108 : 100;
    std::string p;
    Rect(p, gdi::RECT{i32(lx), i32(ly), i32(hx), i32(hy)});
    for (std::int64_t v : {x, y, w, h}) PutI32(p, i32(v));
    PutU32(p, rop);
    // Relative to the cropped picture that travels in the record, not to the original bitmap.
    PutI32(p, source ? i32(sx - c.left) : 0);
    PutI32(p, source ? i32(sy - c.top) : 0);
    // The identity transform for the source.
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) F32(p, v);
    PutU32(p, source ? gdi::GetBkColor(source) : 0);
    PutU32(p, gdi::DIB_RGB_COLORS);
    const auto info = static_cast<std::uint32_t>(dib.info.size());
    const auto bits = static_cast<std::uint32_t>(dib.bits.size());
    // Offsets and sizes are all 0 when no bitmap follows.
    PutU32(p, source ? fixed : 0);
    PutU32(p, info);
    PutU32(p, source ? fixed + info : 0);
    PutU32(p, bits);
    if (stretch) {
      // The uncropped source size, which sets the scale together with the destination size.
      PutI32(p, i32(sw));
      PutI32(p, i32(sh));
    }
    p += dib.info;
    p += dib.bits;
    Record(stretch ? EMR_STRETCHBLT : EMR_BITBLT, p);
  }

  Selected Realize(gdi::HGDIOBJ object) override {
    const int stock = StockIndex(object);
    if (stock >= 0) {
      // own is false, so no slot is taken and no delete record follows; the player supplies the
      // object.
      return Selected{true, false, object, kStockFlag | static_cast<std::uint32_t>(stock)};
    }
    // Created objects start at slot 1, as index 0 is reserved in this layout.
    Selected s{true, true, object, AllocSlot(1)};
    std::string p;
    PutU32(p, s.index);
    switch (gdi::GetObjectType(object)) {
      case gdi::OBJ_PEN: {
        gdi::LOGPEN lp;
        gdi::GetObject(object, sizeof lp, &lp);
        PutU32(p, lp.lopnStyle);
        PutI32(p, lp.lopnWidth.x);
        PutI32(p, 0);
        PutU32(p, lp.lopnColor);
        Record(EMR_CREATEPEN, p);
        break;
      }
      case gdi::OBJ_BRUSH: {
        gdi::LOGBRUSH lb;
        gdi::GetObject(object, sizeof lb, &lb);
        PutU32(p, lb.lbStyle);
        PutU32(p, lb.lbColor);
        PutU32(p, 0);
        Record(EMR_CREATEBRUSHINDIRECT, p);
        break;
      }
      default: {
        gdi::LOGFONT lf;
        gdi::GetObject(object, sizeof lf, &lf);
        for (std::int32_t v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation,
                               lf.lfWeight}) {
          PutI32(p, v);
        }
        for (std::uint8_t v : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet,
                               lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,
                               lf.lfPitchAndFamily}) {
          PutU8(p, v);
        }
        // The face name is stored in UTF-16 here, so it does not pass through the Windows-1252
        // code page.
        std::u16string face = Utf16(
            TextToUtf32(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, gdi::LF_FACESIZE))));
        // Brings the name to a fixed number of units, the last one a terminator.
        face.resize(gdi::LF_FACESIZE - 1);
        face.push_back(u'\0');
        for (char16_t c : face) PutU16(p, c);
        Record(EMR_EXTCREATEFONTINDIRECTW, p);
        break;
      }
    }
    return s;
  }
  void EmitSelect(std::uint32_t index) override {
    // The cast keeps the bits, so the high bit of a stock reference reaches the file intact.
    Values(EMR_SELECTOBJECT, {static_cast<std::int32_t>(index)});
  }
  void EmitDelete(std::uint32_t index) override {
    Values(EMR_DELETEOBJECT, {static_cast<std::int32_t>(index)});
  }
  void EmitPatBlt(const gdi::RECT& r) override {
    // An empty rectangle would give inverted inclusive bounds, so it is dropped.
    if (r.right <= r.left || r.bottom <= r.top) return;
    Add(r.left, r.top);
    Add(r.right - 1, r.bottom - 1);
    std::string p;
    Rect(p, gdi::RECT{r.left, r.top, r.right - 1, r.bottom - 1});
    for (std::int32_t v : {r.left, r.top, r.right - r.left, r.bottom - r.top}) PutI32(p, v);
    PutU32(p, kPatCopy);
    PutI32(p, 0);
    PutI32(p, 0);
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) F32(p, v);
    for (int i = 0; i < 6; ++i) PutU32(p, 0);  // no source: colour, usage, bitmap offsets
    Record(EMR_BITBLT, p);
  }
  void EmitTextAlign(std::uint32_t align) override {
    Values(EMR_SETTEXTALIGN, {static_cast<std::int32_t>(align)});
  }
  void EmitText(int x, int y, std::u32string_view text, const gdi::RECT* clip) override {
    // Only the reference point enters the bounds; the extent of the text is not added.
    Add(x, y);
    const std::u16string units = Utf16(text);
    // Advances: each character's own width, the second half of a pair getting 0.
    std::vector<std::int32_t> dx;
    for (char32_t c : text) {
      gdi::SIZE size;
      const std::string one = base::EncodeUtf8(std::u32string_view(&c, 1));
      // Measured one by one with the font selected in the metafile's DC; a failed measurement
      // counts as 0.
      dx.push_back(gdi::GetTextExtentPoint32(dc_, one, &size) ? size.cx : 0);
      // The player reads one advance per UTF-16 unit, so dx must have as many entries as units.
      if (c > 0xFFFF) dx.push_back(0);
    }
    const std::uint32_t n = static_cast<std::uint32_t>(units.size());
    // Bytes before the string, counting the record's type and size: 8 and 68 of fixed fields.
    const std::uint32_t string_offset = 76;
    // Rounded up to a multiple of 4 so the advances start aligned: 3 units are 6 bytes and take 8.
    const std::uint32_t string_bytes = (n * 2 + 3) / 4 * 4;
    std::string p;
    Rect(p, gdi::RECT{0, 0, -1, -1});  // bounds of a text are not kept
    PutU32(p, 1);                          // GM_COMPATIBLE
    // Hundredths of a millimetre per pixel; 508 mm over 1920 pixels gives about 26.46.
    F32(p, device_.cx ? static_cast<float>(100.0 * mm_.cx / device_.cx) : 0.0f);
    F32(p, device_.cy ? static_cast<float>(100.0 * mm_.cy / device_.cy) : 0.0f);
    PutI32(p, x);
    PutI32(p, y);
    PutU32(p, n);
    PutU32(p, string_offset);
    PutU32(p, clip ? kEtoClipped : 0);
    Rect(p, clip ? *clip : gdi::RECT{0, 0, -1, -1});
    PutU32(p, string_offset + string_bytes);
    for (char16_t c : units) PutU16(p, c);
    // One extra unit fills the gap that an odd count leaves, matching string_bytes.
    if (n % 2) PutU16(p, 0);
    for (std::int32_t v : dx) PutI32(p, v);
    Record(EMR_EXTTEXTOUTW, p);
  }

  // Splits characters above U+FFFF into surrogate pairs: U+1F600 leaves 0xF600 after the
  // subtraction and becomes D83D DE00.
  static std::u16string Utf16(std::u32string_view s) {
    std::u16string out;
    for (char32_t c : s) {
      if (c > 0xFFFF) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      } else {
        out.push_back(static_cast<char16_t>(c));
      }
    }
    return out;
  }
  static void Rect(std::string& b, const gdi::RECT& r) {
    PutI32(b, r.left);
    PutI32(b, r.top);
    PutI32(b, r.right);
    PutI32(b, r.bottom);
  }
  // Widens the picture's bounds to include a pixel.
  void Add(std::int32_t x, std::int32_t y) {
    if (!bounded_) {
      // The first point sets all four edges; otherwise the zero rectangle would keep the origin in
      // every picture.
      bounds_ = {x, y, x, y};
      bounded_ = true;
      return;
    }
    bounds_.left = std::min(bounds_.left, x);
    bounds_.top = std::min(bounds_.top, y);
    bounds_.right = std::max(bounds_.right, x);
    bounds_.bottom = std::max(bounds_.bottom, y);
  }
  // Appends one record. The size is in bytes and includes the type and size fields, so a LINETO is
  // 16.
  void Record(std::uint32_t type, const std::string& params) {
    PutU32(body_, type);
    PutU32(body_, 8 + static_cast<std::uint32_t>(params.size()));
    body_ += params;
    ++records_;
  }
  void Values(std::uint32_t type, std::initializer_list<std::int32_t> values) {
    std::string p;
    for (std::int32_t v : values) PutI32(p, v);
    Record(type, p);
  }
  // Needs at least one point, since the box starts from the first. The box belongs to this record,
  // while Add keeps the one for the whole picture.
  void Points(std::uint32_t type, const gdi::POINT* points, int count) {
    gdi::RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 0; i < count; ++i) {
      Add(points[i].x, points[i].y);
      box.left = std::min(box.left, points[i].x);
      box.top = std::min(box.top, points[i].y);
      box.right = std::max(box.right, points[i].x);
      box.bottom = std::max(box.bottom, points[i].y);
    }
    std::string p;
    Rect(p, box);
    PutU32(p, static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
      // The points go out in 16 bits and are held to that range, although the box keeps full
      // 32-bit values.
      PutU16(p, Word16(points[i].x));
      PutU16(p, Word16(points[i].y));
    }
    Record(type, p);
  }

  // When set, the caller's frame goes into the header unchanged; otherwise Finish derives one from
  // the bounds.
  bool has_frame_;
  gdi::RECT frame_{};
  gdi::SIZE device_{};
  gdi::SIZE mm_{};
  // False until the first drawing call, so Finish can tell an empty picture from one at the
  // origin.
  bool bounded_ = false;
  gdi::RECT bounds_{};
  std::string body_;
  // Records in body_, without the header and the end record.
  std::uint32_t records_ = 0;
};

// ---- Open recordings and closed handles ------------------------------------------------

struct Registry {
  // Owns the recorder of each DC between create and close.
  std::map<gdi::HDC, std::unique_ptr<Recording>> open;
  // Handles given out by a close and not yet deleted.
  std::set<std::uint32_t> closed;
  // Starts at 1 because 0 reports a failed close.
  std::uint32_t next_handle = 1;
};
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

bool FolderExists(const std::string& file_name) {
  if (file_name.empty()) return false;
  // A bare file name has no parent path and is accepted, as it refers to the current folder.
  const std::filesystem::path parent = std::filesystem::path(file_name).parent_path();
  std::error_code ec;
  // The error_code form reports an unreadable path as false instead of throwing.
  return parent.empty() || std::filesystem::is_directory(parent, ec);
}

gdi::HDC Open(gdi::HDC reference, std::unique_ptr<Recording> (*make)(gdi::HDC, const std::string&,
                                                                    const gdi::RECT*),
              const std::string& file_name, const gdi::RECT* frame) {
  // Checked before anything is created, so a missing folder shows at once as a 0 DC and not after
  // all the drawing has been done.
  if (!FolderExists(file_name)) return 0;
  const gdi::HDC dc = gdi::CreateCompatibleDC(reference);
  if (dc == 0) return 0;
  auto recording = make(dc, file_name, frame);
  // The DC only borrows the recorder. Moving the unique_ptr into the registry next does not move
  // the object, so the pointer stays good.
  gdi::SetRecorder(dc, recording.get());
  GetRegistry().open[dc] = std::move(recording);
  return dc;
}

// Ends a recording of the given kind: takes it out of the registry, detaches it, deletes the DC
// and writes the file. It returns a new handle, or 0 for a DC that is not open or belongs to the
// other kind; that recording stays open.
template <class Kind>
std::uint32_t Close(gdi::HDC dc) {
  Registry& r = GetRegistry();
  const auto it = r.open.find(dc);
  if (it == r.open.end() || !dynamic_cast<Kind*>(it->second.get())) return 0;
  // Keeps the recording alive until the file is written, and frees it on leaving even if the write
  // throws.
  std::unique_ptr<Recording> recording = std::move(it->second);
  r.open.erase(it);
  // Detached before the DC goes, so the DC does not keep a pointer to a recorder about to be
  // destroyed.
  gdi::SetRecorder(dc, nullptr);
  gdi::DeleteDC(dc);
  // By now the DC and the registry entry are gone, so if the write throws, no handle is issued and
  // the recording cannot be closed again.
  base::WriteFileAtomic(recording->file_name(), recording->Finish());
  const std::uint32_t handle = r.next_handle++;
  r.closed.insert(handle);
  return handle;
}

// True the first time a handle is released and false afterwards. Only the number is forgotten; the
// file on disk stays.
bool ReleaseMetaFile(std::uint32_t handle) { return GetRegistry().closed.erase(handle) > 0; }

}  // namespace

gdi::HDC CreateMetaFile(const std::string& file_name) {
  // The lambda captures nothing and so converts to the plain function pointer that Open takes.
  // This layout has no reference device or frame.
  return Open(
      0,
      [](gdi::HDC dc, const std::string& name, const gdi::RECT*) -> std::unique_ptr<Recording> {
        return std::make_unique<WmfRecording>(dc, name);
      },
      file_name, nullptr);
}

gdi::HDC CreateEnhMetaFile(gdi::HDC reference, const std::string& file_name,
                           const gdi::RECT* frame, std::string_view /*description*/) {
  // The reference DC shapes the new DC, whose resolution and physical size then go into the
  // header. The description is not kept; the header states that there is none.
  return Open(
      reference,
      [](gdi::HDC dc, const std::string& name, const gdi::RECT* f) -> std::unique_ptr<Recording> {
        return std::make_unique<EmfRecording>(dc, name, f);
      },
      file_name, frame);
}

// The kind must match: an enhanced metafile's DC gives 0 here and stays open.
HMETAFILE CloseMetaFile(gdi::HDC dc) { return Close<WmfRecording>(dc); }
HENHMETAFILE CloseEnhMetaFile(gdi::HDC dc) { return Close<EmfRecording>(dc); }
bool DeleteMetaFile(HMETAFILE metafile) { return ReleaseMetaFile(metafile); }
bool DeleteEnhMetaFile(HENHMETAFILE metafile) { return ReleaseMetaFile(metafile); }

std::string MetafileBytes(gdi::HDC dc) {
  const Registry& r = GetRegistry();
  const auto it = r.open.find(dc);
  // A snapshot of an open recording, complete with header and end record; drawing may continue
  // afterwards. A DC that is not open gives an empty string.
  return it == r.open.end() ? std::string() : it->second->Finish();
}

// ---- Placeable header --------------------------------------------------------------------

std::uint16_t PlaceableChecksum(const PlaceableHeader& header) {
  std::uint16_t sum = 0;
  // XORs the ten little-endian words before the checksum; bytes 20 and 21 hold the checksum itself
  // and stay out.
  for (std::size_t i = 0; i < 20; i += 2) {
    sum ^= static_cast<std::uint16_t>(header[i] | (header[i + 1] << 8));
  }
  return sum;
}

PlaceableHeader MakePlaceableHeader(const std::array<std::int32_t, 4>& box) {
  // A box that does not fit 16 bits is an error here, whereas record coordinates are clamped.
  for (std::int32_t v : box) {
    if (v < std::numeric_limits<std::int16_t>::min() ||
        v > std::numeric_limits<std::int16_t>::max()) {
      throw base::Error(base::kErrOverflow);
    }
  }
  std::string b;
  PutU32(b, kPlaceableKey);
  PutU16(b, 0);  // handle
  for (std::int32_t v : box) PutU16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  // Sets the physical size: a box 2000 units wide is shown two inches wide.
  PutU16(b, 1000);  // units per inch
  PutU32(b, 0);     // reserved
  PutU16(b, 0);     // checksum, below
  PlaceableHeader header{};
  std::memcpy(header.data(), b.data(), header.size());
  // Computed last, once the other fields are in place, and stored with the low byte first.
  const std::uint16_t sum = PlaceableChecksum(header);
  header[20] = static_cast<std::uint8_t>(sum & 0xFF);
  header[21] = static_cast<std::uint8_t>(sum >> 8);
  return header;
}

// Puts the header in front of a metafile already on disk, so the recording has to be closed first.
// It does not look for an existing header; a second call would add another.
void WritePlaceableHeader(const std::string& file_name, const std::array<std::int32_t, 4>& box) {
  // Built before the file is touched, so a box out of range raises its error with the file
  // unchanged.
  const PlaceableHeader header = MakePlaceableHeader(box);
  // The whole file is read and replaced through a temporary file, whatever its length:
  // a failed write leaves the metafile as it was.
  const std::string old = base::ReadFileBytes(file_name);
  std::string bytes(reinterpret_cast<const char*>(header.data()), header.size());
  bytes += old;
  base::WriteFileAtomic(file_name, bytes);
}

}  // namespace mdv::platform
