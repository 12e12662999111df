#include "issuing/TarjetaHuesped.h"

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
#include "shared/Utilidades.h"

namespace {
const QString Origen = QStringLiteral("Genera_CadenaTarjeta");

bool SinLimite() { return CamposTarjeta[5] == u"9999" || CamposTarjeta[2] == u"9999"; }

// The common-door word: the 8 characters before the first blank of slot 12.
QString PalabraAreas() {
  const QString mapa = CamposTarjeta[12];
  const int blanco = mapa.indexOf(u' ');
  if (blanco < 8)
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("The common-door map is not two words: ") + mapa, Origen);
  return mapa.left(blanco);
}

// Lift record of lift systems 0, 2 and 3: the main record with bytes 5 to 20 replaced by
// twelve 00 bytes and the lift base address.
QString RegistroAscensorCopia(const QString& registro) {
  return registro.left(15) + QStringLiteral("00 ").repeated(12) + FormateaHex(DireccionBaseAscensores(), 4) + u' ' +
         registro.mid(63);
}

// Floor maps of lift system 0: one 16-byte map per lift of the list, holding at most the
// room's own floor where that lift serves it.
QString MapasPisosVersion0(const QString& lista, const QString& habitacion) {
  const int posicionPiso = PosicionPiso(PisoHabitacion(habitacion));
  QString mapas;
  for (const QString& item : lista.split(u' ', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int codigo = item.left(2).toInt(&ok);
    if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, Origen);
    QString bits(128, u'0');
    if (item.mid(2).contains(u'1')) {
      const QString activos = HexToBin(PisosActivosAscensor(static_cast<qint16>(codigo)));
      if (posicionPiso >= 1 && posicionPiso <= 128 && posicionPiso <= activos.size() && activos[posicionPiso - 1] == u'1')
        bits[posicionPiso - 1] = u'1';
    }
    mapas += FormateaHex(BinarioAHex(bits), 16, QStringLiteral("DER")) + u' ';
  }
  return mapas;
}
}  // namespace

QString RegistroHuesped(const QString& serie, bool privada, int habitacionLong) {
  const QString hab = CamposTarjeta[1];
  const bool conB = hab.startsWith(u'B');
  QString r = QStringLiteral("47 ");
  r += SerieConEspacios(CamposTarjeta[3].isEmpty() || conB ? serie : CamposTarjeta[3]) + u' ';
  r += CamposTarjeta[9] == u"9999" ? QStringLiteral("FF FF FF FF ") : FormateaHex(CamposTarjeta[9], 4) + u' ';
  r += FormateaHex(CamposTarjeta[17], 2) + u' ';
  if (conB) {
    r += FormateaHex(hab, 3) + u' ' + QStringLiteral("00 00 ");
  } else {
    r += CampoDecimalPares(hab.left(habitacionLong), 3);
    // The group mask is the four characters after the room, whatever the room's length.
    r += hab.size() == habitacionLong ? QStringLiteral("00 00 ") : FormateaHex(hab.mid(habitacionLong, 4), 2) + u' ';
  }
  r += ConcatenaMid(PalabraAreas().right(8)) + u' ';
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
  const bool privada = conB ? CampoVerdadero(CamposTarjeta[3])
                            : CampoVerdadero(CampoHabitacion(CamposTarjeta[19], QStringLiteral("privacy")).toString());
  b.CadenaTarjeta = RegistroHuesped(b.SerieTarjeta, privada, a.HabitacionLong);
  b.CadenaAreas = PalabraAreas();
  if (conB) return;

  const QString lista = CamposTarjeta[16];
  if (!lista.isEmpty()) {
    if (a.VersionASC == 1) {
      const bool sin = SinLimite();
      const QDateTime inicio = sin ? QDateTime() : FechaHoraCampo(CamposTarjeta[2], CamposTarjeta[4]);
      const QDateTime fin = sin ? QDateTime() : FechaHoraCampo(CamposTarjeta[5], CamposTarjeta[7]);
      b.CadenaAscensor = Genera_CadenaAscensor(QStringLiteral("H"), CamposTarjeta[19], CamposTarjeta[20],
                                               CamposTarjeta[2], CamposTarjeta[5], inicio, fin, lista);
    } else if (a.VersionASC == 0 || a.VersionASC == 2 || a.VersionASC == 3) {
      b.CadenaAscensor = RegistroAscensorCopia(b.CadenaTarjeta);
      b.CadenaPisos = a.VersionASC == 0 ? MapasPisosVersion0(lista, CamposTarjeta[19]) : ListaRellenaDer(lista);
    }
  }

  const bool rele = !(ConfigModelosBrisk() && CampoNumero(CamposTarjeta[6]) == 0);
  const bool briskOnline = InterruptorCfg(QStringLiteral("BriskOnline"));
  const bool brisk2Reles = InterruptorCfg(QStringLiteral("Brisk2Reles"));
  const int version2Reles = Lee_CFG(QStringLiteral("Brisk2RelesVersion")).toInt();
  if (version2Reles == 0 && brisk2Reles) {
    b.CadenaBrisk2Reles = BytesBajos(CamposTarjeta[0], 2) + BytesBajos(CamposTarjeta[19], 2) + QStringLiteral("01 ") +
                          (rele ? QStringLiteral("03 ") : QStringLiteral("01 ")) + QStringLiteral("00 00 00 00 00 00 ");
  } else if ((version2Reles == 1 && brisk2Reles) || briskOnline) {
    b.CadenaBriskOnline = Genera_CadenaBrisk(QStringLiteral("04"), CamposTarjeta[0], CamposTarjeta[19], true, rele, 0);
  }

  if (CampoNumero(CamposTarjeta[15]) == 1 && a.VersionStowmax)
    b.CadenaTaquilla = Genera_CadenaTaquilla(QStringLiteral("04"), CamposTarjeta[0], CamposTarjeta[19], QString());

  if (IndicadoresActivos()) {
    const QString codigo = CamposTarjeta[8];
    b.CadenaCilindro = a.VersionCIL == 2   ? Genera_CadenaCilindro(codigo)
                       : a.VersionCIL == 3 ? Genera_CadenaCilindro_R4(codigo)
                                           : Genera_TarjetaRayo(codigo);
  }
}
