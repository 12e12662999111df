#pragma once

#include <QChar>
#include <QString>

#include <span>

// The card codes (card-field slot 8) and the card classes, one row each, consulted by the
// image builder, the dispatch of an operation, the per-card write and its steps. A new
// card class is a row here and a file for its image.

// How an encoder-service site writes the cards of a code: the service does (a task), or
// the local encoder writes the card image.
enum class RutaServicio {
  Servicio,
  Local,
  LocalSiSlot,     // local when the slot holds one of the values, else the service
  LocalSalvoSlot,  // the service when the slot holds one of the values, else local
};

// Where the per-card write puts each further group of 32 areas in the area records.
enum class GruposAreas {
  Ninguno,
  Bytes16,  // bytes 16-19, bytes 11-15 emptied (the guest layout)
  Bytes8,   // bytes 8-11 (the staff layout)
};

// Which blocks of the in-memory image go out again after the write (the rewrite of the
// image, the Tapwell link).
enum class EnvioImagen {
  Cabecera,  // absolute blocks 1 and 2
  Completa,  // every block of the image
  Ninguno,
};

struct CodigoTarjeta {
  const char* codigo = "";  // compared exactly, case included
  // The class letters the image's main record (or its lift record) can start with; the
  // per-card write reads the letter from the record itself.
  const char* clases = "";
  // Builds the image of the code; nullptr when the code has no card image.
  void (*genera)() = nullptr;
  RutaServicio ruta = RutaServicio::Servicio;
  int slotRuta = -1;
  const char* valoresRuta = "";  // blank-separated, compared exactly
  // On the local route the service has done its part: the card is written without
  // waiting for it.
  bool servicioYLocal = false;
  // On the service route the card image is built as well, and the card written locally
  // after the task when the site has local lock data.
  bool imagenTambien = false;
  // On a service site the image is built again for every card (a serial of its own) and
  // written locally.
  bool imagenPorTarjeta = false;
  GruposAreas areas = GruposAreas::Ninguno;
  EnvioImagen envioImagen = EnvioImagen::Cabecera;
};

// What the per-card write does for a class letter (the first byte of the card's record).
struct ClaseTarjeta {
  QChar letra;
  // A full card receives the track-2 text, the VersionASC-1 lift sector, the Brisk
  // blocks, the locker sectors and the sector-14 marker.
  bool completa = true;
  // Expected on a Mifare 4K card (unless its cylinder data decides).
  bool tarjeta4K = false;
  // Written at once, without the insert-card prompt.
  bool sinEspera = false;
  // The lock record goes to sector 0.
  bool registroEnSector0 = false;
  // A Mifare 1K card keeps the registry of its keys in sector 15.
  bool registroClaves = false;
  // The sectors the card does not use are cleared on a Mifare 1K card.
  bool limpiaSectores = true;
};

std::span<const CodigoTarjeta> CodigosTarjeta();
std::span<const ClaseTarjeta> ClasesTarjeta();

// The row of a code; for a code without a row, a row with no image that goes to the
// service.
const CodigoTarjeta& DatosCodigo(const QString& codigo);
// The row of a class letter; for no letter or an unknown one, a plain full card.
const ClaseTarjeta& DatosClase(QChar letra);
// The class letter of a lock record (hex text, spaced or not): the character whose code is
// its first byte; the null character when it has none.
QChar LetraDeRegistro(const QString& registro);
// Whether an encoder-service site writes the code's cards locally, given the card-field array.
bool EscribeLocal(const CodigoTarjeta& codigo);
