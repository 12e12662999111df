/*
 * Builds the guest card, starting from a record of room, serial, areas and validity and then
 * deriving the device blocks. RegistroHuesped only returns text; GeneraTarjetaHuesped stores it
 * and fills the other buffers. The record has to be stored before the lift step, which copies it
 * for lift systems 0, 2 and 3. A room starting with B stops after the record and the area word, so
 * it gets no lift, locker, Brisk or cylinder data.
 */
#include "issuing/TarjetaHuesped.h"

#include "issuing/CadenaCilindro.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CadenasDispositivos.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/PiezasImagen.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/ConsultasTarjeta.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

namespace {
const QString Origen = QStringLiteral("Genera_CadenaTarjeta");

// Either date slot holding 9999 removes the whole validity, not just its own end.
bool SinLimite() { return CamposTarjeta[5] == u"9999" || CamposTarjeta[2] == u"9999"; }

}  // namespace

QString RegistroHuesped(const QString& serie, bool privada, int habitacionLong) {
  const QString hab = CamposTarjeta[1];
  const bool conB = hab.startsWith(u'B');
  QString r = QStringLiteral("47 ");
  // Slot 3 can supply another serial for an ordinary room. For a B room the same slot holds the
  // privacy flag, so the given serial is used instead.
  r += SerieConEspacios(CamposTarjeta[3].isEmpty() || conB ? serie : CamposTarjeta[3]) + u' ';
  r += CamposTarjeta[9] == u"9999" ? QStringLiteral("FF FF FF FF ") : FormateaHex(CamposTarjeta[9], 4) + u' ';
  r += FormateaHex(CamposTarjeta[17], 2) + u' ';
  if (conB) {
    // The B is kept as a hex digit of the three room bytes, and the group mask is zero.
    r += FormateaHex(hab, 3) + u' ' + QStringLiteral("00 00 ");
  } else {
    // With a room length of 4, slot 1 "0101000C" gives room 0101 and group mask 000C. A slot of
    // exactly the room length has no group part and gets a zero mask.
    r += CampoDecimalPares(hab.left(habitacionLong), 3);
    // The group mask is the four characters after the room, whatever the room's length.
    r += hab.size() == habitacionLong ? QStringLiteral("00 00 ") : FormateaHex(hab.mid(habitacionLong, 4), 2) + u' ';
  }
  r += BytesAreas(CamposTarjeta[12]);
  // The byte is inverted: a private room writes 00, any other 01.
  r += privada ? QStringLiteral("00 ") : QStringLiteral("01 ");
  r += SinLimite() ? BloqueValidezSinLimite()
                   : BloqueValidez(FechaHoraCampo(CamposTarjeta[2], CamposTarjeta[4]),
                                   FechaHoraCampo(CamposTarjeta[5], CamposTarjeta[7]));
  return r;
}

void GeneraTarjetaHuesped() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  const bool conB = CamposTarjeta[1].startsWith(u'B');
  // An ordinary room takes its privacy from the room table, looked up by slot 19.
  const bool privada = conB ? CampoVerdadero(CamposTarjeta[3])
                            : CampoVerdadero(CampoHabitacion(CamposTarjeta[19], QStringLiteral("privacy")).toString());
  b.CadenaTarjeta = RegistroHuesped(b.SerieTarjeta, privada, a.HabitacionLong);
  b.CadenaAreas = PalabraAreas(CamposTarjeta[12]);
  if (conB) return;

  const QString lista = CamposTarjeta[16];
  if (!lista.isEmpty()) {
    if (a.VersionASC == 1) {
      // With no limit the date slots may hold 9999, so they are not parsed and the times stay
      // null. The raw slots 2 and 5 are passed along as well.
      const bool sin = SinLimite();
      const QDateTime inicio = sin ? QDateTime() : FechaHoraCampo(CamposTarjeta[2], CamposTarjeta[4]);
      const QDateTime fin = sin ? QDateTime() : FechaHoraCampo(CamposTarjeta[5], CamposTarjeta[7]);
      b.CadenaAscensor = Genera_CadenaAscensor(QStringLiteral("H"), CamposTarjeta[19], CamposTarjeta[20],
                                               CamposTarjeta[2], CamposTarjeta[5], inicio, fin, lista);
    } else if (a.VersionASC == 0 || a.VersionASC == 2 || a.VersionASC == 3) {
      b.CadenaAscensor = RegistroAscensorCopia(b.CadenaTarjeta);
      // System 0 works out its maps from both the lift list and the room, while systems 2 and 3
      // use the padded list directly.
      b.CadenaPisos = a.VersionASC == 0 ? MapasPisosVersion0(lista, CamposTarjeta[19]) : ListaRellenaDer(lista);
    }
  }

  // The relay is on by default. It is off only where ConfigModelosBrisk holds and slot 6 is 0, and
  // the two-relay block then has 01 in place of 03.
  const bool rele = !(ConfigModelosBrisk() && CampoNumero(CamposTarjeta[6]) == 0);
  const ModeloBrisk modelo = ModeloBriskSitio();
  if (modelo == ModeloBrisk::DosRelesV0) {
    b.CadenaBrisk2Reles = BytesBajos(CamposTarjeta[0], 2) + BytesBajos(CamposTarjeta[19], 2) + QStringLiteral("01 ") +
                          (rele ? QStringLiteral("03 ") : QStringLiteral("01 ")) + QStringLiteral("00 00 00 00 00 00 ");
  } else if (modelo == ModeloBrisk::Online) {
    b.CadenaBriskOnline = Genera_CadenaBrisk(QStringLiteral("04"), CamposTarjeta[0], CamposTarjeta[19], true, rele, 0);
  }

  if (CampoNumero(CamposTarjeta[15]) == 1 && a.VersionStowmax)
    b.CadenaTaquilla = Genera_CadenaTaquilla(QStringLiteral("04"), CamposTarjeta[0], CamposTarjeta[19], QString());

  b.CadenaCilindro = CilindroComun(CamposTarjeta[8]);
}
