// Playing metafiles back onto a device context: the records the recorder writes, plain
// and enhanced, turned into the calls that made them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp1252.h"
#include "base/utf8.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile.h"

namespace mdv::platform {

namespace {

// Little-endian reads inside one record; the caller checked the record's length.
struct Bytes {
  // The view covers one record, or the whole file while it is being scanned, so offsets count from
  // its start and reads stop at its end.
  std::string_view b;
  // A read past the end gives 0 instead of failing, so an optional field missing from a short
  // record reads as zero. Code that indexes `b` directly gets no such cover and has to check the
  // length itself.
  std::uint32_t U16(std::size_t at) const {
    if (at + 2 > b.size()) return 0;
    return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8);
  }
  // Sign-extends the word: 0xFFFF becomes -1, while U16 gives 65535.
  std::int32_t I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
  std::uint32_t U32(std::size_t at) const { return U16(at) | (U16(at + 2) << 16); }
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
};

// The objects the records made, by table index, and what the DC held before.
class Objects {
 public:
  // Remembers the three selections before any record runs. The handles are only borrowed and are
  // never deleted here.
  explicit Objects(gdi::HDC dc) : dc_(dc) {
    for (int k : {gdi::OBJ_PEN, gdi::OBJ_BRUSH, gdi::OBJ_FONT}) {
      saved_.push_back(gdi::GetCurrentObject(dc, k));
    }
  }
  // The saved objects are selected again first, so that the pens, brushes and fonts deleted
  // afterwards are no longer in use by the DC.
  ~Objects() {
    for (gdi::HGDIOBJ o : saved_) gdi::SelectObject(dc_, o);
    for (const Entry& e : table_) {
      // Stock objects are entered with `own` false and must outlive the playback.
      if (e.handle != 0 && e.own) gdi::DeleteObject(e.handle);
    }
  }
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;

  // The plain layout puts a new object in the lowest free slot.
  void AddLowest(gdi::HGDIOBJ handle) {
    // Later records name objects by slot number alone, so this search has to repeat the numbering
    // used while recording. With slots 0, 1 and 2 taken and 1 deleted, the next object goes to 1
    // and the one after it to 3.
    std::size_t i = 0;
    while (i < table_.size() && table_[i].handle != 0) ++i;
    Put(i, handle, true);
  }
  void Put(std::size_t index, gdi::HGDIOBJ handle, bool own) {
    // Enhanced records carry the index themselves, so the limit keeps a single record from growing
    // the table beyond 0x100000 entries.
    if (index > 0xFFFFF) return;
    if (index >= table_.size()) table_.resize(index + 1);
    // Reusing an occupied slot releases its former object, which nothing could reach any more once
    // the entry is overwritten.
    if (table_[index].handle != 0 && table_[index].own) gdi::DeleteObject(table_[index].handle);
    table_[index] = Entry{handle, own};
  }
  // Returns 0 for a free slot as well as for an index past the table; callers test for 0 and then
  // leave the DC as it is.
  gdi::HGDIOBJ At(std::size_t index) const {
    return index < table_.size() ? table_[index].handle : 0;
  }
  // Only empties the slot and never shrinks or shifts the table, because the other objects must
  // keep their numbers. An index past the end, which includes stock references with the high bit
  // set, is ignored.
  void Delete(std::size_t index) {
    if (index >= table_.size()) return;
    if (table_[index].handle != 0 && table_[index].own) gdi::DeleteObject(table_[index].handle);
    table_[index] = Entry{};
  }

 private:
  // A handle of 0 marks a free slot.
  struct Entry {
    gdi::HGDIOBJ handle = 0;
    bool own = false;
  };
  gdi::HDC dc_;
  std::vector<gdi::HGDIOBJ> saved_;
  std::vector<Entry> table_;
};

// Returns 0 for the null style, which the callers replace with the stock null brush. Any other
// style, hatches and patterns included, plays as a solid brush of the given colour.
gdi::HGDIOBJ MakeBrush(std::uint32_t style, gdi::COLORREF color) {
  if (style == gdi::BS_NULL) return 0;
  return gdi::CreateSolidBrush(color & 0xFFFFFF);
}

// A memory DC holding the packed DIB at `info` (header, colour table, then the bits at
// `bits`); 24- and 32-bit pictures become DIB sections, 1-bit ones monochrome bitmaps.
class SourcePicture {
 public:
  // Checks the picture's sizes before creating anything. Every early return leaves the handles at
  // 0, so dc() reports the failure and the destructor has nothing to release.
  SourcePicture(const Bytes& r, std::size_t info, std::size_t info_size, std::size_t bits,
                std::size_t bits_size) {
    if (info_size < 40 || info + info_size > r.b.size() || bits + bits_size > r.b.size()) return;
    const std::int32_t w = r.I32(info + 4);
    const std::int32_t h_raw = r.I32(info + 8);
    const std::uint32_t bpp = r.U16(info + 14);
    // Only uncompressed pictures are taken. INT32_MIN is refused because negating it below would
    // overflow.
    if (w <= 0 || h_raw == 0 || h_raw == INT32_MIN || r.U32(info + 16) != 0) return;
    if (bpp != 1 && bpp != 24 && bpp != 32) return;
    // In a DIB a positive height means that the last row is stored first.
    const bool bottom_up = h_raw > 0;
    const std::int32_t h = bottom_up ? h_raw : -h_raw;
    // A header may claim any size; no picture of the records is larger than this.
    if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > (std::uint64_t{1} << 28)) {
      return;
    }
    // DIB rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, and (72 + 31) / 32 * 4
    // gives 12 bytes.
    const std::size_t stride = (static_cast<std::size_t>(w) * bpp + 31) / 32 * 4;
    // Every row must be present, since the copies below read stride * h bytes without further
    // checks. The pixel limit above keeps this product small.
    if (stride * static_cast<std::size_t>(h) > bits_size) return;
    dc_ = gdi::CreateCompatibleDC(0);
    if (bpp == 24 || bpp == 32) {
      gdi::BITMAPINFO bi{};
      bi.bmiHeader.biSize = 40;
      bi.bmiHeader.biWidth = w;
      // The height keeps its sign, so the section has the same row order as the record and the
      // bits can be copied in one block.
      bi.bmiHeader.biHeight = h_raw;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = static_cast<std::uint16_t>(bpp);
      void* p = nullptr;
      bitmap_ = gdi::CreateDIBSection(dc_, &bi, gdi::DIB_RGB_COLORS, &p);
      if (p != nullptr) std::memcpy(p, r.b.data() + bits, stride * static_cast<std::size_t>(h));
    } else if (bpp == 1) {
      // Monochrome bitmaps are top-down with 2-byte rows; a table that starts with white
      // turns the bits over.
      const std::size_t info_colours = info + r.U32(info);
      // Without a colour table inside the info block the bits are taken as they are.
      const bool inverted = info_colours + 4 <= info + info_size &&
                            (r.U32(info_colours) & 0xFFFFFF) == 0xFFFFFF;
      // Rows shrink from 4-byte to 2-byte padding: 10 pixels take 4 bytes in the DIB but 2 here,
      // so only the first bytes of each source row are copied.
      const std::size_t mono_stride = (static_cast<std::size_t>(w) + 15) / 16 * 2;
      std::string rows(mono_stride * static_cast<std::size_t>(h), '\0');
      for (std::int32_t y = 0; y < h; ++y) {
        // For a bottom-up picture of 5 rows, target row 0 comes from stored row 4.
        const std::size_t from = bits + stride * static_cast<std::size_t>(bottom_up ? h - 1 - y : y);
        for (std::size_t i = 0; i < mono_stride; ++i) {
          const auto v = static_cast<std::uint8_t>(i < stride ? r.b[from + i] : 0);
          rows[static_cast<std::size_t>(y) * mono_stride + i] =
              static_cast<char>(inverted ? ~v : v);
        }
      }
      bitmap_ = gdi::CreateBitmap(w, h, 1, 1, rows.data());
    }
    // `old_` doubles as the success flag: it is non-zero only when a bitmap was made and selected.
    if (bitmap_ != 0) old_ = gdi::SelectObject(dc_, bitmap_);
  }
  // Undoes the constructor in reverse: the bitmap leaves the DC before it is deleted, and the DC
  // goes last.
  ~SourcePicture() {
    if (old_ != 0) gdi::SelectObject(dc_, old_);
    if (bitmap_ != 0) gdi::DeleteObject(bitmap_);
    if (dc_ != 0) gdi::DeleteDC(dc_);
  }
  SourcePicture(const SourcePicture&) = delete;
  SourcePicture& operator=(const SourcePicture&) = delete;
  // 0 means that the picture could not be used; callers must test this before drawing from it.
  gdi::HDC dc() const { return old_ != 0 ? dc_ : 0; }

 private:
  gdi::HDC dc_ = 0;
  gdi::HBITMAP bitmap_ = 0;
  gdi::HGDIOBJ old_ = 0;
};

// A region of disjoint rectangles as one polygon: each rectangle traced from a common
// anchor and back along the same edge, which cancels out under the odd-even rule.
gdi::HRGN RectsRegion(const std::vector<gdi::RECT>& rects) {
  // No rectangles gives an empty region, which clips everything away; that differs from having no
  // clip region at all.
  if (rects.empty()) return gdi::CreateRectRgn(0, 0, 0, 0);
  if (rects.size() == 1) {
    const gdi::RECT& r = rects[0];
    return gdi::CreateRectRgn(r.left, r.top, r.right, r.bottom);
  }
  std::vector<gdi::POINT> points;
  // For (0,0,10,10) and (20,0,30,10) the outline runs from (0,0) to (20,0), round the second
  // rectangle and back, so the connecting line is crossed twice and encloses nothing. Each
  // rectangle adds 6 points, and the final return makes 13.
  const gdi::POINT anchor{rects[0].left, rects[0].top};
  for (const gdi::RECT& r : rects) {
    points.push_back(anchor);
    points.push_back({r.left, r.top});
    points.push_back({r.right, r.top});
    points.push_back({r.right, r.bottom});
    points.push_back({r.left, r.bottom});
    points.push_back({r.left, r.top});
  }
  points.push_back(anchor);
  // ALTERNATE is essential for the doubled connecting lines to cancel. It is also why the
  // rectangles must not overlap: a doubly covered area would count as outside.
  return gdi::CreatePolygonRgn(points.data(), static_cast<int>(points.size()), gdi::ALTERNATE);
}

// When the region cannot be made, the clip stays as it was.
void SelectRectsClip(gdi::HDC dc, const std::vector<gdi::RECT>& rects) {
  const gdi::HRGN region = RectsRegion(rects);
  if (region == 0) return;
  gdi::SelectClipRgn(dc, region);
  gdi::DeleteObject(region);
}

// `units` comes from the file; reading stops at the record's end, so an exaggerated count yields a
// shorter text. Surrogate pairs are gathered whole before the conversion.
std::string Utf16ToUtf8(const Bytes& r, std::size_t at, std::size_t units) {
  std::u16string s;
  for (std::size_t i = 0; i < units && at + 2 * i + 2 <= r.b.size(); ++i) {
    s.push_back(static_cast<char16_t>(r.U16(at + 2 * i)));
  }
  return base::EncodeUtf8(s);
}

// ---- Plain metafiles ---------------------------------------------------------------------

void PlayWmfRecord(gdi::HDC dc, Objects& objects, std::uint16_t function, const Bytes& r) {
  // Parameters start at byte 6 of the record.
  auto w = [&](std::size_t k) { return r.I16(6 + 2 * k); };
  // Unsigned form for counts, object indexes and flags; `w` is the signed form for coordinates.
  // Both count 16-bit words after the header, so word 0 is at byte 6 and word 3 at byte 12.
  auto uw = [&](std::size_t k) { return r.U16(6 + 2 * k); };
  switch (function) {
    case 0x0201:  // SETBKCOLOR
      gdi::SetBkColor(dc, r.U32(6));
      break;
    case 0x0209:  // SETTEXTCOLOR
      gdi::SetTextColor(dc, r.U32(6));
      break;
    case 0x0102:  // SETBKMODE
      gdi::SetBkMode(dc, w(0));
      break;
    case 0x0104:  // SETROP2
      gdi::SetROP2(dc, w(0));
      break;
    case 0x0106:  // SETPOLYFILLMODE
      gdi::SetPolyFillMode(dc, w(0));
      break;
    case 0x012E:  // SETTEXTALIGN
      gdi::SetTextAlign(dc, uw(0));
      break;
    case 0x0214:  // MOVETO
      // Plain records store parameters in reverse of the call's order, so y is word 0 and x is
      // word 1. The rectangle, pixel and blit cases below read backwards for the same reason.
      gdi::MoveToEx(dc, w(1), w(0), nullptr);
      break;
    case 0x0213:  // LINETO
      gdi::LineTo(dc, w(1), w(0));
      break;
    case 0x0325:    // POLYLINE
    case 0x0324: {  // POLYGON
      const int n = w(0);
      // 6 bytes of header and 2 of count come before 4 bytes per point, so 3 points need a record
      // of 20 bytes. Checking first also bounds the allocation.
      if (n < 0 || 8 + 4 * static_cast<std::size_t>(n) > r.b.size()) break;
      std::vector<gdi::POINT> points(static_cast<std::size_t>(n));
      // Unlike the parameters, the points themselves are stored x first.
      for (int i = 0; i < n; ++i) points[i] = {w(1 + 2 * i), w(2 + 2 * i)};
      if (function == 0x0325) {
        gdi::Polyline(dc, points.data(), n);
      } else {
        gdi::Polygon(dc, points.data(), n);
      }
      break;
    }
    case 0x041B:  // RECTANGLE
      gdi::Rectangle(dc, w(3), w(2), w(1), w(0));
      break;
    case 0x041F:  // SETPIXEL
      gdi::SetPixelV(dc, w(3), w(2), r.U32(6));
      break;
    case 0x061D:  // PATBLT
      // A pattern blit has no source: the raster operation in words 0 and 1 works with the
      // selected brush alone.
      gdi::StretchBlt(dc, w(5), w(4), w(3), w(2), 0, 0, 0, w(3), w(2), r.U32(6));
      break;
    case 0x0940:    // DIBBITBLT
    case 0x0B41: {  // DIBSTRETCHBLT
      const bool stretch = function == 0x0B41;
      // rop, [src h, src w,] src y, src x, h, w, y, x, picture
      const std::size_t k = stretch ? 2 : 0;
      // The stretching form has two extra words, the source height and width, right after the
      // raster operation. `k` shifts all later fields by them, so the picture starts at byte 22
      // without stretching and at byte 26 with it.
      const std::size_t info = 10 + 2 * (k + 6);
      if (info + 40 > r.b.size()) break;
      const std::uint32_t bpp = r.U16(info + 14);
      const std::uint32_t used = r.U32(info + 32);
      // A zero colour count means the full table for that depth: at 1 bit that is 2 entries, so a
      // 40-byte header gives an info block of 48 bytes with the bits right behind it.
      const std::size_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
      const std::size_t info_size = r.U32(info) + 4 * colours;
      const int h = w(k + 4), wd = w(k + 5);
      // The remaining size wraps round if the info block claims more than the record holds; the
      // constructor's first check then rejects the picture because `info + info_size` passes the
      // end.
      SourcePicture source(r, info, info_size, info + info_size, r.b.size() - info - info_size);
      if (source.dc() == 0) break;
      gdi::StretchBlt(dc, w(k + 7), w(k + 6), wd, h, source.dc(), w(k + 3), w(k + 2),
                      stretch ? w(3) : wd, stretch ? w(2) : h, r.U32(6));
      break;
    }
    case 0x06FF: {  // CREATEREGION: the scans as rectangles, kept for SELECTCLIPREGION
      std::vector<gdi::RECT> rects;
      const std::uint32_t scans = r.U16(6 + 10);
      // Each scan holds a count, its top and bottom, that many x values and the count again. The x
      // values pair up as left and right, so a count of 4 yields two rectangles and a scan of 8 +
      // 2 * 4 = 16 bytes.
      std::size_t at = 6 + 22;
      for (std::uint32_t s = 0; s < scans && at + 6 <= r.b.size(); ++s) {
        const std::uint32_t count = r.U16(at);
        const std::int32_t top = r.I16(at + 2), bottom = r.I16(at + 4);
        for (std::uint32_t i = 0; i + 1 < count && at + 10 + 2 * i <= r.b.size(); i += 2) {
          rects.push_back({r.I16(at + 6 + 2 * i), top, r.I16(at + 8 + 2 * i), bottom});
        }
        at += 8 + 2 * static_cast<std::size_t>(count);
      }
      const gdi::HRGN region = RectsRegion(rects);
      // Regions share the slot numbering with pens, brushes and fonts, so leaving one out would
      // shift the indexes of the objects created after it.
      objects.AddLowest(region);
      break;
    }
    case 0x012C: {  // SELECTCLIPREGION
      const gdi::HGDIOBJ region = objects.At(uw(0));
      if (region != 0) gdi::SelectClipRgn(dc, region);
      break;
    }
    case 0x0416:  // INTERSECTCLIPRECT
      gdi::IntersectClipRect(dc, w(3), w(2), w(1), w(0));
      break;
    case 0x0521: {  // TEXTOUT
      const std::size_t n = uw(0);
      // The text is padded to an even length and the position follows it, y before x. For 5
      // characters the text takes 6 bytes, with y at byte 14 and x at byte 16.
      const std::size_t padded = (n + 1) / 2 * 2;
      if (8 + padded + 4 > r.b.size()) break;
      const std::string text = base::Cp1252ToUtf8(r.b.substr(8, n));
      gdi::TextOut(dc, r.I16(8 + padded + 2), r.I16(8 + padded), text);
      break;
    }
    case 0x0A32: {  // EXTTEXTOUT
      const std::size_t n = uw(2);
      const std::uint32_t options = uw(3);
      // Either of these option bits means that an 8-byte rectangle precedes the text, which then
      // starts at byte 22 instead of 14.
      const std::size_t at = 14 + ((options & 0x6) ? 8 : 0);
      if (at + n > r.b.size()) break;
      gdi::TextOut(dc, w(1), w(0), base::Cp1252ToUtf8(r.b.substr(at, n)));
      break;
    }
    case 0x012D:  // SELECTOBJECT
      if (const gdi::HGDIOBJ o = objects.At(uw(0))) gdi::SelectObject(dc, o);
      break;
    case 0x01F0:  // DELETEOBJECT
      objects.Delete(uw(0));
      break;
    case 0x02FA: {  // CREATEPENINDIRECT
      gdi::LOGPEN lp;
      lp.lopnStyle = uw(0);
      // The width is stored as a point, of which only x counts. Its y takes word 2, which is why
      // the colour starts at byte 12.
      lp.lopnWidth = {w(1), 0};
      lp.lopnColor = r.U32(12) & 0xFFFFFF;
      objects.AddLowest(gdi::CreatePenIndirect(lp));
      break;
    }
    case 0x02FC: {  // CREATEBRUSHINDIRECT
      const std::uint32_t style = uw(0);
      gdi::HGDIOBJ brush = MakeBrush(style, r.U32(8));
      if (brush == 0) brush = gdi::GetStockObject(gdi::NULL_BRUSH);
      objects.AddLowest(brush);
      break;
    }
    case 0x02FB: {  // CREATEFONTINDIRECT
      gdi::LOGFONT lf;
      lf.lfHeight = w(0);
      lf.lfWidth = w(1);
      lf.lfEscapement = w(2);
      lf.lfOrientation = w(3);
      lf.lfWeight = w(4);
      // The five words above fill bytes 6 to 15; eight single-byte fields follow, then the face
      // name from byte 24.
      const std::size_t b = 16;
      if (b + 8 > r.b.size()) break;
      lf.lfItalic = static_cast<std::uint8_t>(r.b[b]);
      lf.lfUnderline = static_cast<std::uint8_t>(r.b[b + 1]);
      lf.lfStrikeOut = static_cast<std::uint8_t>(r.b[b + 2]);
      lf.lfCharSet = static_cast<std::uint8_t>(r.b[b + 3]);
      lf.lfOutPrecision = static_cast<std::uint8_t>(r.b[b + 4]);
      lf.lfClipPrecision = static_cast<std::uint8_t>(r.b[b + 5]);
      lf.lfQuality = static_cast<std::uint8_t>(r.b[b + 6]);
      lf.lfPitchAndFamily = static_cast<std::uint8_t>(r.b[b + 7]);
      const std::string_view face = r.b.substr(std::min(b + 8, r.b.size()));
      // The name ends at its first zero byte, or at the record's end if there is none.
      const std::string name = base::Cp1252ToUtf8(face.substr(0, std::min(face.find('\0'), face.size())));
      std::strncpy(lf.lfFaceName, name.c_str(), gdi::LF_FACESIZE - 1);
      objects.AddLowest(gdi::CreateFontIndirect(lf));
      break;
    }
    default:
      break;  // a record the recorder does not write
  }
}

bool PlayWmf(gdi::HDC dc, std::string_view bytes) {
  if (bytes.size() >= kPlaceableHeaderSize && Bytes{bytes}.U32(0) == kPlaceableKey) {
    bytes.remove_prefix(kPlaceableHeaderSize);
  }
  const Bytes all{bytes};
  // The header must give type 1 or 2 and its own length as 9 words, which is the 18 bytes skipped
  // below.
  if (bytes.size() < 18 || (all.U16(0) != 1 && all.U16(0) != 2) || all.U16(2) != 9) return false;
  // Every record must lie inside the bytes before anything is drawn.
  std::vector<std::pair<std::size_t, std::size_t>> records;
  std::size_t at = 18;
  while (true) {
    // Running out of bytes before the end record counts as failure, so a truncated file draws
    // nothing.
    if (at + 6 > bytes.size()) return false;
    const std::size_t size = static_cast<std::size_t>(all.U32(at)) * 2;
    const std::uint32_t function = all.U16(at + 4);
    if (function == 0) break;  // EOF
    // A record is at least its own 6-byte header, which also guarantees that the scan advances.
    // Comparing with the bytes left avoids adding an unchecked size to `at`.
    if (size < 6 || size > bytes.size() - at) return false;
    records.emplace_back(at, size);
    at += size;
  }
  // Created only after the scan succeeded, so a rejected file never touches the DC; its destructor
  // restores the selections on return.
  Objects objects(dc);
  for (const auto& [start, size] : records) {
    // Each record gets a view of its own, so a handler's length checks cannot reach into the
    // following record.
    const Bytes r{bytes.substr(start, size)};
    PlayWmfRecord(dc, objects, static_cast<std::uint16_t>(r.U16(4)), r);
  }
  return true;
}

// ---- Enhanced metafiles ------------------------------------------------------------------

void PlayEmfRecord(gdi::HDC dc, Objects& objects, std::uint32_t type, const Bytes& r) {
  // Parameters are 32-bit values after the 8-byte type and size, so v(0) is at byte 8 and v(2) at
  // byte 16. They stand in the call's order, not reversed as in plain records.
  auto v = [&](std::size_t k) { return r.I32(8 + 4 * k); };
  // The high bit marks a stock object: 0x80000005 asks for stock object 5, while 5 is slot 5 of
  // the table.
  auto object = [&](std::uint32_t index) -> gdi::HGDIOBJ {
    if (index & 0x80000000u) return gdi::GetStockObject(static_cast<int>(index & 0x7FFFFFFFu));
    return objects.At(index);
  };
  switch (type) {
    case 15:  // SETPIXELV
      gdi::SetPixelV(dc, v(0), v(1), r.U32(16));
      break;
    case 18:
      gdi::SetBkMode(dc, v(0));
      break;
    case 19:
      gdi::SetPolyFillMode(dc, v(0));
      break;
    case 20:
      gdi::SetROP2(dc, v(0));
      break;
    case 22:
      gdi::SetTextAlign(dc, r.U32(8));
      break;
    case 24:
      gdi::SetTextColor(dc, r.U32(8));
      break;
    case 25:
      gdi::SetBkColor(dc, r.U32(8));
      break;
    case 27:
      gdi::MoveToEx(dc, v(0), v(1), nullptr);
      break;
    case 54:
      gdi::LineTo(dc, v(0), v(1));
      break;
    case 30:  // INTERSECTCLIPRECT
      gdi::IntersectClipRect(dc, v(0), v(1), v(2), v(3));
      break;
    case 75: {  // EXTSELECTCLIPRGN
      const std::uint32_t size = r.U32(8);
      // No region data removes the clip, whereas data with zero rectangles goes on to select an
      // empty region that hides everything.
      if (size == 0) {
        gdi::SelectClipRgn(dc, 0);
        break;
      }
      // The region data starts at byte 16 with a 32-byte header whose third field is the rectangle
      // count; the rectangles follow from byte 48, 16 bytes each.
      const std::uint32_t n = r.U32(16 + 8);
      std::vector<gdi::RECT> rects;
      for (std::uint32_t i = 0; i < n && 16 + 32 + 16 * (i + 1) <= r.b.size(); ++i) {
        const std::size_t at = 16 + 32 + 16 * static_cast<std::size_t>(i);
        rects.push_back({r.I32(at), r.I32(at + 4), r.I32(at + 8), r.I32(at + 12)});
      }
      SelectRectsClip(dc, rects);
      break;
    }
    case 37:  // SELECTOBJECT
      if (const gdi::HGDIOBJ o = object(r.U32(8))) gdi::SelectObject(dc, o);
      break;
    case 40:  // DELETEOBJECT
      objects.Delete(r.U32(8));
      break;
    case 38: {  // CREATEPEN
      gdi::LOGPEN lp;
      lp.lopnStyle = r.U32(12);
      lp.lopnWidth = {v(2), 0};
      lp.lopnColor = r.U32(24) & 0xFFFFFF;
      objects.Put(r.U32(8), gdi::CreatePenIndirect(lp), true);
      break;
    }
    case 39: {  // CREATEBRUSHINDIRECT
      const gdi::HGDIOBJ brush = MakeBrush(r.U32(12), r.U32(16));
      // The stock brush is entered as not owned, so neither Delete nor the table's destructor
      // deletes it.
      objects.Put(r.U32(8), brush ? brush : gdi::GetStockObject(gdi::NULL_BRUSH), brush != 0);
      break;
    }
    case 82: {  // EXTCREATEFONTINDIRECTW
      gdi::LOGFONT lf;
      lf.lfHeight = v(1);
      lf.lfWidth = v(2);
      lf.lfEscapement = v(3);
      lf.lfOrientation = v(4);
      lf.lfWeight = v(5);
      const std::size_t b = 32;
      // The face name is a fixed field of 32 UTF-16 units, 64 bytes, so a complete record reaches
      // at least byte 104.
      if (b + 8 + 64 > r.b.size()) break;
      lf.lfItalic = static_cast<std::uint8_t>(r.b[b]);
      lf.lfUnderline = static_cast<std::uint8_t>(r.b[b + 1]);
      lf.lfStrikeOut = static_cast<std::uint8_t>(r.b[b + 2]);
      lf.lfCharSet = static_cast<std::uint8_t>(r.b[b + 3]);
      lf.lfOutPrecision = static_cast<std::uint8_t>(r.b[b + 4]);
      lf.lfClipPrecision = static_cast<std::uint8_t>(r.b[b + 5]);
      lf.lfQuality = static_cast<std::uint8_t>(r.b[b + 6]);
      lf.lfPitchAndFamily = static_cast<std::uint8_t>(r.b[b + 7]);
      // A name that fills the whole field has no terminator, hence the limit of 32.
      std::size_t units = 0;
      while (units < 32 && r.U16(b + 8 + 2 * units) != 0) ++units;
      const std::string name = Utf16ToUtf8(r, b + 8, units);
      std::strncpy(lf.lfFaceName, name.c_str(), gdi::LF_FACESIZE - 1);
      objects.Put(r.U32(8), gdi::CreateFontIndirect(lf), true);
      break;
    }
    case 43:  // RECTANGLE
      gdi::Rectangle(dc, v(0), v(1), v(2), v(3));
      break;
    case 85:    // POLYBEZIER16
    case 86:    // POLYGON16
    case 87: {  // POLYLINE16
      // The bounding rectangle in bytes 8 to 23 is not needed for drawing. The points after the
      // count are pairs of 16-bit values, 4 bytes each.
      const std::uint32_t n = r.U32(24);
      if (28 + 4 * static_cast<std::size_t>(n) > r.b.size()) break;
      std::vector<gdi::POINT> points(n);
      for (std::uint32_t i = 0; i < n; ++i) points[i] = {r.I16(28 + 4 * i), r.I16(30 + 4 * i)};
      const int count = static_cast<int>(n);
      if (type == 85) gdi::PolyBezier(dc, points.data(), count);
      if (type == 86) gdi::Polygon(dc, points.data(), count);
      if (type == 87) gdi::Polyline(dc, points.data(), count);
      break;
    }
    case 76:    // BITBLT
    case 77: {  // STRETCHBLT
      const std::int32_t x = v(4), y = v(5), w = v(6), h = v(7);
      const std::uint32_t rop = r.U32(40);
      // These offsets count from the start of the record, which is what SourcePicture expects.
      const std::size_t info = r.U32(84), info_size = r.U32(88);
      const std::size_t bits = r.U32(92), bits_size = r.U32(96);
      // A record without a picture is a plain fill with the brush, as PATBLT is in the other
      // layout.
      if (info_size == 0) {
        gdi::StretchBlt(dc, x, y, w, h, 0, 0, 0, w, h, rop);
        break;
      }
      SourcePicture source(r, info, info_size, bits, bits_size);
      if (source.dc() == 0) break;
      // Has to precede the transfer: under GDI's rules the source's background colour decides
      // which pixels turn white when a colour picture is drawn onto a monochrome target.
      gdi::SetBkColor(source.dc(), r.U32(76));
      // Only the stretching record has source sizes, at bytes 100 and 104; the other one copies at
      // 1:1 and uses the target's size.
      const bool stretch = type == 77;
      gdi::StretchBlt(dc, x, y, w, h, source.dc(), r.I32(44), r.I32(48),
                      stretch ? r.I32(100) : w, stretch ? r.I32(104) : h, rop);
      break;
    }
    case 118: {  // GRADIENTFILL
      const std::uint32_t nv = r.U32(24), nt = r.U32(28), mode = r.U32(32);
      const std::size_t at = 36;
      // Both tables must fit before anything is allocated from the counts. One triangle with 3
      // vertices needs 36 + 48 + 12 = 96 bytes.
      if (at + 16 * static_cast<std::size_t>(nv) + 12 * static_cast<std::size_t>(nt) > r.b.size()) {
        break;
      }
      std::vector<gdi::TRIVERTEX> vertices(nv);
      for (std::uint32_t i = 0; i < nv; ++i) {
        const std::size_t p = at + 16 * static_cast<std::size_t>(i);
        vertices[i] = {r.I32(p), r.I32(p + 4), static_cast<std::uint16_t>(r.U16(p + 8)),
                       static_cast<std::uint16_t>(r.U16(p + 10)),
                       static_cast<std::uint16_t>(r.U16(p + 12)),
                       static_cast<std::uint16_t>(r.U16(p + 14))};
      }
      std::vector<gdi::GRADIENT_TRIANGLE> triangles(nt);
      for (std::uint32_t i = 0; i < nt; ++i) {
        // The triangles follow the last vertex directly, each as three 32-bit indexes into the
        // vertex table.
        const std::size_t p = at + 16 * static_cast<std::size_t>(nv) + 12 * static_cast<std::size_t>(i);
        triangles[i] = {r.U32(p), r.U32(p + 4), r.U32(p + 8)};
      }
      gdi::GradientFill(dc, vertices.data(), nv, triangles.data(), nt, mode);
      break;
    }
    case 84: {  // EXTTEXTOUTW
      // The text block starts at byte 36 with the reference point, followed by the character count
      // and the text's offset, which counts from the start of the record.
      const std::size_t text = 36;
      const std::uint32_t n = r.U32(text + 8);
      const std::size_t offset = r.U32(text + 12);
      gdi::TextOut(dc, r.I32(text), r.I32(text + 4), Utf16ToUtf8(r, offset, n));
      break;
    }
    default:
      break;  // a record the recorder does not write
  }
}

bool PlayEmf(gdi::HDC dc, std::string_view bytes) {
  const Bytes all{bytes};
  // The header is itself the first record, of type 1, so the scan below starts at 0 and not behind
  // it.
  if (bytes.size() < 88 || all.U32(0) != 1 || all.U32(40) != 0x464D4520) return false;
  std::vector<std::pair<std::size_t, std::size_t>> records;
  std::size_t at = 0;
  while (true) {
    if (at + 8 > bytes.size()) return false;
    const std::uint32_t type = all.U32(at);
    const std::size_t size = all.U32(at + 4);
    // Sizes are in bytes here and must be multiples of 4. The end record has to pass this check
    // too, unlike in the plain layout.
    if (size < 8 || size % 4 != 0 || size > bytes.size() - at) return false;
    if (type == 14) break;  // EOF
    // The header is checked like any other record but holds nothing to draw, so it is not kept.
    if (at > 0) records.emplace_back(at, size);
    at += size;
  }
  Objects objects(dc);
  for (const auto& [start, size] : records) {
    const Bytes r{bytes.substr(start, size)};
    PlayEmfRecord(dc, objects, r.U32(0), r);
  }
  return true;
}

}  // namespace

bool PlayMetafile(gdi::HDC dc, std::string_view bytes) {
  // A handle that names no object is refused before the bytes are looked at.
  if (gdi::GetObjectType(dc) == 0) return false;
  // The enhanced layout is tested first, and a plain file cannot be mistaken for it: its first two
  // words, 1 and 9, read together as 0x00090001 and not as 1.
  if (bytes.size() >= 44 && Bytes{bytes}.U32(0) == 1 && Bytes{bytes}.U32(40) == 0x464D4520) {
    return PlayEmf(dc, bytes);
  }
  return PlayWmf(dc, bytes);
}

}  // namespace mdv::platform
