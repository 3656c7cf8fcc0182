#pragma once
// Raster graphics device interface: device contexts, bitmaps, pens, brushes, fonts and
// clip regions behind 32-bit handles, with the calls and pixel rules of the Windows GDI
// that the drawing, terrain and 3D libraries were written against. Pure computation on
// memory; one thread (the caller's); every library of the process shares one handle
// space, so an HDC read from one library draws the same surface in another.
//
// Handles. Every object is a 32-bit handle; 0 is the null handle. A deleted handle stays
// invalid (a generation count in the handle), and every call given an invalid, deleted or
// wrongly typed handle returns its failure value (0, false, CLR_INVALID) and does nothing.
//
// Coordinates are device pixels, x right, y down, origin at the top-left pixel of the
// selected bitmap (one mapping mode, MM_TEXT). Coordinates beyond +-kMaxCoordinate make
// the drawing call fail, as with 27-bit device coordinates. Nothing is ever
// written outside the selected bitmap or outside the clip region.
//
// Colours are COLORREF 0x00BBGGRR (red in the low byte); the top byte is ignored. In a
// 32-bit bitmap a pixel is the bytes B, G, R, 0; in a 24-bit bitmap B, G, R. On a
// monochrome bitmap a colour becomes the nearer of black and white (white when
// r + g + b > 382); 0 bits read back as black, 1 bits as white.
//
// Rasterisation rules (sample points are the integer pixel coordinates):
// * Cosmetic lines (pen width 0 or 1): grid-intersect diamond rule with integer end
//   points. The first pixel is drawn, the last is not, so LineTo from (10, 10) to
//   (20, 10) sets x = 10..19. An x-major line (|dx| > |dy|, and |dx| = |dy|) lights one
//   pixel per column at y = y0 + dy * i / |dx| rounded to the nearest row, a tie going to
//   the upper pixel (smaller y); a y-major line lights one pixel per row, a tie going to
//   the left pixel (smaller x). The pixels do not depend on the direction of drawing
//   apart from the excluded end.
// * Styled cosmetic pens count one style unit per pixel: PS_DASH 18 on 6 off, PS_DOT 3 on
//   3 off, PS_DASHDOT 9-6-3-6, PS_DASHDOTDOT 9-3-3-3-3-3. The style position restarts at
//   MoveToEx and at the start of Polyline, Polygon and PolyBezier, and runs on from one
//   LineTo to the next. With background mode OPAQUE the gaps are drawn in the background
//   colour; with TRANSPARENT they are left alone.
// * Wide pens (width >= 2) draw the set of points within width / 2 of the path (round
//   caps and joins), filled by the polygon rule below; the styles dash to dash-dot-dot
//   draw solid at these widths, and a polyline covers every pixel once.
// * PS_INSIDEFRAME draws like PS_SOLID, except that Rectangle keeps a wide frame inside
//   its bounds. PS_NULL draws nothing.
// * Fills (Polygon, polygon regions, Rectangle interiors, GradientFill): a pixel is
//   inside when its sample point is inside the shape; on a boundary it is inside when the
//   shape continues to its right (left edges in, right edges out) and below it (top edges
//   in, bottom edges out). ALTERNATE counts edge crossings to the left (odd = inside),
//   WINDING sums their directions (non-zero = inside).
// * Rectangle(l, t, r, b) (corners put in order): the brush fills x = l..r-2,
//   y = t..b-2; a cosmetic pen frames x = l..r-1, y = t..b-1; an empty rectangle draws
//   nothing. FillRect fills
//   x = left..right-1, y = top..bottom-1 and ignores the raster operation; an empty or
//   inverted rectangle fills nothing.
// * Polygon fills with the brush and then outlines the closed path with the pen.
// * PolyBezier flattens each cubic into n = clamp(ceil(control polygon length / 4), 1,
//   1024) chords at equal parameter steps, points rounded to the nearest pixel (halves
//   up), and draws them as one Polyline.
// * GradientFill (GRADIENT_FILL_TRIANGLE): the triangle's pixels by the fill rule; each
//   16-bit channel at a pixel is c0 + (w1 (c1 - c0) + w2 (c2 - c0)) / A with w1, w2 the
//   barycentric edge functions at the sample point and A twice the area, held to
//   0..65535; the 8-bit channel is that value / 256 rounded down. A corner pixel gets its
//   corner colour exactly; three equal colours give that colour everywhere.
// * StretchBlt samples destination pixel d (0-based from the destination origin) from
//   source pixel floor(d * source extent / destination extent) on each axis; a negative
//   extent on one side only mirrors that axis. Shrinking an axis in BLACKONWHITE (the
//   default) or WHITEONBLACK mode combines, by AND or OR, every source pixel from
//   floor(d * s / n) up to floor((d + 1) * s / n) - 1; COLORONCOLOR and HALFTONE keep the
//   one sample.
// * BitBlt and StretchBlt: destination pixels whose source lies outside the source bitmap
//   are left unchanged. Colour to monochrome: source pixels equal to the source DC's
//   background colour become 1 (white), the others 0. Monochrome to colour: 1 becomes
//   the destination DC's background colour, 0 its text colour.
//
// Fonts: CreateFont maps face names (compared without regard to case) to installed
// faces:
//   Arial            -> Liberation Sans
//   Times New Roman  -> Liberation Serif
//   Courier New      -> Liberation Mono
//   any other name, Tahoma and the empty name included -> DejaVu Sans
// and asks fontconfig for that family at the requested weight (>= 600 bold) and slant.
// When the family is not installed, fontconfig's nearest match is used; when no font
// file can be loaded at all, text calls draw nothing and fail. A missing bold or italic
// face is synthesised (emboldened outline, 12-degree slant). lfHeight < 0 is the
// character (em) height in pixels, lfHeight > 0 the cell height (ascent + descent),
// 0 a cell height of 16; an em height beyond 16384 pixels makes text calls fail.
// tmAscent and tmDescent are the font's Windows ascent and descent scaled to the em and
// rounded (for lfHeight > 0 the descent makes up the cell height).
// Glyphs are anti-aliased (grey coverage blended into the pixel, a threshold of half on
// monochrome bitmaps) and positioned at whole-pixel advances without kerning.
// lfEscapement turns the text counter-clockwise about its reference point in tenths of
// a degree. lfWidth, lfOrientation, lfCharSet, precision and quality are ignored.
// Strings are UTF-8; a character missing from the face draws the face's missing glyph.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mdv::platform::gdi {

using HGDIOBJ = std::uint32_t;
using HDC = std::uint32_t;
using HBITMAP = std::uint32_t;
using HPEN = std::uint32_t;
using HBRUSH = std::uint32_t;
using HFONT = std::uint32_t;
using HRGN = std::uint32_t;
using COLORREF = std::uint32_t;

inline constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
inline constexpr std::uint32_t GDI_ERROR = 0xFFFFFFFFu;
inline constexpr int kMaxCoordinate = (1 << 27) - 1;

struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct RECT {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};
struct SIZE {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};

// ---- Bitmaps -------------------------------------------------------------------------

struct BITMAPINFOHEADER {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;  // > 0 bottom-up rows, < 0 top-down
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;  // BI_RGB only
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};
struct RGBQUAD {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
// GetObject of a bitmap. bmBits is the pixel memory of a DIB section (the first row in
// memory), null for other bitmaps.
struct BITMAP {
  std::int32_t bmType = 0;
  std::int32_t bmWidth = 0;
  std::int32_t bmHeight = 0;
  std::int32_t bmWidthBytes = 0;
  std::uint16_t bmPlanes = 1;
  std::uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t DIB_RGB_COLORS = 0;
inline constexpr std::uint32_t DIB_PAL_COLORS = 1;

// ---- Pens, brushes, fonts ------------------------------------------------------------

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

struct LOGPEN {
  std::uint32_t lopnStyle = PS_SOLID;
  POINT lopnWidth;  // x is the width; y is not used
  COLORREF lopnColor = 0;
};

inline constexpr std::uint32_t BS_SOLID = 0;
inline constexpr std::uint32_t BS_NULL = 1;
struct LOGBRUSH {
  std::uint32_t lbStyle = BS_SOLID;
  COLORREF lbColor = 0;
  std::uintptr_t lbHatch = 0;
};

inline constexpr int LF_FACESIZE = 32;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
struct LOGFONT {
  std::int32_t lfHeight = 0;
  std::int32_t lfWidth = 0;
  std::int32_t lfEscapement = 0;  // tenths of a degree, counter-clockwise
  std::int32_t lfOrientation = 0;
  std::int32_t lfWeight = 0;  // 0 = FW_NORMAL
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;
  char lfFaceName[LF_FACESIZE] = {};  // UTF-8, NUL-terminated
};

struct TEXTMETRIC {
  std::int32_t tmHeight = 0;
  std::int32_t tmAscent = 0;
  std::int32_t tmDescent = 0;
  std::int32_t tmInternalLeading = 0;
  std::int32_t tmExternalLeading = 0;
  std::int32_t tmAveCharWidth = 0;
  std::int32_t tmMaxCharWidth = 0;
  std::int32_t tmWeight = 0;
  std::int32_t tmOverhang = 0;
  std::int32_t tmDigitizedAspectX = 96;
  std::int32_t tmDigitizedAspectY = 96;
  std::uint16_t tmFirstChar = 32;
  std::uint16_t tmLastChar = 0xFFFD;
  std::uint16_t tmDefaultChar = 0xFFFD;
  std::uint16_t tmBreakChar = 32;
  std::uint8_t tmItalic = 0;
  std::uint8_t tmUnderlined = 0;
  std::uint8_t tmStruckOut = 0;
  std::uint8_t tmPitchAndFamily = 0;
  std::uint8_t tmCharSet = 0;
};

// ---- Stock objects, object types -----------------------------------------------------

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int SYSTEM_FIXED_FONT = 16;
inline constexpr int DEFAULT_GUI_FONT = 17;

inline constexpr int OBJ_PEN = 1;
inline constexpr int OBJ_BRUSH = 2;
inline constexpr int OBJ_DC = 3;
inline constexpr int OBJ_FONT = 6;
inline constexpr int OBJ_BITMAP = 7;
inline constexpr int OBJ_REGION = 8;
inline constexpr int OBJ_MEMDC = 10;

// ---- Device capabilities -------------------------------------------------------------

inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int RASTERCAPS = 38;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;

inline constexpr int DT_PLOTTER = 0;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
inline constexpr int RC_BITBLT = 1;
inline constexpr int RC_STRETCHBLT = 0x800;

// What a device reports through GetDeviceCaps. Sizes in pixels, resolution in dots per
// inch; the physical page and its offset only matter for printers (0 for displays).
struct DeviceInfo {
  int technology = DT_RASDISPLAY;
  int width = 1920;
  int height = 1080;
  int bits_per_pixel = 32;
  int dpi_x = 96;
  int dpi_y = 96;
  int physical_width = 0;
  int physical_height = 0;
  int physical_offset_x = 0;
  int physical_offset_y = 0;
};

// The screen that CreateCompatibleDC(0) describes; 1920 x 1080, 32 bits, 96 dpi until
// the host sets the real one.
void SetScreenInfo(const DeviceInfo& info);
DeviceInfo GetScreenInfo();

// ---- Device contexts -----------------------------------------------------------------

// A memory DC with the capabilities of `reference` (the screen when 0), holding a 1 x 1
// monochrome bitmap, the black pen, the white brush, the system font, background white
// and OPAQUE, text black, R2_COPYPEN, ALTERNATE, BLACKONWHITE, TA_LEFT | TA_TOP, current
// position (0, 0), no clip region. 0 when `reference` is not a valid DC.
HDC CreateCompatibleDC(HDC reference);
// A memory DC whose GetDeviceCaps answers from `info` (a printer page, a window of
// another resolution); otherwise as CreateCompatibleDC.
HDC CreateDeviceDC(const DeviceInfo& info);
// Releases the DC; the objects selected into it stay alive. False for an invalid DC.
bool DeleteDC(HDC dc);
// 0 for an invalid DC or an index not listed above. HORZSIZE/VERTSIZE in millimetres.
int GetDeviceCaps(HDC dc, int index);

// ---- Objects -------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index);  // 0 for an unknown index
// Selects a pen, brush, font or bitmap and returns the one it replaces (0 on failure:
// invalid handles, a bitmap already selected into another DC). A region is copied as
// the clip region and the region type is returned (GDI_ERROR on failure).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a pen, brush, font, bitmap or region. Stock objects are kept (true). A bitmap
// selected into a DC is not deleted (false); a pen, brush or font still selected is
// deleted when it is deselected. False for invalid handles and DCs.
bool DeleteObject(HGDIOBJ object);
// Copies the object's description (BITMAP, LOGPEN, LOGBRUSH, LOGFONT) to `out` and
// returns the bytes written; with `out` null returns the size needed; 0 on failure or
// when `size` is too small.
int GetObject(HGDIOBJ object, int size, void* out);
int GetObjectType(HGDIOBJ object);  // OBJ_* or 0
HGDIOBJ GetCurrentObject(HDC dc, int object_type);

// A bitmap of 24 or 32 bits per pixel (biCompression BI_RGB); its pixel memory, zeroed,
// is returned through `bits` and lives until the bitmap is deleted. Rows are 4-byte
// aligned, bottom-up when biHeight > 0. The colour table and `usage` play no part at
// these depths. 0 (and `bits` null) for other depths, zero or negative sizes, or memory
// that cannot be had.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, std::uint32_t usage, void** bits);
// A bitmap of 1, 24 or 32 bits per pixel; `bits` (rows of the given depth, 2-byte
// aligned, top-down) initialises it when not null. 0 for other depths or negative
// sizes; a 0 width or height gives a 1 x 1 monochrome bitmap.
HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bits_per_pixel,
                     const void* bits);
// A bitmap of the depth of the bitmap selected into `dc` (monochrome for a new memory
// DC), zeroed.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

HPEN CreatePen(int style, int width, COLORREF color);  // 0 for a style outside 0..6
HPEN CreatePenIndirect(const LOGPEN& pen);
HBRUSH CreateSolidBrush(COLORREF color);

// ---- Drawing state -------------------------------------------------------------------

inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

inline constexpr std::uint32_t TA_NOUPDATECP = 0;
inline constexpr std::uint32_t TA_UPDATECP = 1;
inline constexpr std::uint32_t TA_LEFT = 0;
inline constexpr std::uint32_t TA_RIGHT = 2;
inline constexpr std::uint32_t TA_CENTER = 6;
inline constexpr std::uint32_t TA_TOP = 0;
inline constexpr std::uint32_t TA_BOTTOM = 8;
inline constexpr std::uint32_t TA_BASELINE = 24;

// Each setter returns the previous value; 0 (CLR_INVALID for colours, GDI_ERROR for the
// text alignment) for an invalid DC or value.
int SetROP2(HDC dc, int mode);  // applies to pens and to brush fills of Polygon/Rectangle
int GetROP2(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
std::uint32_t SetTextAlign(HDC dc, std::uint32_t align);
std::uint32_t GetTextAlign(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int SetStretchBltMode(HDC dc, int mode);

// ---- Lines and shapes ----------------------------------------------------------------

bool MoveToEx(HDC dc, int x, int y, POINT* previous);
bool LineTo(HDC dc, int x, int y);                      // moves the current position to (x, y)
bool Polyline(HDC dc, const POINT* points, int count);  // count >= 2
// MoveToEx(x0, y0) and LineTo(x1, y1) drawn with `pen` selected for the line alone: the
// same pixels, position and records as selecting the pen, drawing and selecting the old
// pen back, without the selection traffic when nothing records the DC.
bool LineWithPen(HDC dc, HPEN pen, int x0, int y0, int x1, int y1);
// One line of a batch: from `a` to `b` with a solid pen of `width` and `color`.
struct PenStroke {
  POINT a;
  POINT b;
  int width;
  COLORREF color;
};
// The strokes in order, each with the pixels, position and style position LineWithPen gives
// with a solid pen of its width and colour, without a pen or a DC look-up per stroke: a
// thousand survey marks share a handful of shapes. The strokes come in groups of `group`
// (a mark's lines; 0: no groups), and a group equal to the one before it is passed over
// where drawing it again would change no pixel (a raster operation that does not read the
// destination). Only lines parallel to an axis (a.x == b.x or a.y == b.y); false, drawing
// nothing, for any other, an invalid DC or one that records a metafile.
bool DrawPenStrokes(HDC dc, const PenStroke* strokes, std::size_t count, std::size_t group = 0);
// One triangle of a batch: its corners, the colour of its inside and of its outline.
struct PenTriangle {
  POINT p[3];
  COLORREF fill;
  COLORREF stroke;
};
// The triangles in order, each as Polygon draws it with a solid brush of `fill` (only when
// `fill` is true: else no inside) and a solid one-pixel pen of `stroke` selected: the inside,
// then the closed outline p0-p1-p2-p0. With `as_lines` the outline is three LineWithPen
// calls instead, which leave the position and style position (the same pixels). Returns how
// many from the first it drew: it stops at a triangle with a corner outside the clip box.
// 0 for an invalid DC, one that records, a clip region, a raster operation other than
// copy or a bitmap other than 32 bits.
std::size_t DrawPenTriangles(HDC dc, const PenTriangle* triangles, std::size_t count, bool fill,
                             bool as_lines);
// Whether DrawPenTriangles draws on `dc` as it stands (else it draws none); `box`, when
// given, gets the clip box every corner must lie in.
bool PenTrianglesDrawable(HDC dc, RECT* box = nullptr);
// count = 3n + 1 (start point, then two control points and an end point per curve);
// false otherwise.
bool PolyBezier(HDC dc, const POINT* points, int count);
bool Polygon(HDC dc, const POINT* points, int count);  // count >= 2, closed automatically
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
// Fills with `brush` (a handle); 0 for an invalid DC or brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// SetPixel returns the colour actually set, CLR_INVALID when the pixel is outside the
// bitmap or the clip region; GetPixel likewise.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
bool SetPixelV(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);

// ---- Block transfers -----------------------------------------------------------------

// Ternary raster operations (any of the 256 works; these are the named ones).
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;
inline constexpr std::uint32_t SRCAND = 0x008800C6;
inline constexpr std::uint32_t SRCINVERT = 0x00660046;
inline constexpr std::uint32_t SRCERASE = 0x00440328;
inline constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr std::uint32_t NOTSRCERASE = 0x001100A6;
inline constexpr std::uint32_t MERGECOPY = 0x00C000CA;
inline constexpr std::uint32_t MERGEPAINT = 0x00BB0226;
inline constexpr std::uint32_t PATCOPY = 0x00F00021;
inline constexpr std::uint32_t PATPAINT = 0x00FB0A09;
inline constexpr std::uint32_t PATINVERT = 0x005A0049;
inline constexpr std::uint32_t DSTINVERT = 0x00550009;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;

// The pattern is the destination DC's brush. `source` may be 0 for operations that do
// not read it. Zero extents (and BitBlt's negative ones) draw nothing and succeed;
// extents beyond 2^28 fail.
bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y,
            std::uint32_t rop);
bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y,
                int src_width, int src_height, std::uint32_t rop);

// ---- Regions and clipping ------------------------------------------------------------

inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int REGION_ERROR = 0;

HRGN CreateRectRgn(int left, int top, int right, int bottom);  // corners put in order
// The pixels that Polygon would fill with the given mode; 0 when count < 2 or a point is
// out of range.
HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode);
// Replaces the DC's clip region by a copy of `region` (0 removes it). Returns the region
// type of the new clip, REGION_ERROR on failure.
int SelectClipRgn(HDC dc, HRGN region);
// Clip region := clip region (the whole bitmap when there is none) AND the rectangle.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// The bounding box of what can be drawn (clip region and bitmap); returns its type.
int GetClipBox(HDC dc, RECT* box);

// ---- Gradient triangles --------------------------------------------------------------

struct TRIVERTEX {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint16_t Red = 0;  // 16-bit channels: the 8-bit value in the high byte
  std::uint16_t Green = 0;
  std::uint16_t Blue = 0;
  std::uint16_t Alpha = 0;
};
struct GRADIENT_TRIANGLE {
  std::uint32_t Vertex1 = 0;
  std::uint32_t Vertex2 = 0;
  std::uint32_t Vertex3 = 0;
};
inline constexpr std::uint32_t GRADIENT_FILL_TRIANGLE = 2;

// Fills each triangle of `mesh` (GRADIENT_TRIANGLE records indexing `vertices`). Only
// GRADIENT_FILL_TRIANGLE is supported; false for other modes or bad indices. The raster
// operation plays no part.
bool GradientFill(HDC dc, const TRIVERTEX* vertices, std::uint32_t vertex_count, const void* mesh,
                  std::uint32_t mesh_count, std::uint32_t mode);

// ---- Text ----------------------------------------------------------------------------

HFONT CreateFontIndirect(const LOGFONT& font);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 std::uint32_t italic, std::uint32_t underline, std::uint32_t strike_out,
                 std::uint32_t char_set, std::uint32_t out_precision, std::uint32_t clip_precision,
                 std::uint32_t quality, std::uint32_t pitch_and_family, std::string_view face_name);
// The installed family a face name maps to (see the map above).
std::string MapFaceName(std::string_view face_name);

// Draws `text` at the reference point (x, y) given by the text alignment, in the text
// colour; with OPAQUE the character cells are first filled with the background colour.
bool TextOut(HDC dc, int x, int y, std::string_view text);

inline constexpr std::uint32_t DT_TOP = 0;
inline constexpr std::uint32_t DT_LEFT = 0;
inline constexpr std::uint32_t DT_CENTER = 1;
inline constexpr std::uint32_t DT_RIGHT = 2;
inline constexpr std::uint32_t DT_VCENTER = 4;
inline constexpr std::uint32_t DT_BOTTOM = 8;
inline constexpr std::uint32_t DT_WORDBREAK = 16;
inline constexpr std::uint32_t DT_SINGLELINE = 32;
inline constexpr std::uint32_t DT_NOCLIP = 256;
inline constexpr std::uint32_t DT_CALCRECT = 1024;
inline constexpr std::uint32_t DT_NOPREFIX = 2048;

// Formats `text` into `rect`. Lines break at CR LF, LF or CR unless DT_SINGLELINE; with
// DT_WORDBREAK also before a word that would cross the right edge (a word wider than
// the rectangle stays whole). Lines are tmHeight apart, placed left, centred
// ((left + right - width) / 2, rounded down) or right; DT_VCENTER and DT_BOTTOM place a
// single line. "&" marks the next character for underlining and "&&" draws "&" unless
// DT_NOPREFIX. The output is clipped to the rectangle unless DT_NOCLIP. The text
// alignment of the DC is not used; a rotated font turns each line about its own
// top-left point. DT_CALCRECT draws nothing and sets rect->right and rect->bottom to the
// box of the text. Returns the text height (for DT_VCENTER and DT_BOTTOM, the offset from
// rect->top to the bottom of the text); 0 on failure or for an empty text.
int DrawText(HDC dc, std::string_view text, RECT* rect, std::uint32_t format);
// Advance width and cell height of `text` in the selected font, rotation ignored.
bool GetTextExtentPoint32(HDC dc, std::string_view text, SIZE* size);
bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics);

// ---- Recording -----------------------------------------------------------------------

// Receives the calls made on a DC it is attached to (a metafile being recorded), each
// after the call's arguments were accepted and before it draws, in device coordinates.
// SelectObject reports pens, brushes and fonts only.
class Recorder {
 public:
  virtual ~Recorder() = default;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void Polyline(const POINT* points, int count) = 0;
  virtual void PolyBezier(const POINT* points, int count) = 0;
  virtual void Polygon(const POINT* points, int count) = 0;
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
  virtual void FillRect(const RECT& rect, HBRUSH brush) = 0;
  virtual void SetPixel(int x, int y, COLORREF color) = 0;
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // One line drawn by DrawText: its top-left corner, clipped to `clip` unless null.
  virtual void TextLine(int x, int y, std::u32string_view text, const RECT* clip) = 0;
  virtual void SelectObject(HGDIOBJ object) = 0;
  virtual void SetBkColor(COLORREF color) = 0;
  virtual void SetBkMode(int mode) = 0;
  virtual void SetTextColor(COLORREF color) = 0;
  virtual void SetTextAlign(std::uint32_t align) = 0;
  virtual void SetROP2(int mode) = 0;
  virtual void SetPolyFillMode(int mode) = 0;
  // Block transfers as passed (extents as given; `source` is 0 for operations that do
  // not read it), gradient triangles whose indices were checked, and the clip region:
  // SelectClipRgn hands the new region as rectangles (`none` when it was removed),
  // IntersectClipRect its rectangle in order. Recorders that keep none of these need
  // not override them.
  virtual void BitBlt(int /*x*/, int /*y*/, int /*width*/, int /*height*/, HDC /*source*/,
                      int /*src_x*/, int /*src_y*/, std::uint32_t /*rop*/) {}
  virtual void StretchBlt(int /*x*/, int /*y*/, int /*width*/, int /*height*/, HDC /*source*/,
                          int /*src_x*/, int /*src_y*/, int /*src_width*/, int /*src_height*/,
                          std::uint32_t /*rop*/) {}
  virtual void GradientFill(const TRIVERTEX* /*vertices*/, std::uint32_t /*vertex_count*/,
                            const GRADIENT_TRIANGLE* /*triangles*/,
                            std::uint32_t /*triangle_count*/) {}
  virtual void SelectClipRgn(const RECT* /*rects*/, std::size_t /*count*/, bool /*none*/) {}
  virtual void IntersectClipRect(const RECT& /*rect*/) {}
};

// Attaches `recorder` (not owned; null detaches) to the DC. False for an invalid DC.
bool SetRecorder(HDC dc, Recorder* recorder);

}  // namespace mdv::platform::gdi
