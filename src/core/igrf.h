#pragma once
// Magnetic declination from the IGRF coefficient file igrf10.coef of the program folder,
// at the ground, for the date written in the file.
#include <QString>

#include <memory>
#include <optional>
#include <span>

namespace vantrel::modFunction {

// Declination in degrees, east of true north positive, at a latitude and longitude in
// decimal degrees (north and east positive). Every request reads the coefficient file again
// (a changed file gives new results; an unchanged one is not parsed twice). A failed request
// gives nullopt and, when `error` is given, says why.
std::optional<double> GetDeclination(double latitude, double longitude, QString* error = nullptr);

// The same with the coefficient file named.
std::optional<double> GetDeclinationFrom(const QString& coefFile, double latitude, double longitude,
                                         QString* error = nullptr);

// The coefficient file of the program folder, found whatever its letter case; when the
// program folder has none, the one shipped beside the executable.
QString igrfCoefficientPath();

// The model of a coefficient file, looked at once (read, or found unchanged) when made;
// every declination asked of it is computed from that model without touching the file,
// with the results and errors GetDeclinationFrom gives. One drawing uses one.
class DeclinationModel {
 public:
  explicit DeclinationModel(const QString& coefFile);
  std::optional<double> at(double latitude, double longitude, QString* error = nullptr) const;
  // at() for each of many points (latitude, longitude in decimal degrees) into `out`, of
  // the same length: the same values, for less work than one call a point.
  struct LatLon {
    double latitude, longitude;
  };
  void atEach(std::span<const LatLon> points, std::span<std::optional<double>> out) const;
  // True when both were made from the same coefficients (the file found holding the same
  // bytes), or both without a model.
  bool sameModel(const DeclinationModel& other) const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace vantrel::modFunction
