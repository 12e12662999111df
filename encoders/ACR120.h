#pragma once

#include "encoders/ControladorGrabador.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class BibliotecaACR120;

// The ACR120 driver (encoder type 10): the card operations on the reader library, opening
// sectors with the site's key list. Unlike the ACR122, every write login rewrites the
// sector's trailer with the key in force, whichever key opened it.
qint16 ReiniciaACR120();
qint16 ACR120U_Conectar();
void ACR120U_Desconectar();
qint16 ACR120U_DetectaTarjeta();
qint16 ACR120U_SeleccionaTarjeta();
qint16 ACR120U_Autorizar_Tarjeta(int sector, qint16 sinRecodificar);
qint16 ACR120U_CambiarPwd(int sector, const QString& clave);
qint16 ACR120U_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, qint16 permisoTrailer);
qint16 ACR120U_Leer_Bloque_HEX(int sector, int bloque, QString& datos);
qint16 ACR120U_Grabar_Cadena_HEX(QString& datos, int sector, int bloque);
qint16 ACR120U_Cambiar_Claves(QString& datos, int sector, int bloque);
qint16 ACR120U_Grabar_Sector_HEX2(QString& datos, int sector);
qint16 ACR120U_Grabar_Sector_HEX(QString& datos, int sector);
qint16 ACR120U_Borrar_Tarjeta(const QString& datosBloque);
qint16 ACR120U_Grabar_Registro(QString& datos, int primerSector);

// No port opened a reader (or the site has no reader library).
constexpr qint16 kACR120SinLector = -2000;

// The reader library the driver calls. Until one is set, the first connect loads the one
// the settings file names; a site without one has no reader (-2000).
void ACR120U_FijaBiblioteca(std::shared_ptr<BibliotecaACR120> biblioteca);
// Forgets the library, the handle, the connection and the port found (tests start here).
void ACR120U_Reinicia();
// The port the next connect tries (8 or more: ports 0 to 7).
int ACR120U_Puerto();

class ControladorACR120 final : public ControladorGrabador {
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
  // The step and result of the last library call.
  FalloGrabador UltimoFallo() const override;
};
