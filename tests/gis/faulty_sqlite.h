#pragma once
// SQLite's own file operations failing as a disk fails them, as SQLite's I/O error tests make
// them fail: every read, write, sync, truncation, size asked and open SQLite makes of a file
// under one of the given folders is counted, and operation number `at` (0 first) fails once or
// with every one after it. A test's seam, installed as SQLite's default for the object's life
// (GDAL's connections and the program's open files through it): the program itself installs
// nothing of the kind.
#include "support/faulty_disk.h"

#include <QString>
#include <QStringList>

namespace vantrel::test {

class FaultySqlite {
 public:
  FaultySqlite(Fault fault, int at, QStringList under);
  ~FaultySqlite();
  FaultySqlite(const FaultySqlite&) = delete;
  FaultySqlite& operator=(const FaultySqlite&) = delete;
  // True once operation `at` was reached: a run that never reaches it tried every operation.
  bool struck() const { return count_ > at_; }
  // Whether the operation on `path` (nullptr: a temporary file of SQLite's) fails, counted.
  bool fails(const char* path);

 private:
  Fault fault_;
  int at_, count_ = 0;
  QStringList under_;
};

}  // namespace vantrel::test
