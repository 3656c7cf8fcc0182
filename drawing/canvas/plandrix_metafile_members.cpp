// Metafile recording, reached by name.

#include <span>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"

namespace mdv::drawing {

// Adds the two recording rows to the end of the table; neither hands back a value.
void AppendMetafileMembers(PlandrixMembers& members) {
  using base::RequiredArg;
  using base::Variant;
  using Args = std::span<Variant>;
  const PlandrixMembers rows = {
      {"METAFILE_Close", base::InvokeKind::Method,
       [](Plandrix& c, Args) {
         c.METAFILE_Close();
         return Variant();
       }},
      {"METAFILE_Create", base::InvokeKind::Method,
       [](Plandrix& c, Args a) {
         // The first argument goes over as the Variant it came in, so its interpretation is left
         // to the canvas; only the second and third are converted here, to text and Boolean.
         c.METAFILE_Create(RequiredArg(a, 0), RequiredArg(a, 1).ToString(),
                           RequiredArg(a, 2).ToBool());
         return Variant();
       }},
  };
  members.insert(members.end(), rows.begin(), rows.end());
}

}  // namespace mdv::drawing
