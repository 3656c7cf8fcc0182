#pragma once
// Merging chosen models into the active one.

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

// The chosen models' TINs and points are added to the active model's; they stay in
// the project. The active model itself, chosen too, is passed over. The points come
// with their properties and a name no point of the active model holds (a held one
// takes the next free number, and a box lists those renamed).
void DTM_Unisci(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
