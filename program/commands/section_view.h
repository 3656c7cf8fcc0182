#pragma once
// The drawing of one cross-section: the profile over its reference elevation, dotted
// verticals down to it, the table of names and distances under it and the legend.
// Works on the model's ViewSez record; the canvas's DXF capture puts the parts on the
// layers "SPEZZATA", "QUOTE", "TABELLA" and "0".

#include <string>

#include "program/workspace/mesh.h"

namespace mdv::drawing {
class Plandrix;
}

namespace mdv::commands {

// Builds the vertex table from the fields and the profile; BaseQ becomes drawing units.
void Generate(workspace::ViewSez& sec);
// Draws the section shifted right by xo; TabWidth receives the room it takes, so
// sections side by side add it to the next xo. Nothing (TabWidth untouched) for an
// empty profile.
void Draw(const workspace::ViewSez& sec, drawing::Plandrix& canvas, double xo, double& TabWidth,
          const std::string& Name);
void Translate(workspace::ViewSez& sec, double dx, double dy);
// One line per vertex: "VERTEXSEC","<progressive distance>","<elevation>", "." as the
// decimal point. Written through a temporary file beside the target; throws base::Error.
void Esporta_edp(const workspace::ViewSez& sec, const std::string& FileName);

}  // namespace mdv::commands
