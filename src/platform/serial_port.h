#pragma once
// The serial port of the clinometer over QSerialPort: 9600 baud, no parity, 8 data bits,
// 1 stop bit, polled by the caller's timers. Port numbers (1, 2, ...) name the machine's
// serial devices in one fixed order, see serialDevices().
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QSerialPort;

namespace vantrel {

// The serial devices in the order port numbers count them: first the devices named in
// the environment variable VANTREL_SERIAL_PORTS (separated by ':'), then USB serial
// adapters (/dev/ttyUSB*), USB modems (/dev/ttyACM*), Bluetooth serial ports
// (/dev/rfcomm*) and the remaining ports the system reports (/dev/ttyS* and others), each
// group by its number. Port number n is entry n - 1.
QStringList serialDevices();
// The device of a port number, "" when there is none.
QString serialDevice(const QStringList& devices, int portNumber);

class SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens `device` (a path such as /dev/ttyUSB0). DTR is held on where the device allows it.
  bool open(const QString& device, QString* error = nullptr);
  void close();
  bool isOpen() const;
  QString device() const { return device_; }
  // Sends the bytes at once; false when the port is closed or the write failed.
  bool send(const QByteArray& bytes);
  // Every byte waiting now, without blocking. `lost` becomes true when the device has gone
  // (unplugged, hung up); the port is then closed.
  QByteArray takeWaiting(bool* lost = nullptr);

 private:
  std::unique_ptr<QSerialPort> port_;
  QString device_;
};

}  // namespace vantrel
