/*
 * Straightens scanned map sheets into BMPs, using the four frame corners a CD index lists for each
 * sheet. cdFrameCorners orders and checks the corners, and bmp_make loads, warps and saves the
 * sheet. CdImportRun converts one mesh-folder entry per step(), sorting the selected ones into
 * converted, not in the index, no base name and failed. cdRunMessage reports those lists.
 */
#include "pda/cd_import.h"

#include "core/paths.h"
#include "core/prompter.h"
#include "platform/imaging.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vantrel::pda {

std::optional<std::array<QPointF, 4>> cdFrameCorners(const std::array<qint32, 8>& values) {
  std::array<QPointF, 4> p;
  // values holds x0, y0, x1, y1 and so on.
  for (int k = 0; k < 4; ++k) p[k] = QPointF(values[2 * k], values[2 * k + 1]);
  // Go round the centre from the upper-left corner, clockwise on the screen (rows grow
  // downwards): upper-right, lower-right, lower-left follow whatever the listed order.
  const QPointF c = (p[0] + p[1] + p[2] + p[3]) / 4.0;
  auto angle = [&](const QPointF& q) {
    // This is the angle from the first corner about the centre, in 0..2π; rows grow downwards, so
    // it rises clockwise. Corners (0,0), (10,10), (10,0), (0,10) give 180, 90 and 270 degrees,
    // ordering them (10,0), (10,10), (0,10).
    double a = std::atan2(q.y() - c.y(), q.x() - c.x()) - std::atan2(p[0].y() - c.y(), p[0].x() - c.x());
    while (a < 0) a += 2 * M_PI;
    while (a >= 2 * M_PI) a -= 2 * M_PI;
    return a;
  };
  std::array<QPointF, 4> rest = {p[1], p[2], p[3], p[0]};
  // p[0] stays first: it sits at the end of rest, outside the sorted three.
  std::sort(rest.begin(), rest.begin() + 3, [&](const QPointF& a, const QPointF& b) { return angle(a) < angle(b); });
  std::array<QPointF, 4> ordered = {p[0], rest[0], rest[1], rest[2]};
  // Two points alike, or three in a line, make no frame.
  for (int i = 0; i < 4; ++i) {
    const QPointF a = ordered[i], b = ordered[(i + 1) % 4], d = ordered[(i + 2) % 4];
    const double cross = (b.x() - a.x()) * (d.y() - b.y()) - (b.y() - a.y()) * (d.x() - b.x());
    // Every turn must be positive: zero means a repeated or collinear point, and negative a dent.
    // For (0,0), (10,0), (10,10) the cross product is 10*10 - 0*0 = 100.
    if (cross <= 0) return std::nullopt;
  }
  return ordered;
}

std::optional<QImage> warpCdSheet(const QImage& image, const std::array<qint32, 8>& values, const QSize& size) {
  const auto corners = cdFrameCorners(values);
  if (!corners) return std::nullopt;
  return imaging::warpQuad(image, *corners, size);
}

CdSheetResult bmp_make(const QString& source, const std::array<qint32, 8>& values, const QString& destination) {
  CdSheetResult r;
  const imaging::Loaded loaded = imaging::load(source);
  if (loaded.image.isNull()) {
    r.error = loaded.error.isEmpty() ? QStringLiteral("画像を読み込めません") : loaded.error;
    return r;
  }
  // bmp_make always warps to 4800 x 3840.
  std::optional<QImage> sheet = warpCdSheet(loaded.image, values, QSize(4800, 3840));
  if (!sheet) {
    r.error = QStringLiteral("索引の図郭四隅座標が四角形になりません");
    return r;
  }
  QString why;
  if (!imaging::saveBmp(*sheet, destination, &why)) {
    r.error = QStringLiteral("保存できません (%1)").arg(why);
    return r;
  }
  r.sheet = std::move(*sheet);
  return r;
}

CdImportRun::CdImportRun(QString meshFolder, QStringList entries, QStringList selected, QString destinationFolder)
    : mesh_(std::move(meshFolder)),
      destination_(std::move(destinationFolder)),
      entries_(std::move(entries)),
      selected_(std::move(selected)),
      index_(readCdIndex(mesh_)) {
  // With an unreadable index, step() stops at once and progress stays 0.
  if (!indexOk()) next_ = entries_.size();
}

double CdImportRun::progress() const { return progress_; }

bool CdImportRun::step() {
  if (cancelled_ || next_ >= entries_.size()) return false;
  const QString name = entries_[next_++];
  // Progress counts every entry, selected or not, so the third of four gives 75.
  progress_ = static_cast<double>(next_) / static_cast<double>(entries_.size()) * 100.0;
  if (selected_.contains(name)) {
    const QString base = cdBaseName(name);
    if (base.isEmpty()) {
      noBaseName_ << name;
    } else if (const auto values = lookupCorners(index_, base); !values) {
      notInIndex_ << name;
    } else {
      // A sheet already there as 503000.BMP is the one file replaced, as on Windows; a twin
      // beside it would list the sheet twice.
      const QString target = findCaseInsensitive(destination_, base + QStringLiteral(".bmp"));
      const QString out = QFileInfo(target).fileName();
      CdSheetResult r = bmp_make(joinPath(mesh_, name), *values, target);
      if (r.ok()) {
        converted_ << out;
        lastSheet_ = std::move(r.sheet);
      } else {
        failures_ << name + QStringLiteral(": ") + r.error;
      }
    }
  }
  return !cancelled_ && next_ < entries_.size();
}

QString cdRunMessage(const CdImportRun& run, bool* warning) {
  // Only a run that converted every selected image and was not cancelled is reported as complete
  // without a warning.
  const bool all = run.selectedCount() > 0 && run.converted().size() == run.selectedCount() && !run.cancelled();
  if (warning) *warning = !all;
  if (all) return QStringLiteral("変換完了しました。");
  if (run.selectedCount() == 0) return QStringLiteral("変換する画像が選択されていません。何も変換していません。");
  QString text = run.cancelled() ? QStringLiteral("変換を中止しました。") : QString();
  text += run.converted().isEmpty() ? QStringLiteral("変換できた画像はありません。")
                                    : QStringLiteral("%1 件を変換しました (選択 %2 件)。")
                                          .arg(run.converted().size())
                                          .arg(run.selectedCount());
  if (!run.notInIndex().isEmpty())
    text += QStringLiteral("\n\n索引ファイルに無い画像 (変換しませんでした):\n") + messageList(run.notInIndex(), false);
  if (!run.noBaseName().isEmpty())
    text += QStringLiteral("\n\n名前に \".\" の無いファイル (変換しませんでした):\n") + messageList(run.noBaseName(), false);
  if (!run.failures().isEmpty()) text += QStringLiteral("\n\n変換できなかった画像:\n") + messageList(run.failures(), false);
  return text;
}

}  // namespace vantrel::pda
