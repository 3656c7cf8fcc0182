// Recording the canvas's drawing as a metafile: while one is open the back buffer draws
// on the metafile's DC, so every immediate-mode primitive becomes records in buffer
// pixels; closing a plain metafile puts the placeable header in front of it.

#include <string>

#include "base/numbers.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host_objects.h"
#include "platform/metafile.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

namespace {

// Ends the recording on `dc`; the file stays on disk.
void CloseRecording(gdi::HDC dc, bool enhanced) {
  if (enhanced) {
    platform::DeleteEnhMetaFile(platform::CloseEnhMetaFile(dc));
  } else {
    platform::DeleteMetaFile(platform::CloseMetaFile(dc));
  }
}

}  // namespace

void Plandrix::METAFILE_Create(const base::Variant& /*p*/, const std::string& FileName,
                               bool EnanchedMetafile) {
  // A recording still open would never be finished once MetaDC is replaced: close it
  // first so its file is written and its DC released.
  if (MetaDC != 0) {
    const gdi::HDC previous = MetaDC;
    MetaDC = 0;
    BackBuffer.UseAltDC = false;
    BackBuffer.AltDC = 0;
    CloseRecording(previous, MetaEnhanced);
  }
  MetaEnhanced = EnanchedMetafile;
  const std::int32_t width = BackBuffer.ScaleWidth();
  const std::int32_t height = BackBuffer.ScaleHeight();
  if (!MetaEnhanced) {
    MetaRect = {0, 0, width, height};
    MetaDC = platform::CreateMetaFile(FileName);
    MetaFileName = FileName;
  } else {
    // A pixel counts as twips-per-pixel x 2 hundredths of a millimetre.
    const platform::HostScreen& screen = platform::Screen();
    const double tx = screen.TwipsPerPixelX(), ty = screen.TwipsPerPixelY();
    const gdi::RECT frame{0, 0, base::CLng(width * tx / 0.5), base::CLng(height * ty / 0.5)};
    MetaDC = platform::CreateEnhMetaFile(0, FileName, &frame, "");
  }
  BackBuffer.UseAltDC = true;
  BackBuffer.AltDC = MetaDC;
}

void Plandrix::METAFILE_Close() {
  const gdi::HDC dc = MetaDC;
  MetaDC = 0;
  // Drawing goes back to the buffer even when writing the file fails.
  BackBuffer.UseAltDC = false;
  BackBuffer.AltDC = 0;
  CloseRecording(dc, MetaEnhanced);
  if (!MetaEnhanced) platform::WritePlaceableHeader(MetaFileName, MetaRect);
}

}  // namespace mdv::drawing
