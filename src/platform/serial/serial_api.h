#pragma once
// The serial port module's entry points, included by the module and by its caller, so that
// the two cannot come to disagree on them.
class QByteArray;
class QSerialPort;
class QString;
template <typename T>
class QList;
using QStringList = QList<QString>;

extern "C" {
// The ports the system reports, by their device paths.
void vantrel_serial_ports(QStringList* out);
// `device` opened at 9600 baud, no parity, 8 data bits, 1 stop bit, DTR held on where the
// device allows it; null with the reason in `error` when it cannot be opened.
QSerialPort* vantrel_serial_open(const QString* device, QString* error);
void vantrel_serial_close(QSerialPort* port);
int vantrel_serial_is_open(const QSerialPort* port);
// Sends the bytes and waits until they are written; 0 when the write failed.
int vantrel_serial_send(QSerialPort* port, const QByteArray* bytes);
// Every byte waiting now, without blocking, appended to `out`; 1 when the device has gone
// (unplugged, hung up), which the caller answers by closing the port.
int vantrel_serial_take(QSerialPort* port, QByteArray* out);
}
