#include "issuing/LecturaTarjeta.h"

#include "encoders/ClavesFijas.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/CodigosTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/GruposCamas.h"
#include "shared/CadenaHex.h"
#include "shared/CalculoCRC.h"
#include "shared/FechaTarjeta.h"
#include "shared/Reloj.h"

#include <QStringList>

namespace {
// The block where the per-card write starts the lock record of a sector.
int BloqueRegistro(int sector) { return sector == 0 ? 1 : 0; }

// A block read as text (one character a byte) in plain hex; empty when the read failed.
QString LeeBloqueHex(int sector, int bloque) {
  QString datos;
  if (RF_LeerBloque(sector, bloque, datos) != 0 || datos.size() != 16) return {};
  CadenaHex c;
  c.TipoStr(datos);
  return c.TipoHex();
}

QString LeeRegistro(int sector) {
  const int b = BloqueRegistro(sector);
  const QString primero = LeeBloqueHex(sector, b);
  const QString segundo = LeeBloqueHex(sector, b + 1);
  return primero.isEmpty() || segundo.isEmpty() ? QString() : primero + segundo;
}

// Track-2 text from the blocks of sector 10: control characters out, blanks trimmed.
QString TextoPista2(const QString& hex) {
  CadenaHex c;
  c.TipoHex(hex);
  QString t = c.TipoStr();
  t.removeIf([](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7F; });
  return t.trimmed();
}

// Whether the last byte of a piece of plain hex is the CRC-8 of the bytes before it.
bool CierraCRC8(const QString& hex) {
  QString espaciado;
  for (int i = 0; i + 2 < hex.size(); i += 2) espaciado += hex.mid(i, 2) + u' ';
  return CalculaCRC8(espaciado).compare(hex.right(2), Qt::CaseInsensitive) == 0;
}

// A record the per-card write made: 31 bytes, not all zero, and their CRC-8 (64 hex digits
// in all).
bool RegistroIntegro(const QString& registro) {
  return registro.size() == 64 && registro.count(u'0') != registro.size() && CierraCRC8(registro);
}

// One record in the two blocks, not two 16-byte records with a CRC-8 each (a clock card's
// schedule records): this CRC-8 starts from zero and ends on zero after its own byte, so two
// such records in a row pass the 31-byte check as well; they are told apart by the first
// block closing a CRC-8 of its own.
bool UnSoloRegistro(const QString& registro) { return RegistroIntegro(registro) && !CierraCRC8(registro.left(32)); }

// The classes whose record the per-card write puts in sector 0 (the clock, audit, A and L
// cards) keep it there whatever the lock sector is; on a site whose lock sector is another
// one, that sector then holds no record of the card (a clock card's schedules follow its
// record there, and a schedule's code may be the byte of a class letter). Sector 0 is
// looked at unless the lock sector holds one whole record of a class written there, and
// taken only when it holds a whole record of a sector-0 class.
bool BuscaEnSector0(const QString& registroCerradura) {
  if (Ajustes().SectorCerradura == 0) return false;
  if (!UnSoloRegistro(registroCerradura)) return true;
  const QChar letra = LetraDeRegistro(registroCerradura);
  for (const ClaseTarjeta& c : ClasesTarjeta())
    if (c.letra == letra && !c.registroEnSector0) return false;
  return true;
}

bool RegistroDeSector0(const QString& registro) {
  return RegistroIntegro(registro) && DatosClase(LetraDeRegistro(registro)).registroEnSector0;
}

// A record of zero bytes is a blank card: no card data, not a card of class 00.
QString SinBlanco(const QString& registro) {
  return registro.count(u'0') == registro.size() ? QString() : registro;
}

QString DigitosFecha(const QDateTime& f) { return f.toString(QStringLiteral("yyyyMMdd")); }
QString DigitosHora(const QDateTime& f) { return f.toString(QStringLiteral("HHmm")); }
}  // namespace

LecturaDirecta LeeTarjetaDirecta(bool leePista2, bool leeRegistro) {
  LecturaDirecta l;
  const int tipo = Ajustes().TipoGrabador;
  if (tipo != static_cast<int>(ModeloGrabador::ACR120) && tipo != static_cast<int>(ModeloGrabador::ACR122)) return l;
  // A read takes whatever key the card carries: the site's, an older one or the transport key.
  ClavesTarjetaNueva();
  const qint16 r = RF_Conectar(0);
  if (r == 0 || r == ResultadoTarjeta::TarjetaDeOtroTipo) {
    l.uid = QString(Grabador().UIDTarjeta).remove(u' ');
    if (leeRegistro) l.registro = LeeRegistro(Ajustes().SectorCerradura);
    if (l.registro.startsWith(QLatin1String("00"))) {
      l.sector1 = true;
      l.registro = LeeBloqueHex(1, 0) + LeeBloqueHex(1, 1);
      if (l.registro.size() != 64) l.registro.clear();
    }
    if (leeRegistro && BuscaEnSector0(l.registro)) {
      const QString sector0 = LeeRegistro(0);
      if (RegistroDeSector0(sector0)) l.registro = sector0, l.sector1 = false;
    }
    l.registro = SinBlanco(l.registro);
    if (leePista2) {
      EstadoClaves& c = Claves();
      c.ClaveAnterior = c.ClaveNueva;
      c.ClaveNueva = ClaveFijaTexto(ClaveFija::Transporte);
      CargaListaClaves();
      QString hex;
      for (int b = 0; b < 3; ++b) hex += LeeBloqueHex(10, b);
      l.pista2 = TextoPista2(hex);
      ClavesTarjetaNueva();
    }
  }
  RF_Desconectar();
  return l;
}

bool LecturaPuedeTomarSector0(const QString& registroCerradura) {
  // A record opening with byte 00 sends the read to sector 1's blocks instead.
  return registroCerradura.startsWith(QLatin1String("00")) || BuscaEnSector0(registroCerradura);
}

LecturaDirecta LeeImagenSerializada(const QString& imagen, bool leePista2) {
  LecturaDirecta l;
  if (Ajustes().TipoGrabador != static_cast<int>(ModeloGrabador::Imagen)) return l;
  const QStringList entradas = imagen.split(u';', Qt::SkipEmptyParts);
  const auto datos = [&](int i) {
    const QStringList partes = entradas.value(i).split(u',');
    return partes.size() == 3 ? XorCadenaHex(partes[2].trimmed(), Claves().VarianteClave) : QString();
  };
  const auto registroDe = [&](int sector) {
    const QString inicio = QStringLiteral("%1,%2,").arg(sector).arg(BloqueRegistro(sector));
    for (int i = 0; i < entradas.size(); ++i) {
      if (!entradas[i].startsWith(inicio)) continue;
      const QString r = datos(i) + datos(i + 1);
      return r.size() == 64 ? r : QString();
    }
    return QString();
  };
  l.registro = registroDe(Ajustes().SectorCerradura);
  if (BuscaEnSector0(l.registro)) {
    const QString sector0 = registroDe(0);
    if (RegistroDeSector0(sector0)) l.registro = sector0;
  }
  l.registro = SinBlanco(l.registro);
  if (leePista2) {
    for (int i = 0; i < entradas.size(); ++i) {
      if (!entradas[i].startsWith(QLatin1String("10,"))) continue;
      QString hex = datos(i);
      for (int j = i + 1; j <= i + 2 && entradas.value(j).startsWith(QLatin1String("10,")); ++j) hex += datos(j);
      l.pista2 = TextoPista2(hex);
      break;
    }
  }
  return l;
}

qint16 TipoDeClase(const QString& clase, const QString& numeroTarjeta) {
  switch (clase.isEmpty() ? u'\0' : clase.at(0).unicode()) {
    case u'G': return 1;
    case u'O': return numeroTarjeta.startsWith(u'3') ? 3 : numeroTarjeta.startsWith(u'4') ? 4 : 12;
    case u'Q': return 7;
    case u'T': return 8;
    case u'E': return 11;
    case u'C': return 22;
    case u'S': return 24;
  }
  return 0;
}

QDateTime InicioRegistro(const QString& registro) { return FechaDennhhDDMMAA(registro.mid(42, 10)); }
QDateTime FinRegistro(const QString& registro) { return FechaDennhhDDMMAA(registro.mid(52, 10)); }

CamposLeidos DecodificaRegistro(const QString& registro, bool sector1, bool juzga) {
  CamposLeidos c;
  bool ok = false;
  const int letra = registro.left(2).toInt(&ok, 16);
  c.clase = QString(QChar(ok ? letra : 0));
  const bool marcada = registro.mid(20, 1) == u"1";
  if (marcada) c.clase += u'1';
  const QString numero = registro.mid(26, 4);
  c.tipo = TipoDeClase(c.clase, numero);
  if (c.clase.startsWith(u'O')) c.numero = static_cast<qint16>(numero.toInt());
  if (marcada) return c;

  const auto fechas = [&] {
    const QDateTime inicio = InicioRegistro(registro), fin = FinRegistro(registro);
    c.fechaIn = DigitosFecha(inicio);
    c.horaIn = DigitosHora(inicio);
    c.fechaOut = DigitosFecha(fin);
    c.horaOut = DigitosHora(fin);
    return fin;
  };
  switch (c.clase.at(0).unicode()) {
    case u'G': {
      const QString habitacion = FormatoHabitacion(registro.mid(22, 6));
      c.habitacion = HabitacionDeMascaraGrupo(habitacion, registro.mid(28, 4));
      const QDateTime fin = fechas();
      const QString secuencia = registro.mid(10, 8);
      c.secuencia = secuencia == u"FFFFFFFF" ? QStringLiteral("9999") : QString::number(secuencia.toLongLong(nullptr, 16));
      if (!juzga) break;
      c.valida = QStringLiteral("1");
      // An ended stay, or a card superseded by a newer one of the room, no longer opens.
      if (fin < Ahora()) c.valida = QStringLiteral("0");
      else if (!SecuenciaVigente(habitacion, secuencia, InicioRegistro(registro)))
        c.valida = QStringLiteral("0");
      break;
    }
    case u'C': c.valida = QStringLiteral("1"); break;
    case u'S':
      if (!sector1) c.habitacion = HabitacionDeMascaraGrupo(FormatoHabitacion(registro.mid(22, 4)), registro.mid(26, 4));
      break;
    case u'O': {
      const QDateTime fin = fechas();
      if (juzga) c.valida = fin < Ahora() ? QStringLiteral("0") : QStringLiteral("1");
      break;
    }
  }
  return c;
}
