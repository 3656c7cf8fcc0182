/*
 * Turns a class name into a new object of that class, so that late-bound callers can create the
 * library's services without knowing their C++ types.
 */
#include "framework/services/framework_objects.h"

#include "base/text_case.h"
#include "framework/engineering/geometry.h"
#include "framework/engineering/metric_convert.h"
#include "framework/engineering/numeric_helpers.h"
#include "framework/services/arias.h"
#include "framework/services/base_utilities.h"
#include "framework/services/class_check.h"
#include "framework/services/earthquake_import.h"
#include "framework/services/feedback_mail.h"
#include "framework/services/html_help.h"
#include "framework/services/preferences.h"
#include "framework/services/printer_setup.h"
#include "framework/services/recent_file.h"

namespace mdv::framework {

// Each call makes a separate object, so state set on one, such as the help file of an "HTMLHelp",
// is not seen by the next. An unknown name gives null and not an error, which leaves the caller to
// test the result before using it. A new class needs its header above and one more line here.
std::shared_ptr<base::Object> CreateFrameworkObject(std::string_view name) {
  if (base::EqualsNoCase(name, "Base")) return std::make_shared<Base>();
  if (base::EqualsNoCase(name, "HTMLHelp")) return std::make_shared<HTMLHelp>();
  if (base::EqualsNoCase(name, "ClassCheck")) return std::make_shared<ClassCheck>();
  if (base::EqualsNoCase(name, "Preferences")) return std::make_shared<Preferences>();
  if (base::EqualsNoCase(name, "Printer1")) return std::make_shared<Printer1>();
  if (base::EqualsNoCase(name, "Sendemail")) return std::make_shared<Sendemail>();
  if (base::EqualsNoCase(name, "RecentFile")) return std::make_shared<RecentFile>();
  if (base::EqualsNoCase(name, "Geometry")) return std::make_shared<Geometry>();
  if (base::EqualsNoCase(name, "MetricConvert")) return std::make_shared<MetricConvert>();
  if (base::EqualsNoCase(name, "Math")) return std::make_shared<Math>();
  if (base::EqualsNoCase(name, "EarthQuake")) return std::make_shared<EarthQuake>();
  if (base::EqualsNoCase(name, "Arias")) return std::make_shared<Arias>();
  return nullptr;
}

}  // namespace mdv::framework
