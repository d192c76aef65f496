/*
 * Tells a later start of the program what happened when a copy already runs for the same program
 * folder. notTakenByRunningCopy lists what the running copy cannot use, and startAsLaterCopy
 * decides whether the file can be passed on through SingleInstance::askFirstToFront. It stays
 * silent when the file was passed and nothing was left over. Otherwise it prints the text to
 * standard error and then shows it through the prompter. Every path returns 0.
 */
#include "shell/later_start.h"

#include "platform/prompter.h"
#include "shell/single_instance.h"

#include <QFileInfo>

namespace vantrel {
namespace {

void print(std::FILE* to, const QString& text) {
  // A null stream skips printing; the flush puts the text out before the message box blocks.
  if (!to) return;
  const QByteArray b = text.toUtf8() + '\n';
  std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), to);
  std::fflush(to);
}

// Said when the file could be handed over but something else could not.
QString handedOver(bool english) {
  return english ? QStringLiteral("Vantrel is already running with this program folder; the file opens there.")
                 : QStringLiteral("このプログラムフォルダの Vantrel は既に起動しているため、ファイルはそちらで開きます。");
}

}  // namespace

QStringList notTakenByRunningCopy(const LaterStart& start, bool english) {
  QStringList out;
  // Any non-empty setting is listed, even one equal to the running copy's ports.
  if (!start.serialPorts.isEmpty())
    out << (english ? QStringLiteral("the serial ports VANTREL_SERIAL_PORTS=%1 (the running copy keeps the ports it "
                                     "was started with)")
                    : QStringLiteral("シリアルポート VANTREL_SERIAL_PORTS=%1 (起動中の Vantrel は起動時のポートのままです)"))
               .arg(start.serialPorts);
  // A name reached through a descriptor is left out here and listed by the next case instead.
  if (!start.given.path.isEmpty() && !start.given.byDescriptor && QFileInfo(start.given.path).isDir())
    out << (english ? QStringLiteral("the folder %1 (Vantrel opens point files and stereonet plot files, not folders)")
                    : QStringLiteral("フォルダ %1 (Vantrel が開くのは地点登録ファイルとステレオネット解析用ファイルで、"
                                     "フォルダは開けません)"))
               .arg(start.given.shown);
  if (start.given.byDescriptor)
    out << (english ? QStringLiteral("the file %1 (its name is not UTF-8: rename it, or open it with Vantrel closed)")
                    : QStringLiteral("ファイル %1 (名前が UTF-8 でないため渡せません。名前を変えるか、Vantrel を閉じてから"
                                     "開いて下さい)"))
               .arg(start.given.shown);
  return out;
}

int startAsLaterCopy(SingleInstance& instance, const LaterStart& start, bool english, std::FILE* err,
                     const std::function<void()>& beforeMessage) {
  const QStringList notTaken = notTakenByRunningCopy(start, english);
  // A file goes as the bytes the file system holds; a folder or a name reached through this
  // copy's descriptor would be nothing, or another file, there.
  const bool handsFile = !start.arg.isEmpty() && !start.given.byDescriptor &&
                         !(start.given.path.isEmpty() ? false : QFileInfo(start.given.path).isDir());
  // askFirstToFront is asked with the file only when it can be handed over.
  const bool opened = handsFile && instance.askFirstToFront(start.arg);
  // A file double-clicked while the program runs opens there, without a word from this copy.
  if (opened && notTaken.isEmpty()) return 0;
  // The running copy is still brought forward, just without a file.
  if (!opened) instance.askFirstToFront();
  // A file that could not be handed over for another reason gets the general running message with
  // no line about it, as notTaken does not list it.
  QString text = opened ? handedOver(english) : SingleInstance::runningMessage(english);
  if (!notTaken.isEmpty()) {
    text += english ? QStringLiteral("\n\nWhat this start was given is not used there:\n")
                    : QStringLiteral("\n\n今回の起動で指定したものは、起動中の Vantrel では使われません:\n");
    for (const QString& line : notTaken) text += QStringLiteral("- ") + line + QLatin1Char('\n');
    text += english ? QStringLiteral("To use it, quit Vantrel (File > End) and start it again.")
                    : QStringLiteral("使うには、Vantrel を終了 (ファイル > 終了) してから起動し直して下さい。");
  }
  print(err, QStringLiteral("vantrel: ") + text);
  // Runs after the text is printed and just before the box is shown.
  if (beforeMessage) beforeMessage();
  prompter().message(text, QStringLiteral("Vantrel"), MsgButtons::Ok, MsgIcon::Information);
  return 0;
}

}  // namespace vantrel
