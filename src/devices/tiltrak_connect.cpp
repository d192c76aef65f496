// The clinometer window's connection: the port scan with the probe "o1", the download
// with "o" and three digits, both polled every 100 ms until a line "END".
#include "devices/record_folder.h"
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"

#include "core/basic_number.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace vantrel {
namespace {

// Pads the number to two digits for the port box: 7 gives "07".
QString twoDigits(int n) { return (QStringLiteral("00") + QString::number(n)).right(2); }
// The scan tries ports 1 up to this number before it gives up.
constexpr int kLastPort = 50;

}  // namespace

int tiltrakPortNumber(const QString& text) {
  // The text's value is rounded to a whole number: "3.6" gives 4. Anything outside 1 to
  // kMaxPortNumber gives 0.
  const double n = std::nearbyint(val(text));
  return n >= 1 && n <= kMaxPortNumber ? static_cast<int>(n) : 0;
}

QString Tiltrak_Read2::deviceOf(int portNumber) const { return serialDevice(devices_, portNumber); }

void Tiltrak_Read2::showPortDevice() {
  const QString device = deviceOf(tiltrakPortNumber(Combo8->currentText()));
  // Three cases: a listed device, no serial module, or a number that no listed port has.
  if (!device.isEmpty()) {
    PortDevice->setText(QStringLiteral("= ") + device);
  } else if (!serialModuleProblem(false).isEmpty()) {
    // Without the module the system's ports are not listed: that, not the number, is why.
    PortDevice->setText(pick("= (シリアルポートのモジュールがありません)", "= (no serial port module)"));
  } else {
    PortDevice->setText(pick("= (この番号のポートはありません)", "= (no port of this number)"));
  }
}

void Tiltrak_Read2::setLabel12(const QString& caption, const QColor& colour) {
  Label12->setText(caption);
  // The colour is kept in label12Colour_ as well as set in the palette.
  label12Colour_ = colour;
  QPalette p = Label12->palette();
  p.setColor(QPalette::WindowText, colour);
  Label12->setPalette(p);
}

void Tiltrak_Read2::setBusy(bool busy) {
  // While busy, the connect button is off and Timer5 blinks the status label.
  Command49->setEnabled(!busy);
  if (busy) {
    setCursor(Qt::WaitCursor);
    Timer5->start();
  } else {
    unsetCursor();
    Timer5->stop();
  }
}

void Tiltrak_Read2::toRest() { setBusy(false); }

bool Tiltrak_Read2::openPort(int portNumber) {
  // False when the port does not open, and also when the probe "o1" cannot be sent.
  return MSComm2.open(deviceOf(portNumber)) && MSComm2.send("o1");
}

void Tiltrak_Read2::Command49_Click() {
  // A scan or download under way is left to finish.
  if (Timer1->isActive() || Timer3->isActive()) return;
  // Without the serial port module no port opens: said as such, not as a wrong port.
  const QString noModule = serialModuleProblem(programState().japanese());
  if (!noModule.isEmpty()) {
    prompter().message(noModule, QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  setBusy(true);
  writeRsport(true);
  // The table of the last download is kept until a new one has been received whole.
  devices_ = serialDeviceList();
  if (Check3->isChecked()) {
    port_no = 1;
    idle_count = 0;
    recv_buffer.clear();
    // A first port that will not open is closed and left to Timer1_Timer, which tries it again on
    // its first tick.
    if (!openPort(port_no)) MSComm2.close();
    Timer1->start();
  } else {
    // Without the scan, the download goes straight to the port number in Combo8.
    GeoRead_start();
  }
}

void Tiltrak_Read2::scanErrorStep() {
  idle_count = 0;
  MSComm2.close();
  recv_buffer.clear();
  // Past the last port the label turns red and the scan gives up; port_no still steps on.
  if (port_no > kLastPort) {
    setLabel12(Label12->text(), Qt::red);
    giveUpScan();
  }
  ++port_no;
}

void Tiltrak_Read2::giveUpScan() {
  MSComm2.close();
  Timer1->stop();
  Timer5->stop();
  Command49->setEnabled(true);
  unsetCursor();
  Label12->setText(pick("Tiltrak未接続", "Tiltrak don't connect"));
  prompter().message(pick("Tiltrakが見つかりません。Tiltrakの電源,ケーブル接続を確認して下さい。", "There is not Tiltrak.  "));
}

void Tiltrak_Read2::Timer1_Timer() {
  // A tick already queued when Timer1 was stopped does nothing.
  if (!Timer1->isActive()) return;
  if (!MSComm2.isOpen()) {
    // A port that will not open, loses its link or floods the buffer is dropped, and the next
    // number is tried on the next tick.
    if (!openPort(port_no)) return scanErrorStep();
  }
  bool lost = false;
  const QByteArray data = MSComm2.takeWaiting(&lost);
  if (lost) return scanErrorStep();
  // A port whose peer floods it is no clinometer.
  if (!recv_buffer.append(data)) return scanErrorStep();
  // More than 10 empty polls on one port, about a second at 100 ms, move the scan on to the next
  // number.
  if (data.isEmpty()) ++idle_count;
  if (idle_count > 10) {
    idle_count = 0;
    MSComm2.close();
    recv_buffer.clear();
    ++port_no;
    Combo8->setEditText(twoDigits(port_no));
    // The next port is opened at once; a number past the last port ends the scan after that
    // attempt.
    if (!openPort(port_no)) return scanErrorStep();
    if (port_no > kLastPort) return giveUpScan();
  }
  if (recv_buffer.hasEnd()) {
    // Only an answer made of record lines is taken for the clinometer.
    if (!tiltrak::answerLooksLikeRecords(recv_buffer.answer())) return scanErrorStep();
    MSComm2.close();
    Timer1->stop();
    // The found number goes into Combo8 before GeoRead_start, which opens the port named by that
    // box.
    Combo8->setEditText(twoDigits(port_no));
    Timer5->stop();
    setLabel12(pick("Tiltrakと接続しました。", "it connects Tiltrek. "), QColor(0, 0, 255));
    GeoRead_start();
    Command49->setEnabled(true);
    unsetCursor();
  }
}

void Tiltrak_Read2::GeoRead_start() {
  writeRsport(true);
  MSComm2.close();
  if (devices_.isEmpty()) devices_ = serialDeviceList();
  // A port left open by the scan is closed first, and the port is opened from Combo8's text.
  if (!MSComm2.open(deviceOf(tiltrakPortNumber(Combo8->currentText())))) {
    prompter().message(QStringLiteral("接続COMポート番号を確認してください。"));
    toRest();
    return;
  }
  Timer3->start();
  recv_buffer.clear();
  makeFolders(tiltrak::recordsFolder());
  // The raw log is written with a line end here, and every received chunk is then appended to it.
  writeBytes(tiltrak::rawLogPath(), "\r\n");
  // The command is "o" with Text15 padded to three digits: "5" sends "o005" and "42" sends "o042".
  if (!MSComm2.send("o" + (QStringLiteral("000") + Text15->text()).right(3).toLatin1())) {
    MSComm2.close();
    Timer3->stop();
    prompter().message(QStringLiteral("接続COMポート番号を確認してください。"));
    toRest();
    return;
  }
  // Empty polls are counted from here on for the whole download.
  idle_count = 0;
}

void Tiltrak_Read2::appendRawLog(const QByteArray& chunk) {
  QFile f(tiltrak::rawLogPath());
  if (f.open(QIODevice::Append)) f.write(chunk);
}

void Tiltrak_Read2::cutOffDownload(const QString& message) {
  MSComm2.close();
  Timer3->stop();
  Timer5->stop();
  setLabel12(pick("Tiltrak未接続", "Tiltrak don't connect"), Qt::red);
  prompter().message(message);
  toRest();
}

void Tiltrak_Read2::Timer3_Timer() {
  if (!MSComm2.isOpen()) return;
  bool lost = false;
  const QByteArray data = MSComm2.takeWaiting(&lost);
  if (!recv_buffer.append(data)) {
    // On overflow the log takes only what still fits under kReceiveByteLimit beside the bytes
    // already held. The download is then cut off and the last table is kept.
    appendRawLog(data.left(tiltrak::kReceiveByteLimit - recv_buffer.bytes().size()));
    return cutOffDownload(pick("Tiltrakからの受信が終わらないため中止しました。前回の読み込みデータはそのまま残っています。",
                               "The download from Tiltrak did not end and was stopped. The last download is kept."));
  }
  appendRawLog(data);
  // A lost link after the END line has come in does not stop the table from being built.
  if (lost && !recv_buffer.hasEnd())
    return cutOffDownload(pick("Tiltrakとの接続が切れました。ケーブル接続を確認して下さい。前回の読み込みデータはそのまま残っています。",
                               "The connection to Tiltrak was lost. Check the cable. The last download is kept."));
  if (data.isEmpty()) ++idle_count;
  // More than 50 empty polls in all, about five seconds, end the download; arriving data does not
  // reset the count.
  if (idle_count > 50) {
    return cutOffDownload(pick("Tiltrakが見つかりません。Tiltrakの電源,ケーブル接続を確認して下さい。", "There is not Tiltrak.  "));
  }
  if (!recv_buffer.hasEnd()) return;
  MSComm2.close();
  Timer3->stop();
  // The port is closed and Timer3 stopped before the answer is checked, so every outcome below
  // ends the download.
  if (!tiltrak::answerLooksLikeRecords(recv_buffer.answer())) {
    recv_buffer.clear();
    return cutOffDownload(pick("受信したデータはTiltrakの記録ではありません。前回の読み込みデータはそのまま残っています。",
                               "The data received are not Tiltrak records. The last download is kept."));
  }
  QString error;
  // Text1 holds the user's declination for the true-north columns. On failure the table of the
  // last download stays.
  if (!tiltrak::buildRecordTable(recv_buffer.bytes(), Text1->text(), &error)) {
    prompter().message(pick("読み込みデータを保存できません: ", "The download cannot be saved: ") + error);
    recv_buffer.clear();
    toRest();
    return;
  }
  // Only a table written whole is shown, after which the list of record files is refreshed.
  Tiltrak_out(tiltrak::tablePath());
  Label13->setText(pick("Tiltrakメモリー表示", "Tiltrak Memory View"));
  Label14->setText(QString());
  FileImage->refresh();
  recv_buffer.clear();
  toRest();
}

void Tiltrak_Read2::Timer5_Timer() {
  // Alternates an empty caption with a magenta searching caption on each tick.
  if (Label12->text().isEmpty()) setLabel12(pick("Tiltrakを探しています。", "Seaching Tiltrak"), QColor(255, 0, 255));
  else Label12->setText(QString());
}

// Blinks Label3 by switching its background fill on and off.
void Tiltrak_Read2::Timer2_Timer() { Label3->setAutoFillBackground(!Label3->autoFillBackground()); }

}  // namespace vantrel
