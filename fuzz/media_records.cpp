// The media record of a point (image/<n>.dat) and psettei.dat, read by the photo window at
// its start, then registered again. The input is cut at "%%": the record, psettei.dat, a
// picture stored beside the record as p_1.bmp, and the point's X and Y texts. Registered
// again unchanged, the record shows the same photos.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "points/photo_window.h"
#include "state/program_state.h"

using namespace vantrel;

namespace {
// The photos a window shows from the record, slot by slot.
QStringList photos(const frm_sel_picture& w) {
  QStringList out;
  for (const ImageSlot& slot : w.imageSlots) out << slot.source;
  return out;
}
}  // namespace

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

  // Registered again without a change, the record shows the same photos (fresh windows:
  // a window keeps the slots of its point).
  fuzz::writeInput(QStringLiteral("maps/image/p.dat"), parts.value(0));
  frm_sel_picture first;
  first.setPoint(QStringLiteral("p"), x, y);
  first.Form_Load();
  if (first.Command5_Click()) {
    frm_sel_picture again;
    again.setPoint(QStringLiteral("p"), x, y);
    again.Form_Load();
    fuzz::requireSame("media_records", QStringLiteral("image/p.dat"), photos(first), photos(again));
  }
  return 0;
}
