#pragma once
// A start of the program while a copy already runs for the same program folder: the running
// copy comes to the front and opens the file this start was given, and what of this start
// the running copy cannot take (its own serial ports, a folder, a name that is not UTF-8) is
// said, in a message and on standard error, so the user knows to quit the running copy first.
#include "core/argument_path.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <functional>

namespace vantrel {

class SingleInstance;

struct LaterStart {
  QByteArray arg;      // the command line's file as its bytes (empty: none)
  ArgumentPath given;  // the same as the program opens it
  QString serialPorts; // this start's VANTREL_SERIAL_PORTS
};

// Hands the running copy what it can take and tells the rest; `beforeMessage` runs before
// a message is shown (the windows' icon). Returns the exit status.
int startAsLaterCopy(SingleInstance& instance, const LaterStart& start, bool english, std::FILE* err,
                     const std::function<void()>& beforeMessage = {});

// What this start brought that the running copy does not take, one line each; empty when
// nothing.
QStringList notTakenByRunningCopy(const LaterStart& start, bool english);

}  // namespace vantrel
