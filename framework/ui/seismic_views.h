#pragma once
// Qt views of the accelerogram import and Arias windows, with their charts.

#include <memory>

class QWidget;

namespace mdv::platform {
class Form;
namespace qt {
class QtHost;
}
}  // namespace mdv::platform

namespace mdv::framework::ui {

std::unique_ptr<QWidget> MakeEarthquakeImportView(platform::Form& form);
std::unique_ptr<QWidget> MakeAriasView(platform::Form& form);
// Both views by their forms' names.
void RegisterSeismicViews(platform::qt::QtHost& host);

}  // namespace mdv::framework::ui
