#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/FalloGrabador.h"
#include "encoders/KYT11xx.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "encoders/Tapwell.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/CifradoCilindro.h"
#include "issuing/ClavesSitio.h"
#include "issuing/CodigosCampo.h"
#include "issuing/CodigosTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/EstadoEmision.h"
#include "issuing/GrabaTarjetaPasos.h"
#include "issuing/LecturaTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/PisosAscensores.h"
#include "shared/Conversiones.h"
#include "shared/Generales.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QStringList>

#include <algorithm>

namespace {

int BloqueInicial(int sector) { return sector == 0 ? 1 : 0; }

// The card-encoding library also writes the lift record of a "PO" card; the interface
// program does not.
bool AscensorEnTarjetaPO() { return ModoLibreria(); }

// A slot read as a number (the number it starts with, 0 for none).
long NumeroDe(const QString& texto) { return static_cast<long>(CampoNumero(texto)); }

// 8 hex digits as 4 bytes of spaced hex with a blank after each.
QString BytesDeGrupo(const QString& grupo) {
  QString bytes;
  for (int i = 0; i < 8; i += 2) bytes += grupo.mid(i, 2) + u' ';
  return bytes;
}

const QString kCeros18 = QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 99 99 99 99 99 ");

// The main lock record of every class but Q.
void EscribeRegistroCerradura(TarjetaEnCurso& t) {
  BuffersTarjeta& b = Buffers();
  if (!b.CadenaCilindro.isEmpty() && LetraEntre(t.clase, "STL")) {
    t.r = RF_GrabarRegistro32(QString(), Ajustes().SectorCerradura, Ajustes().BloqueCerradura);
    return;
  }
  if (t.clase == u'0' && !b.CadenaTaquilla.isEmpty()) {
    ClavesTarjetaNueva();
    t.r = RF_GrabarRegistro32(QString(), Ajustes().SectorCerradura, Ajustes().BloqueCerradura);
    return;
  }
  int s = Ajustes().SectorCerradura;
  if (t.clase != u'I' && t.codigo != QLatin1String("22")) ClavesTarjetaNueva();
  if (t.clase == u'I') s = CamposTarjeta[1] == QLatin1String("1") ? 0 : static_cast<int>(NumeroDe(CamposTarjeta[3]));
  if (DatosClase(t.clase).registroEnSector0) s = 0;
  if (t.codigo == QLatin1String("60") && NumeroDe(CamposTarjeta[14]) != 0) s = static_cast<int>(NumeroDe(CamposTarjeta[14]));
  const int bloque = BloqueInicial(s);
  if (Recortado(b.CadenaTarjeta).startsWith(QLatin1String("47")) && CamposTarjeta[17] == QLatin1String("0")) {
    // Every guest card of a request is a card of its own: a fresh serial from the second
    // card on, and the card's number in bytes 9-10 (card 12 as 00 12).
    if (t.numero >= 2) PonBytes(b.CadenaTarjeta, 1, SerieConEspacios(IncrementaContadorRF()));
    PonBytes(b.CadenaTarjeta, 9, FormateaHex(QString::number(t.numero), 2) + u' ');
  }
  t.r = RF_GrabarRegistro32(b.CadenaTarjeta, s, bloque);
  if (s == Ajustes().SectorCerradura && bloque == 0)
    t.registroCerradura = PreparaRegistroCRC8(b.CadenaTarjeta, 31).remove(u' ');
}

void EscribeAreas(TarjetaEnCurso& t) {
  BuffersTarjeta& b = Buffers();
  const EstadoClaves& k = Claves();
  const GruposAreas grupos = DatosCodigo(t.codigo).areas;
  ClavesTarjetaNueva();
  QString d = b.CadenaTarjeta;
  if (grupos == GruposAreas::Bytes16) PonBytes(d, 11, QStringLiteral("00 00 00 00 00 "));
  if (t.codigo == QLatin1String("C")) {
    for (const QString& entrada : k.SectoresDeAreas) {
      const int s = entrada.toInt();
      if (s == 255) break;
      if (s == Ajustes().SectorCerradura || !SectorConAreas(s)) continue;
      t.r = RF_GrabarRegistro32(d, s, BloqueInicial(s));
      if (t.r != 0) break;
    }
    return;
  }
  const int largo = static_cast<int>(b.CadenaAreas.size());
  b.CadenaAreas = b.CadenaAreas.rightJustified(largo + 8 - largo % 8, u'0');
  const int numeroGrupos = static_cast<int>(b.CadenaAreas.size()) / 8;
  // The rightmost group (areas 0 to 31) is already in the main record.
  for (int g = 1; g < numeroGrupos; ++g) {
    const QString grupo = b.CadenaAreas.mid(b.CadenaAreas.size() - 8 * (g + 1), 8);
    if (grupos == GruposAreas::Bytes16) PonBytes(d, 16, BytesDeGrupo(grupo));
    if (grupos == GruposAreas::Bytes8) PonBytes(d, 8, BytesDeGrupo(grupo));
    if (t.codigo == QLatin1String("12")) d += kCeros18;
    const int sector = SectorDeArea(32 * g);
    if (sector == 255 || (Ajustes().SistemaQuilta && sector != 0)) break;
    t.r = RF_GrabarRegistro32(d, sector, BloqueInicial(sector));
    if (t.r != 0) break;
  }
}

void EscribeAreasProb01(TarjetaEnCurso& t) {
  BuffersTarjeta& b = Buffers();
  const GruposAreas grupos = DatosCodigo(t.codigo).areas;
  ClavesTarjetaNueva();
  QString d = b.CadenaTarjeta;
  if (t.codigo == QLatin1String("C")) {
    PonBytes(d, 0, QStringLiteral("4F "));
    PonBytes(d, 5, QStringLiteral("01 00 01 "));
    const QString mapa = BinarioAHex(CamposTarjeta[13] + QStringLiteral("11") + CamposTarjeta[12]);
    d.replace(36, qMin<qsizetype>(5, mapa.size()), mapa.left(5));
    const QString numero = QString::number(NumeroDe(CamposTarjeta[9]) + 8000).rightJustified(4, u'0');
    d.replace(39, 5, numero.left(2) + u' ' + numero.mid(2, 2));
  }
  const int largo = static_cast<int>(b.CadenaAreas.size());
  b.CadenaAreas = b.CadenaAreas.leftJustified(largo + 8 - largo % 8, u'0');
  const int numeroGrupos = static_cast<int>(b.CadenaAreas.size()) / 8;
  const QString base = d;
  for (int g = 1; g < numeroGrupos; ++g) {
    const QString grupo = b.CadenaAreas.mid(b.CadenaAreas.size() - 8 * (g + 1), 8);
    if (grupos == GruposAreas::Bytes16) PonBytes(d, 16, BytesDeGrupo(grupo));
    if (grupos == GruposAreas::Bytes8) PonBytes(d, 8, BytesDeGrupo(grupo));
    if (t.codigo == QLatin1String("12")) {
      d = base.left(13 * 3);
      PonBytes(d, 8, BytesDeGrupo(grupo));
      d += kCeros18;
    }
    // Sector 2 keeps the last group; the encoder service writes nothing here.
    if (!Ajustes().SistemaQuilta) t.r = RF_GrabarRegistro32(d, 2, 0);
    if (t.r != 0) break;
  }
}

void EscribePista2(TarjetaEnCurso& t) {
  const QString pista = EstadoEmisionActual().Pista2Actual.left(48);
  FijaClaveNueva(ClaveFijaTexto(ClaveFija::Transporte), false);
  for (int i = 0; i < 3; ++i) {
    t.r = RF_GrabarRegistro32(CadenaAHexEspaciado(Recortado(pista.mid(16 * i, 16))), 10, i);
    if (t.r != 0) break;
  }
  ClavesTarjetaNueva();
}

void EscribeAscensor(TarjetaEnCurso& t) {
  const BuffersTarjeta& b = Buffers();
  const int version = Ajustes().VersionASC;
  ClavesTarjetaNueva();
  if (version == 1) {
    if (t.clase != u'T' && t.completa) {
      if (t.codigo == QLatin1String("AS")) FijaClaveNueva(ClaveFijaTexto(ClaveFija::AscensorAS), false);
      t.r = RF_GrabarSector(Recortado(b.CadenaAscensor), Ajustes().SectorAscensor);
    }
    return;
  }
  if (version != 0 && version != 2 && version != 3) return;
  // A clock card carries the schedule table in the eight sectors after its record; an empty
  // lift record written into the lift sector would wipe two of its schedules.
  if (t.clase == u'T' && b.CadenaAscensor.isEmpty()) return;
  if (t.codigo == QLatin1String("I") && CamposTarjeta[1] != QLatin1String("0")) {
    FijaClaveNueva(Ajustes().ClaveLector);
    t.r = RF_GrabarRegistro32(b.CadenaAscensor, 1, 0);
  } else if (version == 3 && EsUnoDe(t.codigo, {"8", "L"})) {
    t.r = RF_GrabarRegistro32(b.CadenaAscensor, 1, 0);
  } else if (t.codigo != QLatin1String("22") && (t.codigo != QLatin1String("PO") || AscensorEnTarjetaPO())) {
    t.r = RF_GrabarRegistro32(b.CadenaAscensor, Ajustes().SectorAscensor, 0);
  }
  int sector = Ajustes().SectorAscensor, bloque = 2;
  for (qsizetype p = 0; p < b.CadenaPisos.size() && t.r == 0; p += 48) {
    t.r = RF_GrabarBloque(sector, bloque, Recortado(b.CadenaPisos.mid(p, 48)), 0);
    if (++bloque > 2) {
      bloque = 0;
      ++sector;
    }
  }
}

void EscribeBrisk(TarjetaEnCurso& t) {
  const BuffersTarjeta& b = Buffers();
  // The online lock's block replaces the two-relay one when a card has both.
  for (const QString* bloque : {&b.CadenaBrisk2Reles, &b.CadenaBriskOnline}) {
    if (bloque->isEmpty() || t.r != 0) continue;
    ClavesTarjetaNueva();
    FijaClaveNueva(ClaveFijaTexto(ClaveFija::FijaB));
    t.r = RF_GrabarBloqueChecksum(Recortado(*bloque), 9, 0);
  }
}

void EscribeTaquilla(TarjetaEnCurso& t) {
  const BuffersTarjeta& b = Buffers();
  EstadoClaves& k = Claves();
  k.SectorAutenticado = 9999;
  ClavesTarjetaNueva();
  FijaClaveNueva(k.ClaveMAD2);
  const QString d = b.CadenaTaquilla.isEmpty() ? QStringLiteral("00") : Recortado(b.CadenaTaquilla);
  const bool enSector1 = b.CadenaTaquilla.startsWith(QLatin1String("01")) ||
                         b.CadenaTaquilla.startsWith(QLatin1String("08"));
  if (enSector1) {
    t.r = RF_GrabarBloqueChecksum(d, 1, 0);
    if (t.r != 0) return;
    ClavesTarjetaNueva();
    t.r = RF_GrabarRegistro32(QStringLiteral("00"), 8, 0);
    if (t.r != 0) return;
    FijaClaveNueva(k.ClaveMAD2);
  } else {
    t.r = RF_GrabarBloqueChecksum(d, 8, 0);
    if (t.r != 0) return;
    if (b.CadenaAscensor.isEmpty() && Usa_Quilta_Ascensor()) {
      ClavesTarjetaNueva();
      t.r = RF_GrabarRegistro32(QStringLiteral("00"), 1, 0);
      if (t.r != 0) return;
      FijaClaveNueva(k.ClaveMAD2);
    }
  }
  if (b.CadenaTaquilla.startsWith(QLatin1String("06")) && b.CadenaTaquilla.size() > 47) {
    t.r = RF_GrabarBloqueChecksum(d.mid(48, 48), 8, 1);
    if (t.r != 0) return;
    t.r = RF_GrabarBloqueChecksum(d.mid(96, 48), 8, 2);
    if (t.r != 0) return;
  }
  if (enSector1) {
    // A MAD entry for sector 1; the sector-0 trailer follows from the checksum-block rule.
    ClavesTarjetaNueva();
    FijaClaveNueva(k.ClaveMAD1);
    t.r = RF_GrabarBloqueChecksum(QStringLiteral("52 98 48 21 45 52 54 42 37 47 39 41 44 68 83 47"), 0, 1);
    if (t.r != 0) return;
    t.r = RF_GrabarBloqueChecksum(QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), 0, 2);
    if (t.r != 0) return;
    ClavesTarjetaNueva();
  }
}

void EscribeCilindro(TarjetaEnCurso& t) {
  const BuffersTarjeta& b = Buffers();
  const QString s1 = CamposTarjeta[1];
  const bool inversa = t.codigo == QLatin1String("22") ||
                       (EsUnoDe(t.codigo, {"C3B", "C3D", "C3S"}) && s1 == QLatin1String("1"));
  if (inversa)
    ClavesTarjetaInversa();
  else
    ClavesTarjetaNueva();
  const int formato = CilindroFormatoR4() ? 3 : Ajustes().VersionCIL == 2 ? 2 : 0;
  switch (formato) {
    case 2: {
      int s = 4;
      if (inversa || LetraEntre(t.clase, "SL")) s = 1;
      if (t.clase == u'S' && NumeroDe(CamposTarjeta[24]) == 1) FijaClaveNueva(ClaveFijaTexto(ClaveFija::Transporte));
      int p = 0;
      for (int sector = s; sector < s + 3 && p < b.CadenaCilindro.size() && t.r == 0; ++sector)
        for (int bloque = 0; bloque < 3 && p < b.CadenaCilindro.size() && t.r == 0; ++bloque, p += 48)
          t.r = RF_GrabarBloque(sector, bloque, Recortado(b.CadenaCilindro.mid(p, 48)), 0);
      break;
    }
    case 3: {
      // The guest identifier's bytes 5-6 carry the card number, as the lock record does.
      BuffersTarjeta& e = Buffers();
      if (Recortado(e.CadenaTarjeta).startsWith(QLatin1String("47")) && CamposTarjeta[17] == QLatin1String("0") &&
          e.CadenaCilindro.size() >= 21)
        PonBytes(e.CadenaCilindro, 5, FormateaHex(QString::number(t.numero), 2) + u' ');
      t.r = RF_GrabarCilindro(e.CadenaCilindro, 1, 0);
      break;
    }
    default:
      FijaClaveNueva(ClaveFijaTexto(ClaveFija::Especial));
      t.r = RF_GrabarSectorB(Recortado(b.CadenaCilindro), 11);
      if (t.r == 0 && t.clase == u'O' && Grabador().TipoTarjetaDetectada == EstadoGrabador::Mifare4K &&
          !b.CadenaCilindroExt.isEmpty())
        t.r = RF_GrabarImagen4K(b.CadenaCilindroExt);
      break;
  }
  ClavesTarjetaNueva();
}

// Sector 15 keeps up to eight keys the card's sectors have held, so a lost key can be
// found again; the new key is added to a free slot once.
void RegistraClaveSector15() {
  EstadoClaves& k = Claves();
  const QString nueva = k.ClaveNueva;
  FijaClaveNueva(k.ClaveAlternativa);
  QString leido;
  bool leible = true;
  for (int bloque = 0; bloque < 3 && leible; ++bloque) {
    QString datos;
    leible = RF_LeerBloque(15, bloque, datos) == 0;
    leido += datos;
  }
  // A registry that cannot be read is left alone: its keys are unknown, and one read in
  // part would be written back with its slots shifted.
  QString h = leible ? CadenaAHexEspaciado(leido) : QString();
  bool cambiado = false;
  const QString ceros6 = QStringLiteral("00 00 00 00 00 00 "), unos6 = QStringLiteral("FF FF FF FF FF FF ");
  if (leible && (h.startsWith(ceros6) || h.startsWith(unos6))) {
    h = nueva + u' ' + QStringLiteral("00 ").repeated(42);
    cambiado = true;
  }
  if (leible && !h.contains(nueva)) {
    for (int pos = 0; pos <= 126; pos += 18) {
      if (h.mid(pos, 18) == ceros6) {
        h.replace(pos, 17, nueva);
        cambiado = true;
        break;
      }
    }
  }
  if (cambiado) {
    for (int bloque = 0; bloque < 3; ++bloque) RF_GrabarBloque(15, bloque, Recortado(h.mid(48 * bloque, 48)), 0);
    RF_GrabarBloque(15, 3,
                    ClaveFijaTexto(ClaveFija::AlternativaVariantes) + QStringLiteral(" FF 07 80 69 FF FF FF FF FF FF"),
                    1);
  }
  ClavesTarjetaNueva();
}

}  // namespace

void PonBytes(QString& registro, int primerByte, const QString& bytesHex) {
  const qsizetype desde = 3 * primerByte;
  if (desde >= registro.size()) return;
  const qsizetype largo = qMin(bytesHex.size(), registro.size() - desde);
  registro.replace(desde, largo, bytesHex.left(largo));
}

QString Recortado(const QString& texto) {
  qsizetype ini = 0, fin = texto.size();
  while (ini < fin && texto[ini] == u' ') ++ini;
  while (fin > ini && texto[fin - 1] == u' ') --fin;
  return texto.mid(ini, fin - ini);
}

void EscribeSecciones(TarjetaEnCurso& t) {
  BuffersTarjeta& b = Buffers();
  CargaListaClaves();

  if (t.clase == u'Q') {
    if (b.CadenaCilindro.isEmpty()) {
      t.r = RF_GrabarCadenaLarga(b.CadenaTarjeta, 0);
    } else {
      ClavesTarjetaNueva();
      if (Ajustes().VersionCIL == 2) {
        t.r = RF_GrabarCadenaLarga(b.CadenaCilindro, 1);
      } else {
        FijaClaveNueva(ClaveFijaTexto(ClaveFija::Especial));
        t.r = RF_InicializaTarjeta(QStringLiteral("3B 71 A8 E2 5D 0F 94 6A B3 27 C8 1E 85 F6 4D 90"));
        if (t.r == 0) t.r = RF_GrabarSectorB(Recortado(b.CadenaCilindro), 11);
      }
      ClavesTarjetaNueva();
    }
  } else {
    EscribeRegistroCerradura(t);
  }
  // From here on every step first asks whether the card is still there: a card that is
  // gone (or whose reader or link is) fails at that step, and nothing more is written.
  if (PerdidaEn(t, t.clase == u'Q' ? "card" : "lock record")) return;

  if (t.r == 0 && CapacidadesGrabadorActual().expulsa) {
    // The dispenser ejects the card it wrote; nothing more goes on the card. A card that
    // cannot be ejected is no card handed out.
    qint16 opcion = 0;
    t.r = ControladorDe(Ajustes().TipoGrabador)->Conectar(opcion);
    if (t.r == 0) t.r = KYT_Expulsar_Tarjeta();
    AnotaResultadoTarjeta(t.r, -1);
    KYT_Desconectar();
    PerdidaEn(t, "eject");
    return;
  }

  const bool prob01 = Prob01_Habilitado();
  if (t.r == 0 && !prob01 && (b.CadenaAreas.size() > 8 || t.codigo == QLatin1String("C"))) EscribeAreas(t);
  if (t.r == 0 && prob01) EscribeAreasProb01(t);
  if (PerdidaEn(t, "area records")) return;
  if (t.r == 0 && !EstadoEmisionActual().Pista2Actual.isEmpty() && t.completa) EscribePista2(t);
  if (PerdidaEn(t, "track 2")) return;
  if (t.r == 0 && Usa_Quilta_Ascensor()) EscribeAscensor(t);
  if (PerdidaEn(t, "lift record")) return;
  if (t.r == 0 && t.completa) EscribeBrisk(t);
  if (PerdidaEn(t, "Brisk blocks")) return;
  if (t.r == 0 && Ajustes().VersionStowmax && t.completa) EscribeTaquilla(t);
  if (PerdidaEn(t, "locker blocks")) return;
  if (t.r == 0 && IndicadoresActivos() && !b.CadenaCilindro.isEmpty() && !LetraEntre(t.clase, "AE") &&
      (t.clase != u'C' || EsUnoDe(t.codigo, {"C", "22"})) && (!LetraEntre(t.clase, "ST") || CamposTarjeta[18] == QLatin1String("L")) &&
      (t.clase != u'L' || t.codigo == QLatin1String("LC")))
    EscribeCilindro(t);
  if (PerdidaEn(t, "cylinder data")) return;
  if (t.r == 0 && !t.servicioYLocal && DatosClase(t.clase).registroClaves &&
      Grabador().TipoTarjetaDetectada == EstadoGrabador::Mifare1K)
    RegistraClaveSector15();
  if (PerdidaEn(t, "key registry")) return;
  if (t.r == 0 && InterruptorCfg(QStringLiteral("TaquillaCh")) && t.completa) {
    FijaClaveNueva(ClaveFijaTexto(ClaveFija::Taquilla), false);
    t.r = RF_GrabarRegistro32(QStringLiteral("42 54 00 32"), 14, 0);
    ClavesTarjetaNueva();
  }
  if (PerdidaEn(t, "sector-14 marker")) return;
  LimpiaSectoresNoUsados(t);
  if (PerdidaEn(t, "clearing of unused sectors")) return;
  if (t.r == 0) LimpiaRegistroSector0(t);
  if (PerdidaEn(t, "clearing of a former card's record")) return;
  // The card's last write went to whatever card answered the selection before it: the card
  // is made only if the card being written still answers now, after it.
  if (t.r == 0) ConfirmaTarjeta();
  if (PerdidaEn(t, "final check of the card")) return;
  const CapacidadesGrabador& grabador = CapacidadesGrabadorActual();
  const bool envia = DatosCodigo(t.codigo).envioImagen != EnvioImagen::Ninguno;
  if (t.r == 0 && grabador.enviaImagen && envia) EnviaImagenTapwell(t);
  if (PerdidaEn(t, "image sent to the Tapwell encoder")) return;
  if (t.r == 0 && grabador.reescribeImagen && envia) ReescribeImagen(t);
}

void LimpiaSectoresNoUsados(TarjetaEnCurso& t) {
  const int detectada = Grabador().TipoTarjetaDetectada;
  const bool tarjeta1K = detectada == EstadoGrabador::Mifare1K && DatosClase(t.clase).limpiaSectores;
  const bool tarjeta4K = t.clase == u'O' && detectada == EstadoGrabador::Mifare4K;
  if (t.servicioYLocal || !(tarjeta1K || tarjeta4K)) return;
  const EstadoClaves& k = Claves();
  ClavesTarjetaInversa();
  const QString grabados = k.SectoresGrabados;
  for (int s = 0; s <= 15; ++s) {
    const bool grabado = grabados.contains(QStringLiteral("%1,").arg(s, 2, 10, QLatin1Char('0')));
    if (grabado && t.r == 0) continue;
    if (!(SectorConAreas(s) || s == Ajustes().SectorAscensor || s == 4 || s == 5)) continue;
    if (IndicadoresActivos() && CilindroFormatoR4()) ClavesDiversificadasTarjeta(CamposTarjeta[0], s);
    RF_GrabarRegistro32(QString(), s, BloqueInicial(s));
  }
  ClavesTarjetaNueva();
}

void LimpiaRegistroSector0(TarjetaEnCurso& t) {
  if (t.servicioYLocal || Ajustes().SectorCerradura == 0 || DatosClase(t.clase).registroEnSector0) return;
  EstadoClaves& k = Claves();
  const QStringList grabados = k.SectoresGrabados.split(u',', Qt::SkipEmptyParts);
  if (grabados.contains(QStringLiteral("00"))) return;
  // The lock sector holds the record as written, and a read keeps to it: whatever sector 0
  // holds is never looked at.
  const QString sectorCerradura = QStringLiteral("%1").arg(Ajustes().SectorCerradura, 2, 10, QLatin1Char('0'));
  if (grabados.count(sectorCerradura) == 1 && !LecturaPuedeTomarSector0(t.registroCerradura)) return;
  QString bloque1, bloque2;
  if (RF_LeerBloque(0, 1, bloque1) != 0 || RF_LeerBloque(0, 2, bloque2) != 0) return;
  const QString leido = bloque1 + bloque2;
  if (leido.size() != 32 || std::all_of(leido.begin(), leido.end(), [](QChar c) { return c.unicode() == 0; })) return;
  // The read opened the sector with the first key that did; a write logs in with the list's
  // first key (re-keying a sector a later key opened), so only a sector opened otherwise is
  // logged into again.
  const bool primeraClave = !k.ListaClaves.empty() && k.ClaveAutenticada == k.ListaClaves.front().clave &&
                            k.TipoClaveAutenticada == k.ListaClaves.front().tipo;
  if (!primeraClave) k.SectorAutenticado = 9999;
  t.r = RF_GrabarRegistro32(QString(), 0, 1);
}

namespace {

// The image's blocks from absolute block 1 (the manufacturer block stays), blocks 1 and 2
// only unless the code sends the whole image; each gets up to 11 attempts, and a block
// that still fails ends the loop with its result. The sector of that block, -1 for none.
int EnviaBloquesImagen(TarjetaEnCurso& t, qint16 (*escribe)(int, int, const QString&, qint16)) {
  const bool completa = DatosCodigo(t.codigo).envioImagen == EnvioImagen::Completa;
  const int ultimo = completa ? static_cast<int>(Imagen().ImagenTarjeta.size()) - 1 : 2;
  for (int absoluto = 1; absoluto <= ultimo && t.r == 0; ++absoluto) {
    int bloque = 0;
    const int sector = SectorDeBloque(absoluto, bloque);
    const QString datos = Imagen().ImagenTarjeta[static_cast<size_t>(absoluto)].TipoHexSep();
    for (int intento = 0; intento < 11; ++intento) {
      t.r = escribe(sector, bloque, datos, 0);
      if (t.r == 0) break;
    }
    if (t.r != 0) return sector;
  }
  return -1;
}

void FijaClaveLectorSiProcede(const TarjetaEnCurso& t) {
  if (t.codigo == QLatin1String("I") && NumeroDe(CamposTarjeta[1]) != 0) FijaClaveNueva(Ajustes().ClaveLector, false);
}

}  // namespace

void ReescribeImagen(TarjetaEnCurso& t) {
  t.r = RAW_Conectar();
  FijaClaveLectorSiProcede(t);
  if (Imagen().RawConectado && t.r == 0) EnviaBloquesImagen(t, RAW_Grabar_Bloque_HEX);
  RAW_Desconectar();
  ClavesTarjetaNueva();
}

void EnviaImagenTapwell(TarjetaEnCurso& t) {
  t.r = TAPWELL_Conectar();
  FijaClaveLectorSiProcede(t);
  int sector = -1;
  if (TAPWELL_Conectado() && t.r == 0) sector = EnviaBloquesImagen(t, TAPWELL_Grabar_Bloque_HEX);
  // The link's account of a failure is read before the link closes.
  AnotaResultadoTarjeta(t.r, sector, TAPWELL_UltimoFallo());
  TAPWELL_Desconectar();
  ClavesTarjetaNueva();
}
