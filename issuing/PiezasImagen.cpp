/*
 * Builds the text fragments that staff and global cards, lifts and cylinders add to a card image.
 * Most functions turn card-field slots, site settings or database answers into a returned string.
 * BriskYTaquillaPersonal instead leaves its blocks in the shared Buffers(), and SerieConservada
 * updates the image's serial there, so the buffers must already belong to the current operation.
 * Bad numbers and malformed maps are raised as errors for the caller to handle.
 */
#include "issuing/PiezasImagen.h"

#include "issuing/CadenaCilindro.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CadenasDispositivos.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/ContadorRF.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/ConsultasTarjeta.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

namespace {
const QString Origen = QStringLiteral("Genera_CadenaTarjeta");
}

QString PalabraAreas(const QString& mapa) {
  const int blanco = mapa.indexOf(u' ');
  // With no blank indexOf gives -1, so this test also rejects a map of a single word.
  if (blanco < 8)
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("The common-door map is not two words: ") + mapa, Origen);
  return mapa.left(blanco);
}

QString BytesAreas(const QString& mapa) { return ConcatenaMid(PalabraAreas(mapa).right(8)) + u' '; }

QString RegistroAscensorCopia(const QString& registro) {
  // At three characters a byte, left(15) keeps bytes 0 to 4 and mid(63) resumes at byte 21. The
  // twelve zero bytes and the four address bytes fill the 48 characters between, so the record
  // keeps its length.
  return registro.left(15) + QStringLiteral("00 ").repeated(12) + FormateaHex(DireccionBaseAscensores(), 4) + u' ' +
         registro.mid(63);
}

QString MapasPisosVersion0(const QString& lista, const QString& habitacion) {
  const int posicionPiso = PosicionPiso(PisoHabitacion(habitacion));
  QString mapas;
  for (const QString& item : lista.split(u' ', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int codigo = item.left(2).toInt(&ok);
    if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, Origen);
    QString bits(128, u'0');
    // The item's floor bits only say whether the lift is granted at all; which floor is set comes
    // from the room. A lift without a 1 still adds an all-zero map, so the maps stay in step with
    // the list.
    if (item.mid(2).contains(u'1')) {
      const QString activos = HexToBin(PisosActivosAscensor(static_cast<qint16>(codigo)));
      // Positions count from 1 and string indexes from 0: position 5 tests activos[4] and sets
      // bits[4]. The range checks must come before the indexing.
      if (posicionPiso >= 1 && posicionPiso <= 128 && posicionPiso <= activos.size() && activos[posicionPiso - 1] == u'1')
        bits[posicionPiso - 1] = u'1';
    }
    mapas += FormateaHex(BinarioAHex(bits), 16, QStringLiteral("DER")) + u' ';
  }
  return mapas;
}

ModeloBrisk ModeloBriskSitio() {
  const bool briskOnline = InterruptorCfg(QStringLiteral("BriskOnline"));
  const bool brisk2Reles = InterruptorCfg(QStringLiteral("Brisk2Reles"));
  const int version2Reles = Lee_CFG(QStringLiteral("Brisk2RelesVersion")).toInt();
  // Tested first, so version 0 with two relays wins even when BriskOnline is also on. A version
  // text that is not a number reads as 0 and lands here too.
  if (version2Reles == 0 && brisk2Reles) return ModeloBrisk::DosRelesV0;
  if ((version2Reles == 1 && brisk2Reles) || briskOnline) return ModeloBrisk::Online;
  return ModeloBrisk::Ninguno;
}

bool ReleTarjetaPersonal(const QString& slot) {
  if (Ajustes().AppNombre.toUpper() != u"DOORWARDEN") return false;
  // Where relay 2 is not managed by model the slot is ignored and the relay is granted.
  if (!ConfigModelosBrisk()) return true;
  return CampoNumero(slot) != 0;
}

void BriskYTaquillaPersonal(const QString& hotel, const QString& slotRele) {
  BuffersTarjeta& b = Buffers();
  const bool rele = ReleTarjetaPersonal(slotRele);
  switch (ModeloBriskSitio()) {
    case ModeloBrisk::DosRelesV0:
      b.CadenaBrisk2Reles = rele ? Genera_BloqueTipo3(hotel) : Genera_BloqueTipo1(hotel);
      break;
    case ModeloBrisk::Online:
      b.CadenaBriskOnline = Genera_CadenaBrisk(QStringLiteral("05"), hotel, QStringLiteral("0"), true, rele, 0);
      break;
    // Neither Brisk buffer is touched here; the locker record below is still considered.
    case ModeloBrisk::Ninguno: break;
  }
  if (CamposTarjeta[17] == u"1" && Ajustes().VersionStowmax)
    b.CadenaTaquilla = Genera_CadenaTaquilla(QStringLiteral("05"), hotel, QString(), QString());
}

QString ValidezCampos(bool sinLimite) {
  return sinLimite ? BloqueValidezSinLimite()
                   : BloqueValidez(FechaHoraCampo(CamposTarjeta[2], CamposTarjeta[4]),
                                   FechaHoraCampo(CamposTarjeta[5], CamposTarjeta[7]));
}

QString CodigoHotelSubimagenes(bool sinLimite) {
  const QString hotel = CamposTarjeta[0];
  // Without a limit the end slots are not read, so they may hold anything.
  if (sinLimite) return hotel;
  if (FechaHoraCampo(CamposTarjeta[5], CamposTarjeta[7]) != QDateTime(QDate(2000, 1, 1), QTime(0, 0))) return hotel;
  // Cards that end at the turn of 2000 are the site's set-up cards: their sub-images carry
  // the next hotel code.
  return QString::number(NumeroCampo(hotel) + 1).right(4);
}

QString SerieConservada(const QString& tabla) {
  BuffersTarjeta& b = Buffers();
  const QString codigo = CamposTarjeta[9];
  QString candidata = CamposTarjeta[1];
  if (candidata.isEmpty())
    candidata = tabla == u"tarjetas" ? CampoTarjeta(codigo, QStringLiteral("nroserierf")).toString().trimmed()
                                     : UltimaSerieGlobal(codigo);
  // An "N" in slot 14 wins even over a serial given in slot 1. The image's serial must be set
  // before this call, because it is what gets recorded.
  if (CamposTarjeta[14] == u"N" || candidata.isEmpty()) {
    GuardaSerieTarjeta(tabla, codigo, b.SerieTarjeta);
  } else {
    SerieConEspacios(candidata);  // 8 hex digits
    b.SerieTarjeta = candidata.remove(u' ');
  }
  return b.SerieTarjeta;
}

QString CilindroComun(const QString& codigo) {
  if (!IndicadoresActivos()) return QString();
  return CilindroPorVersion(codigo);
}

QString CilindroPorVersion(const QString& codigo) {
  // Version 2 is decided before the R4 test; what neither claims goes to the vendor SDK route.
  return Ajustes().VersionCIL == 2 ? Genera_CadenaCilindro(codigo)
         : CilindroFormatoR4()        ? Genera_CadenaCilindro_R4(codigo)
                                      : Genera_TarjetaRayo(codigo);
}

qint64 NumeroCampo(const QString& valor) {
  bool ok = false;
  const qint64 n = valor.trimmed().toLongLong(&ok);
  // Empty text ends here too, since toLongLong reports failure for it.
  if (!ok) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a number: ") + valor, Origen);
  return n;
}

QString HexDeNumero(const QString& valor) {
  const qint64 n = NumeroCampo(valor);
  if (n < 0) throw ErrorEstandar(Errores::Desbordamiento, Origen);
  // The digits are not padded: 255 gives FF, but 10 gives the single digit A.
  return QString::number(n, 16).toUpper();
}

// Half the digit count is the byte count: 0A1B has four digits, so two bytes and a closing blank.
// Empty input stays empty instead of becoming a lone blank.
QString Espaciado(const QString& hex) { return hex.isEmpty() ? QString() : FormateaHex(hex, hex.size() / 2) + u' '; }
