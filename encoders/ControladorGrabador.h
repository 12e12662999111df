#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// One encoder or dispenser as the card operations see it. Every operation answers with a
// 16-bit result: 0 success, -1 not offered by this encoder (the default of every
// operation a driver leaves alone), -30000 a card of another kind than expected, any
// other value the driver's own failure code. Sector and block numbers are relative
// (blocks 0-3 below sector 32, 0-15 from sector 32); data is spaced hex, except that a
// block read answers with one character per byte.
class ControladorGrabador {
 public:
  ControladorGrabador() = default;
  virtual ~ControladorGrabador() = default;
  Q_DISABLE_COPY_MOVE(ControladorGrabador)

  virtual qint16 Conectar(qint16& opcion) { return -1; }
  virtual qint16 Desconectar() { return 0; }
  virtual qint16 DetectaTarjeta() { return -1; }
  virtual qint16 LeerBloque(int sector, int bloque, QString& datos) { return -1; }
  virtual qint16 GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) { return -1; }
  virtual qint16 GrabarRegistro32(const QString& datos, int sector, int bloque) { return -1; }
  virtual qint16 GrabarBloqueChecksum(const QString& datos, int sector, int bloque) { return -1; }
  virtual qint16 GrabarSector(const QString& datos, int sector) { return -1; }
  virtual qint16 GrabarSectorB(const QString& datos, int sector) { return -1; }
  virtual qint16 InicializaTarjeta(const QString& bloque) { return -1; }
  virtual qint16 GrabarCadenaLarga(const QString& datos, int primerSector) { return -1; }
  // The feedback after a written sector (a LED flash on the network reader).
  virtual void AccionLedSector() {}
};

// The driver of an encoder type; nullptr when the type has none (every operation of the
// type then answers -1). The in-memory image serves types 14, 16 and 18 from the start;
// the other drivers register themselves.
ControladorGrabador* ControladorDe(int tipoGrabador);
void RegistraControlador(int tipoGrabador, std::shared_ptr<ControladorGrabador> controlador);
