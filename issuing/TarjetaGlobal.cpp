/*
 * Builds global cards and several short cards made of a class byte, a serial and at most one data
 * byte. Each function stores its lock record in CadenaTarjeta first, since some lift records are
 * cut from its first 15 characters, and then fills the device buffers the site needs. The reader
 * card also switches the card key to the reader key. The lift cancel card ends with the lock
 * buffer empty and its data in the lift buffer.
 */
#include "issuing/TarjetaGlobal.h"

#include "encoders/ClavesTarjeta.h"
#include "issuing/CadenaCilindro.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CadenasDispositivos.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/PiezasImagen.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/PisosAscensores.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

namespace {
const QString Origen = QStringLiteral("Genera_CadenaTarjeta");

// Empty text passes this test; the caller pads its value to two characters first.
bool EsHex(const QString& texto) {
  for (const QChar c : texto)
    if (!c.isDigit() && !(c.toUpper() >= u'A' && c.toUpper() <= u'F')) return false;
  return true;
}
}  // namespace

void GeneraTarjetaGlobal() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  // The text 9999 in the start date slot means no limit. The flag must be tested before the date
  // slots are parsed, as that text is not a date.
  const bool sinLimite = CamposTarjeta[2] == u"9999";

  QString r = QStringLiteral("43 ");
  r += SerieConEspacios(SerieConservada(QStringLiteral("Globales"))) + u' ';
  // The bits of slot 13 come before those of slot 12, so they form the high end of the converted
  // value.
  r += Espaciado(BinarioAHex(CamposTarjeta[13] + CamposTarjeta[12]));
  r += QStringLiteral("00 ").repeated(15);
  // Sites without a device model carry no validity on global cards.
  r += a.Dispositivo < 1 ? QStringLiteral("00 ").repeated(10) : ValidezCampos(sinLimite);
  b.CadenaTarjeta = r;

  const QString hotel = CodigoHotelSubimagenes(sinLimite);
  BriskYTaquillaPersonal(hotel, CamposTarjeta[19]);
  if (Prob01_Habilitado()) {
    const QString fuente = CamposTarjeta[10];
    // The area text is what stands before the first blank: "0F03 12" gives "0F03", and text
    // without a blank is taken whole.
    const int blanco = fuente.indexOf(u' ');
    b.CadenaAreas = blanco < 0 ? fuente : fuente.left(blanco);
  }
  b.CadenaCilindro = CilindroComun(CamposTarjeta[8]);

  if (Usa_Quilta_Ascensor()) {
    if (a.VersionASC == 1) {
      // Without a limit both times stay null, and slots 2 to 7 are not read for them.
      const QDateTime inicio = sinLimite ? QDateTime() : FechaHoraCampo(CamposTarjeta[2], CamposTarjeta[4]);
      const QDateTime fin = sinLimite ? QDateTime() : FechaHoraCampo(CamposTarjeta[5], CamposTarjeta[7]);
      b.CadenaAscensor = Genera_CadenaAscensor(QStringLiteral("G"), CamposTarjeta[9], QStringLiteral("N"), QString(),
                                               QString(), inicio, fin, QString());
    } else if (a.VersionASC == 0 || a.VersionASC == 2 || a.VersionASC == 3) {
      // Fifteen characters are five bytes, the class byte and the four of the serial. The lock
      // record must already be stored, and no floor map goes with this lift record.
      b.CadenaAscensor = b.CadenaTarjeta.left(15);
      b.CadenaPisos.clear();
    }
  }
}

void GeneraTarjetaLector() {
  BuffersTarjeta& b = Buffers();
  const AjustesSitio& a = Ajustes();
  b.CadenaTarjeta = QStringLiteral("43 ") + SerieConEspacios(b.SerieTarjeta) + u' ' +
                    (CampoNumero(CamposTarjeta[10]) == 1 ? QStringLiteral("01 ") : QStringLiteral("03 "));

  // The card is written with the reader key; the previous key stays the card's old one.
  FijaClaveNueva(a.ClaveLector, false);

  switch (ModeloBriskSitio()) {
    case ModeloBrisk::DosRelesV0: b.CadenaBrisk2Reles = QStringLiteral("00 00 00 00 01 03 00 00 00 00 00 00 "); break;
    case ModeloBrisk::Online:
      b.CadenaBriskOnline =
          Genera_CadenaBrisk(QStringLiteral("01"), QStringLiteral("0"), QStringLiteral("0"), true, true, 0);
      break;
    case ModeloBrisk::Ninguno: break;
  }

  if (IndicadoresActivos()) {
    const QString codigo = CamposTarjeta[8];
    // Version 2 data is built when slot 6 is "L" or the site is not SistemaQuilta. When that
    // fails, even for version 2, the R4 format is still tried.
    if (a.VersionCIL == 2 && !(CamposTarjeta[6] != u"L" && a.SistemaQuilta))
      b.CadenaCilindro = Genera_CadenaCilindro(codigo);
    else if (CilindroFormatoR4())
      b.CadenaCilindro = Genera_CadenaCilindro_R4(codigo);
  }
}

void GeneraTarjetaSR() {
  BuffersTarjeta& b = Buffers();
  const QString codigo = CamposTarjeta[8];
  b.CadenaTarjeta = QStringLiteral("69 ") + SerieConEspacios(b.SerieTarjeta) + u' ';
  // The format test alone picks between the two cylinder encodings; VersionCIL is not consulted
  // here.
  if (IndicadoresActivos())
    b.CadenaCilindro = CilindroFormatoR4() ? Genera_CadenaCilindro_R4(codigo) : Genera_TarjetaRayo(codigo);
}

void GeneraTarjetaClaseE() {
  BuffersTarjeta& b = Buffers();
  b.CadenaTarjeta = QStringLiteral("45 ") + SerieConEspacios(b.SerieTarjeta) + u' ';
}

void GeneraTarjetaCorta() {
  BuffersTarjeta& b = Buffers();
  const QString codigo = CamposTarjeta[8];
  const QString serie = SerieConEspacios(b.SerieTarjeta) + u' ';

  // "A", "L", "LC": one byte of slot 1, its last two hex digits.
  const QString valor = CamposTarjeta[1].rightJustified(2, u'0').right(2);
  // Padding and cutting come first, so "5" is checked as "05", "1A3" as "A3" and an empty slot as
  // "00".
  if (!EsHex(valor))
    throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a hex byte: ") + CamposTarjeta[1], Origen);
  b.CadenaTarjeta = (codigo == u"A" ? QStringLiteral("41 ") : QStringLiteral("4C ")) + serie + valor.toUpper() + u' ';

  if (codigo == u"LC") {
    b.CadenaCilindro = CilindroPorVersion(codigo);
  } else if (codigo == u"L" && CamposTarjeta[9] == u"ANULADORA_ASCENSOR") {
    // The lift cancel card carries only the lift record.
    b.CadenaAscensor = b.CadenaTarjeta.left(15) + FormateaHex(CamposTarjeta[1], 3) + QStringLiteral(" 00 00 01 ");
    // Cleared last, because the lift record above takes its class byte and serial from this
    // buffer. That record writes slot 1 in three bytes, not the one byte of the lock record.
    b.CadenaTarjeta.clear();
    b.CadenaPisos.clear();
  }
}
