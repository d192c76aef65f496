#pragma once
// A card writer that runs out of room after a number of bytes, as a full SD card does.
#include "pda/sd_card.h"

#include <QSaveFile>

namespace vantrel::test {

class LimitedWriter : public pda::CardWriter {
 public:
  explicit LimitedWriter(qint64 room) : room_(room) {}
  bool write(const QString& path, const QByteArray& bytes, QString* error) override {
    if (bytes.size() <= room_) {
      room_ -= bytes.size();
      return CardWriter::write(path, bytes, error);
    }
    // Write what fits to the temporary file, then fail as the file system would.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
      f.write(bytes.left(room_));
      f.cancelWriting();
    }
    room_ = 0;
    if (error) *error = QStringLiteral("No space left on device");
    return false;
  }

 private:
  qint64 room_;
};

}  // namespace vantrel::test
