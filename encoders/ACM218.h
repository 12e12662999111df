#pragma once

#include "encoders/ControladorGrabador.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class BibliotecaHFReader;
class Grabador_ACM218;

// The ACM218 driver (encoder type 12): the card operations on the one network reader
// object of the process, opening sectors with the site's key list and re-keying the
// sectors that still carry an older key. The reader stays open while the process runs.
qint16 ACM218_Conectar();
qint16 ACM218_CompruebaTarjeta();
qint16 ACM218_Autorizar_Tarjeta(int sector, qint16 sinRecodificar);
qint16 ACM218_Leer_Bloque_HEX(int sector, int bloque, QString& datos);
qint16 ACM218_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer);
qint16 ACM218_Grabar_Sector_HEX(QString& datos, int sector);
qint16 ACM218_Grabar_Cadena_HEX(QString& datos, int sector, int bloque);
void ACM218_AccionLed();

// The reader object (made at the first connect, with the address and port of the
// settings) and the result of the last card check or sector login.
Grabador_ACM218* ACM218_Grabador();
qint16 ACM218_ResultadoModulo();
// The reader library the next reader object uses. Until one is set, the library the
// settings file names is loaded; without one the reader never opens (9999).
void ACM218_FijaBiblioteca(std::shared_ptr<BibliotecaHFReader> biblioteca);
// Drops the reader object, the library and the module result (tests start here).
void ReiniciaACM218();

class ControladorACM218 final : public ControladorGrabador {
 public:
  qint16 Conectar(qint16& opcion) override;
  qint16 Desconectar() override;
  qint16 LeerBloque(int sector, int bloque, QString& datos) override;
  qint16 GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) override;
  qint16 GrabarRegistro32(const QString& datos, int sector, int bloque) override;
  qint16 GrabarSectorB(const QString& datos, int sector) override;
  void AccionLedSector() override;
  // The reader's result code and error byte of the last command.
  FalloGrabador UltimoFallo() const override;
};
