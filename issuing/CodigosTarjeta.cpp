/*
 * Holds the tables that tell the issuing code how an operation code and a class letter are
 * handled, with the look-ups over them. DatosCodigo finds the row of an operation code, with its
 * generating function, class letters and route; EscribeLocal then settles the route, for some rows
 * by a slot of the card-field array, which must be filled first. For a record, LetraDeRegistro
 * reads the class letter and DatosClase gives the handling for that class.
 */
#include "issuing/CodigosTarjeta.h"

#include "issuing/CamposTarjeta.h"
#include "issuing/TarjetaAscensor.h"
#include "issuing/TarjetaConfiguracion.h"
#include "issuing/TarjetaDispositivo.h"
#include "issuing/TarjetaGlobal.h"
#include "issuing/TarjetaHuesped.h"
#include "issuing/TarjetaPersonal.h"

#include <QStringList>

namespace {

using R = RutaServicio;
using A = GruposAreas;
using E = EnvioImagen;

// One row for one operation code. Fields a row leaves out take the defaults of CodigoTarjeta, and
// the designated initialisers must follow the order in which that type declares its fields. Codes
// are compared whole and with case, so "L", "L2" and "LC" are separate rows. A row with
// LocalSiSlot or LocalSalvoSlot needs slotRuta and valoresRuta as well; the values are split at
// blanks, so a value cannot itself contain one.
const CodigoTarjeta kCodigos[] = {
    // Guest card; "01_EMAIL" is the same card sent by the service to a file.
    {.codigo = "01", .clases = "G", .genera = GeneraTarjetaHuesped, .imagenTambien = true, .areas = A::Bytes16},
    {.codigo = "01_EMAIL"},
    // Staff and owner cards.
    {.codigo = "12", .clases = "O", .genera = GeneraTarjetaPropietario, .imagenTambien = true, .areas = A::Bytes8},
    {.codigo = "12C", .clases = "G", .genera = GeneraTarjetaPropietarioCilindro, .ruta = R::Local, .areas = A::Bytes16},
    {.codigo = "4", .clases = "O", .genera = GeneraTarjetaPersonal, .imagenTambien = true, .areas = A::Bytes8},
    {.codigo = "3", .clases = "O", .genera = GeneraTarjetaPersonal, .imagenTambien = true, .areas = A::Bytes8},
    {.codigo = "5", .clases = "O", .genera = GeneraTarjetaPersonal},
    // Global and single-purpose cards.
    {.codigo = "11", .clases = "E", .genera = GeneraTarjetaClaseE},
    {.codigo = "SR", .clases = "i", .genera = GeneraTarjetaSR, .ruta = R::Local},
    {.codigo = "C", .clases = "C", .genera = GeneraTarjetaGlobal, .areas = A::Bytes8},
    {.codigo = "A", .clases = "A", .genera = GeneraTarjetaCorta, .ruta = R::Local, .imagenPorTarjeta = true},
    {.codigo = "L", .clases = "L", .genera = GeneraTarjetaCorta, .imagenPorTarjeta = true},
    {.codigo = "LC", .clases = "L", .genera = GeneraTarjetaCorta, .ruta = R::Local},
    {.codigo = "22",
     .clases = "C",
     .genera = GeneraTarjetaLector,
     .ruta = R::LocalSiSlot,
     .slotRuta = 6,
     .valoresRuta = "L",
     .servicioYLocal = true,
     .imagenTambien = true},
    // Configuration, clock and audit cards.
    {.codigo = "60", .clases = "S", .genera = GeneraTarjetaInicializadora, .ruta = R::LocalSiSlot, .slotRuta = 18, .valoresRuta = "L A E"},
    {.codigo = "24", .clases = "S", .genera = GeneraTarjetaInicializadora, .ruta = R::LocalSiSlot, .slotRuta = 18, .valoresRuta = "L A E"},
    {.codigo = "8",
     .clases = "T",
     .genera = GeneraTarjetaHora,
     .ruta = R::LocalSiSlot,
     .slotRuta = 18,
     .valoresRuta = "A L S",
     .envioImagen = E::Completa},
    {.codigo = "7",
     .clases = "Q",
     .genera = GeneraTarjetaAuditoria,
     .ruta = R::LocalSalvoSlot,
     .slotRuta = 9,
     .valoresRuta = "file:",
     .servicioYLocal = true,
     .envioImagen = E::Ninguno},
    {.codigo = "7C", .clases = "Q", .genera = GeneraTarjetaAuditoriaCilindro, .ruta = R::Local},
    {.codigo = "I", .clases = "I", .genera = GeneraTarjetaClaves, .ruta = R::LocalSiSlot, .slotRuta = 6, .valoresRuta = "A L S"},
    // Lift-system cards: their record is the lift record.
    {.codigo = "AS", .clases = "SA", .genera = GeneraTarjetaAscensorConfig, .ruta = R::Local},
    {.codigo = "D", .clases = "D", .genera = GeneraTarjetaAscensorD, .ruta = R::Local},
    {.codigo = "V", .clases = "GV", .genera = GeneraTarjetaAscensorV, .ruta = R::Local},
    // Lock-model device cards: the class byte alone and one block for the lock model.
    {.codigo = "L2", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "LCEO", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "LD", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "PO", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "PB", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "PU", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "PC", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "PF", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "PI", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "PR", .clases = "0", .genera = GeneraTarjetaDispositivo},
    {.codigo = "C3B", .clases = "0", .genera = GeneraTarjetaDispositivo, .ruta = R::Local},
    {.codigo = "C3D", .clases = "0", .genera = GeneraTarjetaDispositivo, .ruta = R::Local},
    {.codigo = "C3S", .clases = "0", .genera = GeneraTarjetaDispositivo, .ruta = R::Local},
    {.codigo = "AETBT", .clases = "0", .genera = GeneraTarjetaDispositivo},
};

// Keyed by the class letter, case included: 'i' takes the defaults while 'I' sets completa to
// false. A letter missing here is handled with the defaults of ClaseTarjeta, so a new class that
// needs other handling needs a row. T and Q are the rows that switch limpiaSectores off.
const ClaseTarjeta kClases[] = {
    {.letra = u'G', .registroClaves = true},
    {.letra = u'O', .registroClaves = true},
    {.letra = u'C', .registroClaves = true},
    {.letra = u'S'},
    {.letra = u'i'},
    {.letra = u'D'},
    {.letra = u'V'},
    {.letra = u'0'},
    {.letra = u'E', .completa = false},
    {.letra = u'I', .completa = false},
    {.letra = u'T', .completa = false, .tarjeta4K = true, .registroEnSector0 = true, .limpiaSectores = false},
    {.letra = u'Q',
     .completa = false,
     .tarjeta4K = true,
     .sinEspera = true,
     .registroEnSector0 = true,
     .limpiaSectores = false},
    {.letra = u'A', .completa = false, .tarjeta4K = true, .sinEspera = true, .registroEnSector0 = true},
    {.letra = u'L', .completa = false, .tarjeta4K = true, .sinEspera = true, .registroEnSector0 = true},
};

}  // namespace

std::span<const CodigoTarjeta> CodigosTarjeta() { return kCodigos; }
std::span<const ClaseTarjeta> ClasesTarjeta() { return kClases; }

const CodigoTarjeta& DatosCodigo(const QString& codigo) {
  // An unknown code gets a default row instead of an error; it is static so the returned reference
  // stays valid after the call.
  static const CodigoTarjeta sinFila;
  for (const CodigoTarjeta& c : kCodigos)
    if (codigo == QLatin1String(c.codigo)) return c;
  return sinFila;
}

const ClaseTarjeta& DatosClase(QChar letra) {
  static const ClaseTarjeta sinFila;
  if (letra.isNull()) return sinFila;
  for (const ClaseTarjeta& c : kClases)
    if (c.letra == letra) return c;
  return sinFila;
}

QChar LetraDeRegistro(const QString& registro) {
  bool ok = false;
  // The first byte is the letter's character code in hex: "47 ..." is 0x47 and gives 'G', "30 ..."
  // gives '0'. An empty record fails to convert and gives the null letter, which DatosClase
  // answers with its default row.
  const int codigo = registro.trimmed().left(2).toInt(&ok, 16);
  return ok ? QChar(codigo) : QChar();
}

bool EscribeLocal(const CodigoTarjeta& c) {
  switch (c.ruta) {
    case RutaServicio::Servicio: return false;
    case RutaServicio::Local: return true;
    case RutaServicio::LocalSiSlot:
    case RutaServicio::LocalSalvoSlot: {
      // The slot must equal a whole item of the list. Empty parts are skipped, so an empty slot
      // matches nothing.
      const bool en =
          QString::fromLatin1(c.valoresRuta).split(u' ', Qt::SkipEmptyParts).contains(CamposTarjeta[c.slotRuta]);
      // Code "22" writes locally when slot 6 is "L" and otherwise does not; code "7" is the
      // reverse and writes locally unless slot 9 is "file:".
      return en == (c.ruta == RutaServicio::LocalSiSlot);
    }
  }
  return false;
}
