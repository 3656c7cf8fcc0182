#pragma once
// The "Select Device" window: adapter, device type (HAL, REF) and desktop window or a
// fullscreen mode; OK resets or recreates the device. A headless model; the view is in
// scene3d/ui.

#include <memory>
#include <string>

#include "base/object.h"
#include "platform/forms.h"

namespace mdv::scene3d {

class frmSelectDevice : public platform::Form {
 public:
  frmSelectDevice();

  platform::Frame Frame1{*this, "Frame1"};
  platform::Label Label1{*this, "Label1"};
  platform::ComboBox cboAdapter{*this, "cboAdapter"};
  platform::Label Label2{*this, "Label2"};
  platform::ComboBox cboDevice{*this, "cboDevice"};
  platform::Frame Frame2{*this, "Frame2"};
  platform::OptionButton optRenderingMode0{*this, "optRenderingMode", 0};
  platform::OptionButton optRenderingMode1{*this, "optRenderingMode", 1};
  platform::ComboBox cboFullScreenMode{*this, "cboFullScreenMode"};
  platform::CommandButton cmdOk{*this, "cmdOk"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};

  // Holds the callback (InvalidateDeviceObjects, DeleteDeviceObjects,
  // InitDeviceObjects, RestoreDeviceObjects by name) while the dialog is shown modally.
  void SelectDevice(std::shared_ptr<base::Object> callback);

  void cboAdapter_Click();
  void cboDevice_Click();
  void optRenderingMode_Click(int index);
  // OK with no device at all creates one; DeviceCreated() tells whether the dialog's
  // last showing left a usable device (false after Cancel).
  void cmdOk_Click();
  void cmdCancel_Click();
  bool DeviceCreated() const { return device_created_; }

 protected:
  void Form_Load() override;

 private:
  void UpdateAdapters();
  void UpdateDevices();
  void UpdateModes(int adapter, int device_type);
  void Callback(const char* member);

  std::shared_ptr<base::Object> callback_;
  bool device_created_ = false;
};

}  // namespace mdv::scene3d
