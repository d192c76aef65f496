#pragma once
// The serial port of the clinometer over QSerialPort: 9600 baud, no parity, 8 data bits,
// 1 stop bit, polled by the caller's timers. Qt Serial Port is in a module of its own
// (libvantrel_serial.so, platform/modules.h), loaded when a port is first listed or opened.
// Port numbers (1, 2, ...) name the machine's serial devices in one fixed order, see serialDevices().
#include <QByteArray>
#include <QString>
#include <QStringList>

class QSerialPort;

namespace vantrel {

// The serial devices in the order port numbers count them: first the devices named in
// the environment variable VANTREL_SERIAL_PORTS (separated by ':'), then USB serial
// adapters (/dev/ttyUSB*), USB modems (/dev/ttyACM*), Bluetooth serial ports
// (/dev/rfcomm*) and the remaining ports the system reports (/dev/ttyS* and others), each
// group by its number. Port number n is entry n - 1.
QStringList serialDevices();
// "" when the serial port module can be had, else why not (in Japanese or English): without
// it serialDevices() holds only the ports named in VANTREL_SERIAL_PORTS and rfcomm ports,
// and no port opens.
QString serialModuleProblem(bool japanese);
// The device of a port number, "" when there is none.
QString serialDevice(const QStringList& devices, int portNumber);

class SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens `device` (a path such as /dev/ttyUSB0). DTR is held on where the device allows it.
  // Without the serial port module it fails: serialModuleProblem() says why.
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
  QSerialPort* port_ = nullptr;  // made and freed by the module
  QString device_;
};

}  // namespace vantrel
