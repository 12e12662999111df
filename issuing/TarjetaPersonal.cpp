/*
 * Builds staff cards, owner cards and the owner card for cylinders. All three follow one path:
 * compose the lock record, store it with the area word, add lift data if slot 16 lists any, then
 * add the Brisk and cylinder blocks. Lift records are mostly taken from the stored lock record, so
 * storing it comes first. The staff and plain owner cards share class byte 4F, whereas the
 * cylinder owner card uses the guest layout with class byte 47.
 */
#include "issuing/TarjetaPersonal.h"

#include "issuing/CadenaTarjeta.h"
#include "issuing/CadenasDispositivos.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/PiezasImagen.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "shared/Conversiones.h"

namespace {

// The record's flags byte: slot 13, then "11", then the card's own bit.
QString BitsPersonal(const QString& codigo) {
  // Codes "3" and "4" fix the last bit at 1 and 0. For other codes it is the reverse of slot 18:
  // "0" gives 1 and anything else 0. If slot 13 is "10000" and the code is "3", the bits are
  // 10000111, hex 87.
  QString bit;
  if (codigo == u"3") bit = QStringLiteral("1");
  else if (codigo == u"4") bit = QStringLiteral("0");
  else bit = CamposTarjeta[18] == u"0" ? QStringLiteral("1") : QStringLiteral("0");
  return Espaciado(BinarioAHex(CamposTarjeta[13] + QStringLiteral("11") + bit));
}

QString LetraAscensor(const QString& codigo) {
  if (codigo == u"3") return QStringLiteral("E");
  if (codigo == u"4") return QStringLiteral("S");
  return QStringLiteral("U");
}

}  // namespace

void GeneraTarjetaPersonal() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  const QString codigo = CamposTarjeta[8];
  // Decides between real dates and no limit for the record, the hotel code and the lift times
  // alike, so they cannot disagree.
  const bool sinLimite = CamposTarjeta[2] == u"9999";

  QString r = QStringLiteral("4F ");
  r += SerieConEspacios(SerieConservada(QStringLiteral("tarjetas"))) + u' ';
  r += CampoDecimalPares(CamposTarjeta[15], 1);
  r += FormateaHex(HexDeNumero(CamposTarjeta[6]), 2) + u' ';
  r += BytesAreas(CamposTarjeta[12]);
  r += BitsPersonal(codigo);
  r += CampoDecimalPares(CamposTarjeta[9], 2);
  r += QStringLiteral("00 ").repeated(6);
  r += ValidezCampos(sinLimite);
  b.CadenaTarjeta = r;
  b.CadenaAreas = PalabraAreas(CamposTarjeta[12]);

  const QString hotel = CodigoHotelSubimagenes(sinLimite);
  const QString lista = CamposTarjeta[16];
  if (!lista.isEmpty()) {
    if (a.VersionASC == 1) {
      // Null times stand for no limit, because 9999 in slot 2 cannot be parsed as a date.
      const QDateTime inicio = sinLimite ? QDateTime() : FechaHoraCampo(CamposTarjeta[2], CamposTarjeta[4]);
      const QDateTime fin = sinLimite ? QDateTime() : FechaHoraCampo(CamposTarjeta[5], CamposTarjeta[7]);
      b.CadenaAscensor = Genera_CadenaAscensor(LetraAscensor(codigo), CamposTarjeta[9], CamposTarjeta[14],
                                               CamposTarjeta[2], CamposTarjeta[5], inicio, fin, lista);
    } else if (a.VersionASC == 0 || a.VersionASC == 2 || a.VersionASC == 3) {
      b.CadenaAscensor = RegistroAscensorCopia(b.CadenaTarjeta);
      // Offset 48 is 16 bytes of three characters, so this overwrites byte 16, counting from 0, of
      // the copied lift record with slot 15. The replacement must be two digits and a blank or the
      // bytes after it shift. The lock record itself is not touched.
      b.CadenaAscensor.replace(48, 3, CampoDecimalPares(CamposTarjeta[15], 1));
      b.CadenaPisos = ListaRellenaDer(lista);
    }
  }

  BriskYTaquillaPersonal(hotel, CamposTarjeta[6]);
  b.CadenaCilindro = CilindroComun(codigo);
}

void GeneraTarjetaPropietario() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  // Three zero bytes take the place of the slot 15 byte and the slot 6 word of a staff record, so
  // the areas start at the same offset.
  QString r = QStringLiteral("4F ") + SerieConEspacios(b.SerieTarjeta) + u' ' + QStringLiteral("00 00 00 ");
  r += BytesAreas(CamposTarjeta[12]);
  // Three zero bits follow those of slot 11: "10110" becomes 10110000, hex B0.
  r += Espaciado(BinarioAHex(CamposTarjeta[11] + QStringLiteral("000")));
  b.CadenaTarjeta = r;
  b.CadenaAreas = PalabraAreas(CamposTarjeta[12]);

  const QString lista = CamposTarjeta[16];
  if (!lista.isEmpty()) {
    if (a.VersionASC == 1) {
      // The owner card has no limit here: both date texts are 9999 and both times are null.
      b.CadenaAscensor = Genera_CadenaAscensor(QStringLiteral("R"), QStringLiteral("0"), QStringLiteral("D"),
                                               QStringLiteral("9999"), QStringLiteral("9999"), QDateTime(), QDateTime(),
                                               lista);
    } else if (a.VersionASC == 2 || a.VersionASC == 3) {
      // The 12 characters from offset 3 are the four serial bytes with their blanks; the class
      // byte is replaced by 47. The closing five zero and five FF bytes follow the base address.
      b.CadenaAscensor = QStringLiteral("47 ") + b.CadenaTarjeta.mid(3, 12) + QStringLiteral("00 ").repeated(12) +
                         FormateaHex(DireccionBaseAscensores(), 4) + u' ' + QStringLiteral("00 ").repeated(5) +
                         QStringLiteral("FF ").repeated(5);
      b.CadenaPisos = ListaRellenaDer(lista);
    } else if (a.VersionASC == 0) {
      // The copy is taken before the end of this function may lengthen CadenaTarjeta for
      // SistemaQuilta, so the lift record comes from the short form.
      b.CadenaAscensor = RegistroAscensorCopia(b.CadenaTarjeta);
      // Each lift of the list the card may use opens every floor that lift serves.
      QString mapas;
      for (const QString& item : lista.split(u' ', Qt::SkipEmptyParts)) {
        // An item is a two-digit lift number followed by floor bits. "020010" has a 1 after the
        // number, so lift 2 gets its full set of floors; "020000" gets a zero map. A map is
        // written in both cases, which keeps the maps in step with the list.
        const bool usa = item.mid(2).contains(u'1');
        mapas += FormateaHex(usa ? PisosActivosAscensor(static_cast<qint16>(NumeroCampo(item.left(2)))) : QStringLiteral("00"),
                             16, QStringLiteral("DER")) +
                 u' ';
      }
      b.CadenaPisos = mapas;
    }
  }

  switch (ModeloBriskSitio()) {
    case ModeloBrisk::DosRelesV0: b.CadenaBrisk2Reles = Genera_BloqueTipo3(CamposTarjeta[0]); break;
    case ModeloBrisk::Online:
      b.CadenaBriskOnline = Genera_CadenaBrisk(QStringLiteral("05"), CamposTarjeta[0], QStringLiteral("0"), true, true, 0);
      break;
    case ModeloBrisk::Ninguno: break;
  }
  b.CadenaCilindro = CilindroComun(CamposTarjeta[8]);
  // The locker block needs slot 15 equal to 1 as well as the site setting, and has 0000 where the
  // guest card passes its room.
  if (CampoNumero(CamposTarjeta[15]) == 1 && a.VersionStowmax)
    b.CadenaTaquilla = Genera_CadenaTaquilla(QStringLiteral("04"), CamposTarjeta[0], QStringLiteral("0000"), QString());
  // The encoder service reads a whole record: doors, then no limit.
  if (a.SistemaQuilta) b.CadenaTarjeta += QStringLiteral("00 ").repeated(13) + QStringLiteral("99 ").repeated(5);
}

void GeneraTarjetaPropietarioCilindro() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  const QString hab = CamposTarjeta[1];
  const int largo = a.HabitacionLong;
  // The four FF bytes are what a guest record writes when its slot 9 is 9999, and the two zero
  // bytes fill the place of its slot 17.
  QString r = QStringLiteral("47 ") + SerieConEspacios(b.SerieTarjeta) + u' ' + QStringLiteral("FF FF FF FF 00 00 ");
  r += CampoDecimalPares(hab.left(largo), 3);
  // The group mask is the four characters after the room, as on the guest card.
  r += hab.size() == largo ? QStringLiteral("00 00 ") : FormateaHex(hab.mid(largo, 4), 2) + u' ';
  r += BytesAreas(CamposTarjeta[12]);
  // The byte 01 is the value a guest record has for a room that is not private; no date slot is
  // read, as this card has no limit.
  r += QStringLiteral("01 ") + BloqueValidezSinLimite();
  b.CadenaTarjeta = r;
  b.CadenaAreas = PalabraAreas(CamposTarjeta[12]);

  const QString lista = CamposTarjeta[16];
  if (!lista.isEmpty()) {
    b.CadenaAscensor = RegistroAscensorCopia(b.CadenaTarjeta);
    // The room is cut to the configured length, so the group characters do not take part in the
    // lookup of the maps.
    b.CadenaPisos = MapasPisosVersion0(lista, hab.left(largo));
  }

  switch (ModeloBriskSitio()) {
    case ModeloBrisk::DosRelesV0:
      // Slot 0 and slot 1 give two bytes each, and the fixed 01 03 matches a guest card whose
      // relay is on.
      b.CadenaBrisk2Reles = BytesBajos(CamposTarjeta[0], 2) + BytesBajos(hab, 2) + QStringLiteral("01 03 00 00 00 00 00 00 ");
      break;
    case ModeloBrisk::Online:
      b.CadenaBriskOnline = Genera_CadenaBrisk(QStringLiteral("04"), CamposTarjeta[0], hab, true, true, 0);
      break;
    case ModeloBrisk::Ninguno: break;
  }
  b.CadenaCilindro = CilindroPorVersion(CamposTarjeta[8]);
}
