#pragma once
// Small steps shared by the service windows.

#include <string>

#include "base/numbers.h"
#include "base/variant.h"
#include "framework/engineering/accelerogram.h"
#include "framework/services/base_utilities.h"
#include "framework/services/class_check.h"
#include "platform/flex_grid.h"
#include "platform/settings.h"

namespace mdv::framework {

// A number typed in a text box, as a Single.
inline float ValrSingle(const std::string& text) {
  return base::CSng(Base::Valr(base::Variant(text)));
}

// The value of `key` in the services section of the settings.
inline std::string ServicesSetting(const char* key, const char* fallback = "") {
  return platform::Settings().Get(kServicesApp, kServicesSection, key, fallback);
}

// What the accelerogram windows say of a reading, in the window's language ("IT"
// Italian, any other English), one sentence a line: the leading lines skipped, the
// lines within the record left out (how many, the first with its text), where and why
// the reading stopped, and that no record was read when `samples` is 0 (a refused file
// says so in its own words). Empty when there is nothing to say.
std::string ReadReportText(const std::string& lang, const ReadReport& report,
                           std::int64_t samples);
// Why the import takes no step from equal first two times (lines x.line_1, x.line_2).
std::string EqualFirstTimesText(const std::string& lang, const ImportExtraction& x);
// Why the parameters of a record whose times go back at sample i were not computed.
std::string TimeGoesBackText(const std::string& lang, const AccelerogramRecord& record,
                             std::int32_t i);

// Rows 1 .. shown of a samples grid: the sample's number, its time and its acceleration
// with the given decimals, each row written when first shown or read (a million
// samples open at once). The grid keeps its own copy of the samples.
void FillSampleRows(platform::FlexGrid& grid, const SampleArray& t, const SampleArray& a,
                    int shown, int t_decimals, int a_decimals);

}  // namespace mdv::framework
