/*
 * Turns card fields and site settings into the hex text of cards for the lift system. Every result
 * goes into the shared buffers as two-digit bytes followed by a blank. VersionASC picks the
 * layout: lift system 1 keeps its floor map inside CadenaAscensor, while systems 0, 2 and 3 put
 * the maps in CadenaPisos. The buffers are assigned after the checks, so a call that throws
 * through SinDatos leaves them as they were.
 */
#include "issuing/TarjetaAscensor.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/Horarios.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CadenasDispositivos.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/PiezasImagen.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/PisosAscensores.h"
#include "shared/Conversiones.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"

#include <QStringList>

namespace {
const QString Origen = QStringLiteral("Genera_CadenaTarjeta");

QString Byte(const QString& slot) { return FormateaHex(HexDeNumero(slot), 1) + u' '; }

// A lift card this site cannot carry is refused rather than written empty.
[[noreturn]] void SinDatos(const QString& texto) {
  throw RtError(Errores::LlamadaNoValida, QStringLiteral("Lift card ") + CamposTarjeta[8] + QStringLiteral(": ") + texto, Origen);
}

// The floor area of a lift set-up card of lift system 1: a group of n zero bytes per lift
// position up to the one of slot 9, which holds the floor map of slot 6.
QString AreaPisos() {
  // The group size is both loop step and divisor, so it must be positive. With n = 2 and slot 9 =
  // 3, three groups "00 00 " precede the map and the area ends right after it. A position that is
  // never reached yields zero groups alone, 16 bytes for n = 2.
  const int n = Bytes_Pisos_8();
  const qint64 posicion = NumeroCampo(CamposTarjeta[9]);
  QString area;
  for (int i = 0; i <= 14; i += n) {
    if (i / n == posicion) {
      const QString bits = HexToBin(CamposTarjeta[6].left(2 * n));
      return area + CadenaBitsInvertida(bits) + u' ';
    }
    area += QStringLiteral("00 ").repeated(n);
  }
  return area;
}

// The 13 bytes of the schedule of slot 5 that follow its number: the day map and the day byte.
QString HorarioAscensor() {
  const qint64 numero = NumeroCampo(CamposTarjeta[5]);
  for (const QString& registro : Genera_CadenaHorarios()) {
    // The first byte is the schedule number in hex, so a record opening with 0A matches 10.
    // Records with fewer than 14 bytes are passed over, since mid(1, 13) needs the number and 13
    // more.
    const QStringList bytes = registro.split(u' ', Qt::SkipEmptyParts);
    if (bytes.size() >= 14 && bytes[0].toInt(nullptr, 16) == numero) return bytes.mid(1, 13).join(u' ') + u' ';
  }
  SinDatos(QStringLiteral("the site has no schedule %1").arg(numero));
}
}  // namespace

void GeneraTarjetaAscensorConfig() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  if (a.VersionASC == 1) {
    const QString modo = CamposTarjeta[7];
    QString r = QStringLiteral("01 00 ") + Byte(CamposTarjeta[4]) + QStringLiteral("00 04 ");
    r += FechaEnHex(FechaHoraCampo(CamposTarjeta[11], CamposTarjeta[12])).trimmed() + u' ';
    r += QStringLiteral("00 14 ");
    r += modo == u"B" ? QStringLiteral("01 ") : modo == u"A" ? QStringLiteral("02 ") : QStringLiteral("00 ");
    r += Byte(CamposTarjeta[10]) + QStringLiteral("00 00 ");
    r += Claves().ClaveNueva.trimmed() + u' ';
    r += QStringLiteral("00 ").repeated(11);
    b.CadenaAscensor = r + AreaPisos();
  } else if (a.VersionASC == 0 || a.VersionASC == 2 || a.VersionASC == 3) {
    QString r = QStringLiteral("53 ") + SerieConEspacios(b.SerieTarjeta) + u' ';
    r += FormateaHex(CamposTarjeta[1], 2) + u' ' + FormateaHex(CamposTarjeta[2], 4) + u' ' +
         FormateaHex(CamposTarjeta[3], 4) + u' ';
    // The number is multiplied by 4 before it becomes hex: 5 gives 20, written 14. The largest
    // value whose product fits one byte is 63, giving FC.
    r += FormateaHex(QString::number(NumeroCampo(CamposTarjeta[4]) * 4, 16), 1) + u' ';
    r += HorarioAscensor() + QStringLiteral("00 00 ");
    b.CadenaAscensor = r;
    b.CadenaPisos = FormateaHex(CamposTarjeta[6], 16) + u' ';
  } else {
    SinDatos(QStringLiteral("lift system %1 has no set-up card").arg(a.VersionASC));
  }
}

void GeneraTarjetaAscensorD() {
  BuffersTarjeta& b = Buffers();
  b.CadenaAscensor = QStringLiteral("44 ") + SerieConEspacios(b.SerieTarjeta) + u' ';
}

void GeneraTarjetaAscensorV() {
  BuffersTarjeta& b = Buffers();
  const qint16 version = Ajustes().VersionASC;
  // Checked before anything is built, because the code below treats every version other than 0 as
  // the one-map layout.
  if (version != 0 && version != 2 && version != 3)
    SinDatos(QStringLiteral("lift system %1 has no such card").arg(version));
  // System 0 needs a 16-byte map for each lift of the site, so three lifts give 48 FF bytes;
  // systems 2 and 3 take a single map. The count test below can therefore fail for system 0 alone.
  const int ascensores = version == 0 ? Cuenta_Ascensores() : 1;
  if (ascensores < 1) SinDatos(QStringLiteral("the site has no lifts"));

  QString r = (version == 0 ? QStringLiteral("56 ") : QStringLiteral("47 ")) + SerieConEspacios(b.SerieTarjeta) + u' ';
  r += QStringLiteral("00 ").repeated(12) + FormateaHex(DireccionBaseAscensores(), 4) + u' ';
  r += BloqueValidez(FechaHoraCampo(CamposTarjeta[2], CamposTarjeta[4]), FechaHoraCampo(CamposTarjeta[5], CamposTarjeta[7]));
  b.CadenaAscensor = r;
  b.CadenaPisos = QStringLiteral("FF ").repeated(16 * ascensores);
}
