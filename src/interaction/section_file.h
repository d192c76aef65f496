#pragma once
// The section line file danmen.dat in the program folder: "A-A',2", then the two X values,
// then the two Y values, each number in print form (" 12.5 , 7 "), lines ended by CR LF.
// The section view and the 3D export read it; the start-up restores the line from it.
#include <QByteArray>
#include <QString>

namespace vantrel {

QByteArray danmenBytes(double startX, double startY, double endX, double endY);
// Replaces the file whole; false (with `error`) when it cannot be written.
bool writeDanmen(const QString& path, double startX, double startY, double endX, double endY,
                 QString* error = nullptr);

}  // namespace vantrel
