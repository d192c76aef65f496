#include "platform/serial_port.h"

#include <QDir>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>

namespace vantrel {
namespace {

// Group of a device in the numbering order, then its number.
std::pair<int, int> orderKey(const QString& path) {
  static const QRegularExpression re(QStringLiteral("^/dev/(ttyUSB|ttyACM|rfcomm|ttyS)?\\D*(\\d*)$"));
  const auto m = re.match(path);
  int group = 4;
  const QString kind = m.captured(1);
  if (kind == QLatin1String("ttyUSB")) group = 0;
  else if (kind == QLatin1String("ttyACM")) group = 1;
  else if (kind == QLatin1String("rfcomm")) group = 2;
  else if (kind == QLatin1String("ttyS")) group = 3;
  return {group, m.captured(2).isEmpty() ? 0 : m.captured(2).toInt()};
}

}  // namespace

QStringList serialDevices() {
  QStringList out;
  const QString extra = qEnvironmentVariable("VANTREL_SERIAL_PORTS");
  for (const QString& d : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) out << d;
  QStringList system;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) system << info.systemLocation();
  // Bluetooth serial ports bound with rfcomm are not always reported.
  for (const QString& n : QDir(QStringLiteral("/dev")).entryList({QStringLiteral("rfcomm*")}, QDir::System))
    system << QStringLiteral("/dev/") + n;
  system.removeDuplicates();
  std::sort(system.begin(), system.end(), [](const QString& a, const QString& b) {
    const auto ka = orderKey(a), kb = orderKey(b);
    return ka != kb ? ka < kb : a < b;
  });
  for (const QString& d : system)
    if (!out.contains(d)) out << d;
  return out;
}

QString serialDevice(const QStringList& devices, int portNumber) {
  if (portNumber < 1 || portNumber > devices.size()) return {};
  return devices.at(portNumber - 1);
}

SerialPort::SerialPort() = default;
SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const QString& device, QString* error) {
  close();
  if (device.isEmpty()) {
    if (error) *error = QStringLiteral("no such port");
    return false;
  }
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(device);
  port->setBaudRate(QSerialPort::Baud9600);
  port->setParity(QSerialPort::NoParity);
  port->setDataBits(QSerialPort::Data8);
  port->setStopBits(QSerialPort::OneStop);
  port->setFlowControl(QSerialPort::NoFlowControl);
  if (!port->open(QIODevice::ReadWrite)) {
    if (error) *error = port->errorString();
    return false;
  }
  // Pseudo-terminals and some adapters have no modem lines; that is not a failure.
  port->setDataTerminalReady(true);
  port->clearError();
  port_ = std::move(port);
  device_ = device;
  return true;
}

void SerialPort::close() {
  if (port_) {
    port_->close();
    port_.reset();
  }
  device_.clear();
}

bool SerialPort::isOpen() const { return port_ && port_->isOpen(); }

bool SerialPort::send(const QByteArray& bytes) {
  if (!isOpen()) return false;
  if (port_->write(bytes) != bytes.size()) return false;
  while (port_->bytesToWrite() > 0)
    if (!port_->waitForBytesWritten(1000)) return false;
  return true;
}

QByteArray SerialPort::takeWaiting(bool* lost) {
  if (lost) *lost = false;
  if (!isOpen()) return {};
  // Each wait with no time reads what the device has delivered into the port's buffer.
  while (port_->waitForReadyRead(0)) {
  }
  const auto err = port_->error();
  QByteArray data = port_->readAll();
  if (err != QSerialPort::NoError && err != QSerialPort::TimeoutError &&
      err != QSerialPort::UnsupportedOperationError) {
    if (lost) *lost = true;
    close();
    return data;
  }
  port_->clearError();
  return data;
}

}  // namespace vantrel
