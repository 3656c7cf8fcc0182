#pragma once
// The canvas's late-bound member table is assembled from one piece per group of
// members, each defined beside the code it calls.

#include <span>
#include <vector>

#include "base/object.h"

namespace mdv::drawing {

class Plandrix;
using PlandrixMembers = std::vector<base::DispatchMember<Plandrix>>;

void AppendLineMembers(PlandrixMembers& members);     // points, lines, polygons, arcs
void AppendCaptureMembers(PlandrixMembers& members);  // capture modes, knots
void AppendTextMembers(PlandrixMembers& members);     // texts and stroke fonts
void AppendImageMembers(PlandrixMembers& members);    // images and pictures
void AppendRulerMembers(PlandrixMembers& members);    // rulers, control rectangle
void AppendPrintMembers(PlandrixMembers& members);    // printing, image output, utilities
void AppendMetafileMembers(PlandrixMembers& members);  // metafile recording
void AppendDxfPoolMembers(PlandrixMembers& members);   // inserted DXF drawings

// The late-bound dwLine: its table row, and the canvas's Invoke, which takes a call of
// it straight here without the table.
base::Variant InvokeDwLine(Plandrix& canvas, std::span<base::Variant> args);

}  // namespace mdv::drawing
