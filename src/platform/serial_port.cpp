#include "platform/serial_port.h"

#include "platform/modules.h"
#include "platform/serial/serial_api.h"

#include <QDir>
#include <QRegularExpression>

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

// The module's functions (serial/serial_module.cpp), looked up once.
struct SerialApi {
  decltype(&vantrel_serial_ports) ports = nullptr;
  decltype(&vantrel_serial_open) open = nullptr;
  decltype(&vantrel_serial_close) close = nullptr;
  decltype(&vantrel_serial_is_open) isOpen = nullptr;
  decltype(&vantrel_serial_send) send = nullptr;
  decltype(&vantrel_serial_take) take = nullptr;
};

template <typename F>
bool take(F* to, const char* name, bool japanese, QString* why) {
  *to = reinterpret_cast<F>(moduleFunction(kSerialModule, name, japanese, why));
  return *to != nullptr;
}

// The table of the last complete look-up; a loaded module is never unloaded, so it stays
// valid for the ports opened through it.
SerialApi& table() {
  static SerialApi api;
  return api;
}

// The functions, or null with the reason in `why`; a complete look-up becomes the table
// (the loader keeps the module, so each look-up is a name found in a loaded library).
const SerialApi* serialApi(bool japanese, QString* why) {
  SerialApi a;
  if (!take(&a.ports, "vantrel_serial_ports", japanese, why) || !take(&a.open, "vantrel_serial_open", japanese, why) ||
      !take(&a.close, "vantrel_serial_close", japanese, why) ||
      !take(&a.isOpen, "vantrel_serial_is_open", japanese, why) ||
      !take(&a.send, "vantrel_serial_send", japanese, why) || !take(&a.take, "vantrel_serial_take", japanese, why))
    return nullptr;
  table() = a;
  return &table();
}

}  // namespace

QString serialModuleProblem(bool japanese) {
  QString why;
  return serialApi(japanese, &why) ? QString() : why;
}

QStringList serialDevices() {
  QStringList out;
  const QString extra = qEnvironmentVariable("VANTREL_SERIAL_PORTS");
  for (const QString& d : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) out << d;
  QStringList system;
  if (const SerialApi* api = serialApi(false, nullptr)) api->ports(&system);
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
  const SerialApi* api = serialApi(false, error);
  if (!api) return false;
  port_ = api->open(&device, error);
  if (!port_) return false;
  device_ = device;
  return true;
}

void SerialPort::close() {
  if (port_) {
    // A port exists only when the module's functions were had.
    table().close(port_);
    port_ = nullptr;
  }
  device_.clear();
}

bool SerialPort::isOpen() const { return port_ && table().isOpen(port_); }

bool SerialPort::send(const QByteArray& bytes) {
  if (!isOpen()) return false;
  return table().send(port_, &bytes) != 0;
}

QByteArray SerialPort::takeWaiting(bool* lost) {
  if (lost) *lost = false;
  if (!isOpen()) return {};
  QByteArray data;
  if (table().take(port_, &data)) {
    if (lost) *lost = true;
    close();
  }
  return data;
}

}  // namespace vantrel
