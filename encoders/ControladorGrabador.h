#pragma once

#include "encoders/FalloGrabador.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <span>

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

  // The start-up step of the encoder, run by every application initialisation: 0, or the
  // step's own failure value. Errors are left to the caller.
  virtual qint32 Inicializa() { return 0; }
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
  // The driver's account of its last failed operation, which ClasificaFallo reads to tell
  // a card that refused from a card that is gone. None by default: such a failure is a
  // refusal.
  virtual FalloGrabador UltimoFallo() const { return {}; }
};

// The encoder types, numbered as the site's settings name them (cfg.xml Encoder1, else
// the cfg column reader). Any other number is an encoder that offers no operation.
enum class ModeloGrabador : qint32 {
  MSR100 = 9,
  ACR120 = 10,
  ACM218 = 12,
  KYT11xx = 13,
  Tapwell = 14,
  CRT571 = 15,
  Imagen = 16,
  ACR122 = 17,
  ImagenReescrita = 18,
};

// What an encoder type is, and what the per-card write does for it besides the card
// operations. An unknown type has none of these.
struct CapacidadesGrabador {
  // The card is written into the in-memory image, which the per-card write sizes for the
  // card's kind before it connects.
  bool imagen = false;
  // The serialised image is the answer of a guest-card request: nobody stands at an
  // encoder, so the request shows no message.
  bool imagenEsRespuesta = false;
  // After the write the image's first blocks are written again, so that their trailers
  // carry the key in force.
  bool reescribeImagen = false;
  // After the write the image goes block by block to the encoder program it stands for.
  bool enviaImagen = false;
  // A dispenser that ejects the card once its lock record is written; nothing more is
  // written on the card.
  bool expulsa = false;
  // A dispenser that checks the card's kind itself (no insert-card prompt) and at the end
  // hands the card out, or drops it into its error bin when the write failed.
  bool dispensador = false;
  // A reader on the network that acknowledges each written sector (AccionLedSector).
  bool red = false;
  // The encoder can look for the card on it: its detection selects the card and answers 0
  // with the card's UID, any other result when no card of the expected kind answers. The
  // final check of a card asks only such an encoder; for the others (a detection that
  // always answers 0, or none at all) the card stands as its results say.
  bool buscaTarjeta = false;
};

// One row of the encoder types: the place where every driver is registered. A new driver
// is a row here and a file of its own.
struct TipoGrabadorRegistrado {
  ModeloGrabador tipo;
  const char* nombre;  // for messages: "KYT-11xx dispenser"
  CapacidadesGrabador capacidades;
  // Makes the type's driver; nullptr while this program has no driver for the type.
  std::shared_ptr<ControladorGrabador> (*crea)();
};

std::span<const TipoGrabadorRegistrado> TiposGrabador();
// The row of a type number; nullptr for a number that names no encoder type.
const TipoGrabadorRegistrado* TipoGrabadorDe(int tipoGrabador);
// The capabilities of a type number (none for an unknown number), and of the configured type.
const CapacidadesGrabador& CapacidadesDe(int tipoGrabador);
const CapacidadesGrabador& CapacidadesGrabadorActual();
// The name of a type for messages ("encoder type N" for an unknown number).
QString NombreGrabador(int tipoGrabador);

// The driver of an encoder type; nullptr when the type has none (every operation of the
// type then answers -1). Drivers are made from the rows of TiposGrabador at first use;
// RegistraControlador replaces the driver of a type (tests put scripted ones in).
ControladorGrabador* ControladorDe(int tipoGrabador);
void RegistraControlador(int tipoGrabador, std::shared_ptr<ControladorGrabador> controlador);
