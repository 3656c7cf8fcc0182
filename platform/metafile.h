#pragma once
// Metafiles: vector picture files of what is drawn on a device context. A metafile DC is
// an ordinary DC of the raster layer with a recorder attached, so every drawing call made
// on it (lines, polylines, polygons, Bezier curves, rectangles, rectangle fills, pixels,
// texts, block transfers with their source's pixels, gradient triangles, the clip region,
// pen/brush/font selection and the text and background state) becomes a record,
// in device pixels; it draws nothing anyone sees. Closing the metafile writes the file
// (through a temporary file and a rename).
//
// Plain metafiles use the Windows Metafile record layout (18-byte header, records sized
// in 16-bit words, texts in Windows-1252, Bezier curves flattened to polylines, rectangle
// fills as pattern blits, gradient triangles as one-row pictures of their pixels, clip
// regions as region objects); enhanced metafiles the Enhanced Metafile layout (108-byte
// header, texts in UTF-16 with per-character advances, stock objects referenced as
// such). A plain metafile may get the 22-byte placeable header in front of it, which
// gives the picture its size.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"

namespace mdv::platform {

using HMETAFILE = std::uint32_t;
using HENHMETAFILE = std::uint32_t;

// A DC recording a plain metafile to `file_name`. 0 when the name is empty or its
// folder does not exist (nothing is written then).
gdi::HDC CreateMetaFile(const std::string& file_name);
// A DC recording an enhanced metafile to `file_name`, described by `reference` (the
// screen when 0). `frame` is the picture's rectangle in 0.01 mm; when null it is the
// bounds of what was drawn. The description is not stored. 0 as for CreateMetaFile.
gdi::HDC CreateEnhMetaFile(gdi::HDC reference, const std::string& file_name,
                           const gdi::RECT* frame, std::string_view description);
// Ends the recording, deletes the DC and writes the file. Returns a handle to pass to
// DeleteMetaFile, or 0 when `dc` is not a plain metafile DC. Write failures throw
// base::Error (53 for a missing folder, 5 otherwise) after the DC is released.
HMETAFILE CloseMetaFile(gdi::HDC dc);
HENHMETAFILE CloseEnhMetaFile(gdi::HDC dc);
// Releases the handle; the file stays. False for an unknown handle.
bool DeleteMetaFile(HMETAFILE metafile);
bool DeleteEnhMetaFile(HENHMETAFILE metafile);

// The bytes the file would hold if the metafile DC were closed now (empty for any other
// DC).
std::string MetafileBytes(gdi::HDC dc);

// ---- Playing back ------------------------------------------------------------------------

// Draws a metafile onto `dc` in device pixels, as its records were recorded: a plain
// metafile (with or without the placeable header) or an enhanced one, as a file holds
// it. The records this recorder writes draw what the calls that made them drew (texts
// at their reference point, without their advances or clip rectangle); records of
// other kinds are passed over. The pen, brush and font selected before come back and
// the objects the records made are deleted; drawing modes, colours and the clip region
// stay as the records left them. False, with nothing drawn, for bytes that are no
// metafile or whose records run past the end.
bool PlayMetafile(gdi::HDC dc, std::string_view bytes);

// ---- Placeable header ------------------------------------------------------------------

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
inline constexpr std::size_t kPlaceableHeaderSize = 22;
using PlaceableHeader = std::array<std::uint8_t, kPlaceableHeaderSize>;

// XOR of the ten 16-bit little-endian words at offsets 0..18.
std::uint16_t PlaceableChecksum(const PlaceableHeader& header);
// The header for the bounding box {left, top, right, bottom} (device pixels) at 1000
// units per inch, checksum included. Error 6 when a value does not fit 16 bits.
PlaceableHeader MakePlaceableHeader(const std::array<std::int32_t, 4>& box);
// Puts the header in front of the closed plain metafile `file_name`, replacing the file
// through a temporary file. Error 53 when the file does not exist, 6 for a box that does
// not fit; the file is untouched on any error.
void WritePlaceableHeader(const std::string& file_name, const std::array<std::int32_t, 4>& box);

}  // namespace mdv::platform
