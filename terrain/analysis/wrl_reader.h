#pragma once
// The VRML 2.0 input of the triangulator: the points and faces of an IndexedFaceSet.
//
// The points follow the word "point" and a "[" as triples "x y z" separated by
// blanks, with commas between the triples; the faces follow "coordIndex" and a "[" as
// zero-based indexes separated by commas, each face ended by -1. A line whose first
// word is "]" ends each list. VRML's Y axis is up: the file's (x, y, z) is the point
// (x, -z, y). A face of more than three indexes is fanned from its first.

#include <memory>
#include <string>
#include <string_view>

namespace mdv::terrain {

class TriangleMesh;

// The text before the first `separator` of `text` with blanks removed at both ends;
// `rest` becomes what follows it, trimmed too. Without the separator: the trimmed
// text, and `rest` empty.
std::string GetFirstWord(std::string_view text, std::string& rest, std::string_view separator);

// The mesh of a VRML text, re-indexed; null with the message "Error reading WRL file"
// when there is no IndexedFaceSet with a Coordinate, or a face names a point the file
// does not hold.
std::unique_ptr<TriangleMesh> ReadWrlText(std::string_view text);

}  // namespace mdv::terrain
