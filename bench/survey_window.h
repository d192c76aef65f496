#pragma once
// The main window of the drawing benchmarks, set up as a geologist does before opening a
// sheet: the data folder chosen, its point file picked, the catalogue of 1:25,000 sheets
// read.
#include "shell/frm_main.h"

#include <QString>

#include <memory>

namespace vantrel::bench {

inline std::unique_ptr<frm_main> surveyWindow(const QString& dataFolder) {
  auto m = std::make_unique<frm_main>();
  m->Form_Activate();
  m->Dir10->setPath(dataFolder);
  m->File11->selectName(QStringLiteral("points.csv"));
  m->Option5[0]->setChecked(true);
  m->Option7->setChecked(true);
  m->Command10_Click();
  m->Form_Activate();
  return m;
}

}  // namespace vantrel::bench
