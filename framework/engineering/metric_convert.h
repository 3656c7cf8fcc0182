#pragma once
// MetricConvert: a value converted between two units of one quantity by the fixed
// factor of the pair. Late-bound as "MetricConvert" with its members in interface
// order.
//
// A pair outside its enumeration gives the Integer 0; a product beyond the double
// range (or NaN) the text "Error". No member raises, but the coordinate member,
// which has no conversion behind it.

#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "framework/engineering/metric_units.h"

namespace mdv::framework {

// The quantities, in interface order.
enum class MetricQuantity { Force, Distance, Surface, Volume, Pressure, Weigth, Angoli };

class MetricConvert : public base::Dispatch<MetricConvert> {
 public:
  static base::Variant SdMetricConvert_Force(double nVal, sdConversionTypeForce e);
  static base::Variant SdMetricConvert_Distance(double nVal, sdConversionTypeDistance e);
  static base::Variant SdMetricConvert_Surface(double nVal, sdConversionTypeSurface e);
  static base::Variant SdMetricConvert_Volume(double nVal, sdConversionTypeVolume e);
  static base::Variant SdMetricConvert_Pressure(double nVal, sdConversionTypePressure e);
  static base::Variant SdMetricConvert_Weigth(double nVal, sdConversionTypeWeigth e);
  static base::Variant SdMetricConvert_Angoli(double nVal, sdConversionTypeAngoli e);
  // Grid to geographic coordinates and back is not available: Error 5, arguments
  // untouched (it used to return as if it had converted).
  static void SdMetricConvert_CoordinateS(double& Nord, double& Est, Fuso Ifuso,
                                          sdConversionTypeCoordinates enumTypeConvert,
                                          std::string& Latitudine, std::string& Longitudine);
  static std::string Version();      // "1.0.0"
  static std::string Copyright();    // ""
  static std::string CompanyName();  // "quorvex"

  // The factor of pair `pair` of a quantity; 0 outside its enumeration.
  static double Factor(MetricQuantity q, int pair);
  // The number of units of a quantity.
  static int UnitCount(MetricQuantity q);
  static base::Variant Convert(MetricQuantity q, double nVal, int pair);

  static std::vector<base::DispatchMember<MetricConvert>> Members();
};

}  // namespace mdv::framework
