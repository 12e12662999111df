#pragma once

#include "encoders/ControladorGrabador.h"

#include <QString>
#include <QtGlobal>

class Grabador_ACR122;
class InterfazPCSC;

// The ACR122 driver (encoder type 17): the card operations carried out on the one
// Grabador_ACR122 of the process, opening sectors with the site's key list and re-keying
// the sectors that still carry an older key.
qint16 ACR122U_Inicializar();
qint32 ACR122U_Conectar();
void ACR122U_Desconectar();
qint16 ACR122U_DetectaTarjeta();
qint32 ACR122U_CompruebaTarjeta();
qint32 ACR122U_Autorizar_Tarjeta(int sector, qint16 sinRecodificar);
qint16 ACR122U_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer);
qint32 ACR122U_Leer_Bloque_HEX(int sector, int bloque, QString& datos);
qint16 ACR122U_Grabar_Cadena_HEX(QString& datos, int sector, int bloque);
qint16 ACR122U_Cambiar_Claves(QString& datos, int sector, int bloque);
qint16 ACR122U_Grabar_Sector_HEX2(QString& datos, int sector);
qint16 ACR122U_Grabar_Sector_HEX(QString& datos, int sector);
qint16 ACR122U_Borrar_Tarjeta(const QString& datosBloque);
qint16 ACR122U_Grabar_Registro(QString& datos, int primerSector);

// The encoder object (made by ACR122U_Inicializar, or at first use) and the result of the
// last sector login or card check.
Grabador_ACR122& ACR122U_Grabador();
qint32 ACR122U_ResultadoModulo();
// The PC/SC layer the next encoder object is made with (nullptr: pcsc-lite itself).
void ACR122U_FijaPCSC(InterfazPCSC* pcsc);
// Drops the encoder object (its handles are released) and the module result.
void ReiniciaACR122();

class ControladorACR122 final : public ControladorGrabador {
 public:
  qint32 Inicializa() override;
  qint16 Conectar(qint16& opcion) override;
  qint16 Desconectar() override;
  qint16 DetectaTarjeta() override;
  qint16 LeerBloque(int sector, int bloque, QString& datos) override;
  qint16 GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) override;
  qint16 GrabarRegistro32(const QString& datos, int sector, int bloque) override;
  qint16 GrabarBloqueChecksum(const QString& datos, int sector, int bloque) override;
  qint16 GrabarSector(const QString& datos, int sector) override;
  qint16 GrabarSectorB(const QString& datos, int sector) override;
  qint16 InicializaTarjeta(const QString& bloque) override;
  qint16 GrabarCadenaLarga(const QString& datos, int primerSector) override;
  // The PC/SC code or status word of the last command, and the card check's -30000.
  FalloGrabador UltimoFallo() const override;
};
