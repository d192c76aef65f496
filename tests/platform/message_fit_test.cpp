// Message boxes of the real prompter on the screen the tests run on (also 1024 x 768): a long
// path or a long list gives a box that lies on the screen, its OK button in reach, and the
// whole text is still there to read.
#include "platform/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

struct SeenBox {
  QRect box, ok;
  QString text, details;
  bool listShown = false;  // the details open in the box, as a scrolling list
};

// Shows `text` through the real prompter and notes how the box stood before pressing OK.
SeenBox showMessage(const QString& text) {
  QtPrompter real;
  setPrompter(&real);
  SeenBox seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    seen.box = box->frameGeometry();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    seen.ok = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    seen.text = box->text();
    seen.details = box->detailedText();
    for (const QTextEdit* list : box->findChildren<QTextEdit*>())
      if (list->isVisible()) {
        const QRect at(list->mapToGlobal(QPoint(0, 0)), list->size());
        seen.listShown = seen.box.contains(at);
      }
    ok->click();
  });
  poll.start(5);
  prompter().message(text);
  setPrompter(nullptr);
  return seen;
}

QString withoutBreaks(QString s) { return s.remove(QChar(0x200B)); }

}  // namespace

TEST(MessageFit, LongPathsAndLongListsFitTheScreen) {
  QWidget main;
  main.resize(600, 400);
  main.show();
  QApplication::setActiveWindow(&main);
  const QRect available = main.screen()->availableGeometry();
  QString path = QStringLiteral("/home/geologist/surveys");
  while (path.size() < 1200) path += QStringLiteral("/Kanto_plain_boring_logs_2008_to_2012_volume_three");
  QString unbroken(900, QLatin1Char('x'));
  QStringList many;
  for (int i = 1; i <= 300; ++i) many << QStringLiteral("line %1 of a long report").arg(i);
  // A card import's refused rows: each longer than the box is wide.
  QStringList refused{QString::fromUtf8("登録が終了しました。\n0点を追加しました。\n次のものは登録していません:")};
  for (int i = 1; i <= 80; ++i)
    refused << QString::fromUtf8("HAKONE-2026-%1-OUTCROP  N30E 45E  泥岩  地層面: 座標が読めないため取り込みません").arg(i, 3, 10, QLatin1Char('0'));
  const struct {
    const char* what;
    QString text;
    bool cut;  // the whole text only in the details
  } cases[] = {
      {"a long link path", QStringLiteral("The linked model was not found: ") + path + QStringLiteral("\n(link: ") +
                               path + QLatin1Char(')'), false},
      {"a run without any break", unbroken, false},
      {"three hundred lines", many.join(QLatin1Char('\n')), true},
      {"eighty refused rows that wrap", refused.join(QLatin1Char('\n')), true},
      {"a short message", QStringLiteral("Saved."), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SeenBox seen = showMessage(c.text);
    ASSERT_FALSE(seen.box.isEmpty()) << "no box was shown";
    EXPECT_TRUE(available.contains(seen.box))
        << seen.box.x() << "," << seen.box.y() << " " << seen.box.width() << "x" << seen.box.height() << " on "
        << available.width() << "x" << available.height();
    EXPECT_TRUE(available.contains(seen.ok)) << "the OK button is on the screen";
    if (c.cut) {
      EXPECT_EQ(withoutBreaks(seen.text) + "\n" + seen.details, c.text) << "the head above, the rest in the list";
      EXPECT_TRUE(seen.listShown) << "the list is open, within the box on the screen";
    } else {
      EXPECT_EQ(withoutBreaks(seen.text), c.text) << "the whole text is shown";
      EXPECT_TRUE(seen.details.isEmpty());
    }
  }
}
