// The media record of a point (image/<n>.dat) and psettei.dat, read by the photo window at
// its start, then registered again. The input is cut at "%%": the record, psettei.dat, a
// picture stored beside the record as p_1.bmp, and the point's X and Y texts.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "points/photo_window.h"
#include "state/program_state.h"

using namespace vantrel;

VANTREL_FUZZ_TARGET(media_records) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QList<QByteArray> parts = fuzz::splitInput(bytes);
  programState().map_folder = fuzz::home() + QStringLiteral("/maps");
  fuzz::writeInput(QStringLiteral("maps/image/p.dat"), parts.value(0));
  fuzz::writeInput(QStringLiteral("psettei.dat"), parts.value(1));
  fuzz::writeInput(QStringLiteral("maps/image/p_1.bmp"), parts.value(2));
  const QString x = fromCp932(parts.value(3)), y = fromCp932(parts.value(4));
  mediaRecordLine1(QStringLiteral("p"), x, y);

  static auto* window = new frm_sel_picture;
  window->setPoint(QStringLiteral("p"), x, y);
  window->Form_Load();
  window->Command5_Click();
  return 0;
}
