// The serial port module (libvantrel_serial.so): the clinometer's port over QSerialPort.
// Loaded on first use (platform/modules.h), so that Qt Serial Port loads only in a run that
// lists or opens a port; platform/serial_port.h is the program's side.
#include "serial_api.h"

#include <QByteArray>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>

extern "C" {

Q_DECL_EXPORT void vantrel_serial_ports(QStringList* out) {
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) out->append(info.systemLocation());
}

Q_DECL_EXPORT QSerialPort* vantrel_serial_open(const QString* device, QString* error) {
  auto* port = new QSerialPort;
  port->setPortName(*device);
  port->setBaudRate(QSerialPort::Baud9600);
  port->setParity(QSerialPort::NoParity);
  port->setDataBits(QSerialPort::Data8);
  port->setStopBits(QSerialPort::OneStop);
  port->setFlowControl(QSerialPort::NoFlowControl);
  if (!port->open(QIODevice::ReadWrite)) {
    if (error) *error = port->errorString();
    delete port;
    return nullptr;
  }
  // Pseudo-terminals and some adapters have no modem lines; that is not a failure.
  port->setDataTerminalReady(true);
  port->clearError();
  return port;
}

Q_DECL_EXPORT void vantrel_serial_close(QSerialPort* port) {
  if (!port) return;
  port->close();
  delete port;
}

Q_DECL_EXPORT int vantrel_serial_is_open(const QSerialPort* port) { return port && port->isOpen() ? 1 : 0; }

Q_DECL_EXPORT int vantrel_serial_send(QSerialPort* port, const QByteArray* bytes) {
  if (port->write(*bytes) != bytes->size()) return 0;
  while (port->bytesToWrite() > 0)
    if (!port->waitForBytesWritten(1000)) return 0;
  return 1;
}

Q_DECL_EXPORT int vantrel_serial_take(QSerialPort* port, QByteArray* out) {
  // Each wait with no time reads what the device has delivered into the port's buffer.
  while (port->waitForReadyRead(0)) {
  }
  const auto err = port->error();
  out->append(port->readAll());
  if (err != QSerialPort::NoError && err != QSerialPort::TimeoutError &&
      err != QSerialPort::UnsupportedOperationError)
    return 1;
  port->clearError();
  return 0;
}

}  // extern "C"
