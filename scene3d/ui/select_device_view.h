#pragma once
// The Qt view of the Select Device window: the model's controls at their places.

#include <memory>

class QWidget;

namespace mdv::platform::qt {
class QtHost;
}

namespace mdv::scene3d {

class frmSelectDevice;

std::unique_ptr<QWidget> MakeSelectDeviceView(frmSelectDevice& form);
// Makes the host show the dialog with this view.
void RegisterSceneViews(platform::qt::QtHost& host);

}  // namespace mdv::scene3d
