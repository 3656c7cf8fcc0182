// Device contexts: creation, the drawing state they carry and the capabilities they
// report.

#include <cmath>
#include <memory>

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {
namespace {

// Creates and deletes device contexts and reads or changes their drawing state, which other
// drawing code such as the block transfers consults. NewDc copies a device description into the
// context and selects default objects, counting each selection; DeleteDC gives those selections
// back. The setters look up the handle, reject bad values, pass accepted state to an attached
// recorder in most cases, and return the previous value. The screen description is one static
// object shared by the whole process.
DeviceInfo& ScreenDevice() {
  static DeviceInfo screen;
  return screen;
}

HDC NewDc(const DeviceInfo& info) {
  auto d = std::make_unique<DcObj>();
  d->device = info;
  d->bitmap = DefaultBitmap();
  d->pen = StockHandle(BLACK_PEN);
  d->brush = StockHandle(WHITE_BRUSH);
  d->font = StockHandle(SYSTEM_FONT);
  // Ownership moves into Register, so the plain pointer is kept to reach the object afterwards.
  DcObj* raw = d.get();
  const HDC handle = Register(std::move(d));
  // Leaving before the loop below means a failed registration has raised no selection counts.
  if (!handle) return 0;
  for (HGDIOBJ h : {raw->bitmap, raw->pen, raw->brush, raw->font}) {
    // Marks the objects as in use by this context. DeleteDC releases the same four handles, so a
    // newly selected kind of object has to be added in both places.
    if (Object* o = Lookup(h)) ++o->select_count;
  }
  return handle;
}

}  // namespace

// Just sets a flag; ResolveClip does the work and clears it.
void InvalidateClip(DcObj& dc) { dc.clip_dirty = true; }

bool GetTarget(HDC dc, Target* target) {
  DcObj* d = LookupDc(dc);
  // The lookup result is tested first, so the overload taking a pointer is not called with null.
  return d && GetTarget(d, target);
}

void ResolveClip(DcObj& d, const Surface& surface) {
  const RECT bounds{0, 0, surface.width, surface.height};
  // Without a clip region the whole surface is drawable; with one, the region is resolved against
  // the surface bounds.
  d.effective =
      d.has_clip ? d.clip.Resolve(bounds) : Region::FromRect(0, 0, bounds.right, bounds.bottom);
  // An empty region gets a zero box, whose equal edges make callers such as Blit find nothing to
  // draw.
  d.cached.box = d.effective.Empty() ? RECT{0, 0, 0, 0} : d.effective.Box();
  // A null region tells users that the box describes the clip completely. Otherwise the pointer
  // refers to the region inside this context, so it must not outlive the context.
  d.cached.region = (d.effective.Empty() || d.effective.IsRect()) ? nullptr : &d.effective;
  d.clip_dirty = false;
}

}  // namespace detail

// Contexts hold their own copy of the description, so a change here reaches those created
// afterwards and not existing ones.
void SetScreenInfo(const DeviceInfo& info) { detail::ScreenDevice() = info; }
DeviceInfo GetScreenInfo() { return detail::ScreenDevice(); }

HDC CreateCompatibleDC(HDC reference) {
  if (reference == 0) return detail::NewDc(detail::ScreenDevice());
  const detail::DcObj* ref = detail::LookupDc(reference);
  // The new context takes over the reference's device description alone; colours, modes and
  // selected objects start from the defaults.
  return ref ? detail::NewDc(ref->device) : 0;
}

HDC CreateDeviceDC(const DeviceInfo& info) { return detail::NewDc(info); }

bool DeleteDC(HDC dc) {
  detail::DcObj* d = detail::LookupDc(dc);
  if (!d) return false;
  // The handles are copied out first because d must not be used once Free has run.
  const HGDIOBJ selected[] = {d->bitmap, d->pen, d->brush, d->font};
  detail::Free(dc);
  for (HGDIOBJ h : selected) detail::Release(h);
  return true;
}

int GetDeviceCaps(HDC dc, int index) {
  const detail::DcObj* d = detail::LookupDc(dc);
  if (!d) return 0;
  const DeviceInfo& i = d->device;
  auto millimetres = [](int pixels, int dpi) {
    // Converts pixels to millimetres: 1920 pixels at 96 dpi give 1920 * 25.4 / 96 = 508. An unset
    // resolution yields 0 instead of a division by zero.
    return dpi > 0 ? static_cast<int>(std::lround(pixels * 25.4 / dpi)) : 0;
  };
  switch (index) {
    case TECHNOLOGY:
      return i.technology;
    case HORZSIZE:
      return millimetres(i.width, i.dpi_x);
    case VERTSIZE:
      return millimetres(i.height, i.dpi_y);
    case HORZRES:
      return i.width;
    case VERTRES:
      return i.height;
    case BITSPIXEL:
      return i.bits_per_pixel;
    case PLANES:
      return 1;
    case NUMCOLORS:
      // Devices deeper than 8 bits report -1 in place of a count; an 8-bit one reports 1 << 8 =
      // 256.
      return i.bits_per_pixel > 8 ? -1 : 1 << i.bits_per_pixel;
    case RASTERCAPS:
      // Block transfers, stretching, DIBs and 64K bitmaps, as any raster device offers.
      return RC_BITBLT | 0x0008 | 0x0080 | 0x0200 | RC_STRETCHBLT | 0x2000;
    case LOGPIXELSX:
      return i.dpi_x;
    case LOGPIXELSY:
      return i.dpi_y;
    case PHYSICALWIDTH:
      return i.physical_width;
    case PHYSICALHEIGHT:
      return i.physical_height;
    case PHYSICALOFFSETX:
      return i.physical_offset_x;
    case PHYSICALOFFSETY:
      return i.physical_offset_y;
    default:
      return 0;
  }
}

int SetROP2(HDC dc, int mode) {
  detail::DcObj* d = detail::LookupDc(dc);
  // Valid modes start at 1, so 0 is free to signal failure. A refused mode is neither recorded nor
  // stored.
  if (!d || mode < R2_BLACK || mode > R2_WHITE) return 0;
  if (d->recorder) d->recorder->SetROP2(mode);
  const int previous = d->rop2;
  d->rop2 = mode;
  return previous;
}
int GetROP2(HDC dc) {
  const detail::DcObj* d = detail::LookupDc(dc);
  return d ? d->rop2 : 0;
}

int SetBkMode(HDC dc, int mode) {
  detail::DcObj* d = detail::LookupDc(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  if (d->recorder) d->recorder->SetBkMode(mode);
  const int previous = d->bk_mode;
  d->bk_mode = mode;
  return previous;
}
int GetBkMode(HDC dc) {
  const detail::DcObj* d = detail::LookupDc(dc);
  return d ? d->bk_mode : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  detail::DcObj* d = detail::LookupDc(dc);
  // Zero is a real colour, black, so failure needs the separate value CLR_INVALID.
  if (!d) return CLR_INVALID;
  // The top byte is cleared for the recorder and the stored state alike, so both hold the same
  // plain RGB value.
  if (d->recorder) d->recorder->SetBkColor(color & 0x00FFFFFFu);
  const COLORREF previous = d->bk_color;
  d->bk_color = color & 0x00FFFFFFu;
  return previous;
}
COLORREF GetBkColor(HDC dc) {
  const detail::DcObj* d = detail::LookupDc(dc);
  return d ? d->bk_color : CLR_INVALID;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  detail::DcObj* d = detail::LookupDc(dc);
  if (!d) return CLR_INVALID;
  if (d->recorder) d->recorder->SetTextColor(color & 0x00FFFFFFu);
  const COLORREF previous = d->text_color;
  d->text_color = color & 0x00FFFFFFu;
  return previous;
}
COLORREF GetTextColor(HDC dc) {
  const detail::DcObj* d = detail::LookupDc(dc);
  return d ? d->text_color : CLR_INVALID;
}

std::uint32_t SetTextAlign(HDC dc, std::uint32_t align) {
  detail::DcObj* d = detail::LookupDc(dc);
  // Zero is a valid alignment, left and top, so a bad handle is reported as GDI_ERROR.
  if (!d) return GDI_ERROR;
  const std::uint32_t previous = d->text_align;
  // These three constants cover the alignment bits, as TA_RIGHT and TA_BOTTOM are contained in
  // TA_CENTER and TA_BASELINE. Other bits are dropped before the recorder sees the value.
  d->text_align = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
  if (d->recorder) d->recorder->SetTextAlign(d->text_align);
  return previous;
}
std::uint32_t GetTextAlign(HDC dc) {
  const detail::DcObj* d = detail::LookupDc(dc);
  return d ? d->text_align : GDI_ERROR;
}

int SetPolyFillMode(HDC dc, int mode) {
  detail::DcObj* d = detail::LookupDc(dc);
  if (!d || (mode != ALTERNATE && mode != WINDING)) return 0;
  if (d->recorder) d->recorder->SetPolyFillMode(mode);
  const int previous = d->fill_mode;
  d->fill_mode = mode;
  return previous;
}

int SetStretchBltMode(HDC dc, int mode) {
  detail::DcObj* d = detail::LookupDc(dc);
  if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = d->stretch_mode;
  // Blit reads this mode on each transfer to decide whether shrinking merges source pixels with
  // AND, with OR, or takes a single one.
  d->stretch_mode = mode;
  return previous;
}

bool MoveToEx(HDC dc, int x, int y, POINT* previous) {
  detail::DcObj* d = detail::LookupDc(dc);
  if (!d) return false;
  // The old position must be handed out before it is overwritten below; callers that do not need
  // it pass null.
  if (previous) *previous = d->position;
  if (d->recorder) d->recorder->MoveTo(x, y);
  d->position = POINT{x, y};
  d->style_position = 0;
  return true;
}

bool SetRecorder(HDC dc, Recorder* recorder) {
  detail::DcObj* d = detail::LookupDc(dc);
  if (!d) return false;
  // The pointer is stored without taking ownership, so the recorder must stay alive while
  // attached. Passing null detaches it, since users test the pointer before calling.
  d->recorder = recorder;
  return true;
}

}  // namespace mdv::platform::gdi
