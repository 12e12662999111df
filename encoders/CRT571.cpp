#include "encoders/CRT571.h"

#include "encoders/CRT571Biblioteca.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/FalloGrabador.h"
#include "encoders/Grabador_CRT571.h"
#include "encoders/Horarios.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "shared/Apartamento.h"
#include "shared/CalculoCRC.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Utilidades.h"

#include <QDir>

#include <memory>
#include <optional>

namespace {
// The dispenser of the current apartment, its library and the card in it.
struct EstadoCRT571 {
  std::unique_ptr<BibliotecaCRT571> biblioteca;
  std::unique_ptr<Grabador_CRT571> grabador;
  // What answered in place of the card being written, when another card did.
  QString tarjetaCambiada;
  QString motivoRechazo;
  // The last reply as the link closed (closing clears it); none while a link is open or
  // after a link that did not open.
  std::optional<FalloGrabador> falloAlCerrar;
};

EstadoCRT571& Modulo() { return DeApartamento<EstadoCRT571>(); }
InterfazCRT571* bibliotecaFijada = nullptr;

InterfazCRT571* Biblioteca() {
  if (bibliotecaFijada != nullptr) return bibliotecaFijada;
  if (!Modulo().biblioteca) Modulo().biblioteca = std::make_unique<BibliotecaCRT571>(RutaBibliotecaCRT571());
  return Modulo().biblioteca.get();
}

qint16 Resultado() { return CRT571_Grabador().HayError() ? -1 : 0; }

// A trailer block the write would send whose access bits break the Mifare rule: it would
// lock its sector for good, so it is refused before the dispenser is asked anything.
bool TrailerEnviadoBloquea(int sector, int bloque, const QString& datos, bool permitirTrailer) {
  // A trailer not permitted is skipped, never sent.
  if (!permitirTrailer && sector != 0 && sector != 8 && sector != 9) return false;
  return TrailerQueBloquea(sector, bloque, AjustaBytes(datos, 16));
}

QString Trozo(const QString& datos, int desde, int longitud) { return datos.mid(desde, longitud).trimmed(); }

QString Rellena(QString datos, int longitud) {
  while (datos.size() < longitud) datos = datos.trimmed() + QStringLiteral(" 00");
  return datos.left(longitud);
}

// The dispenser's account of its last command, as the failure classification reads it.
FalloGrabador FalloDelDispensador() {
  const Grabador_CRT571& g = CRT571_Grabador();
  if (!Modulo().tarjetaCambiada.isEmpty())
    return {PasoGrabador::Tarjeta, -1, g.UltimoError(), Modulo().tarjetaCambiada};
  const QString texto = g.St2() == '1'        ? QStringLiteral("ERRORCARDBINFULL")
                        : !g.Sw1Sw2().isEmpty() ? g.Sw1Sw2()
                                                : g.TextoError();
  return {PasoGrabador::Ninguno, g.UltimoResultado(), g.UltimoError(), texto};
}
}  // namespace

Grabador_CRT571& CRT571_Grabador() {
  if (!Modulo().grabador) Modulo().grabador = std::make_unique<Grabador_CRT571>(Biblioteca());
  return *Modulo().grabador;
}

void CRT571_FijaBiblioteca(InterfazCRT571* b) { bibliotecaFijada = b; }

void ReiniciaCRT571() {
  Modulo().grabador.reset();
  Modulo().biblioteca.reset();
  TerminaTarjetaEnCurso();
  Modulo().tarjetaCambiada.clear();
}

QString CRT571_UIDTarjetaEnCurso() { return Grabador().UIDEnCurso.value_or(QString()); }

qint16 CRT571_Inicializar() {
  Modulo().grabador = std::make_unique<Grabador_CRT571>(Biblioteca());
  CRT571_Desconectar();
  const qint16 r = CRT571_Conectar();
  CRT571_Desconectar();
  return (r == 0 || r == 1) ? 0 : 1;
}

qint16 CRT571_Conectar() {
  Claves().SectorAutenticado = 9999;
  Modulo().falloAlCerrar.reset();
  Grabador_CRT571& g = CRT571_Grabador();
  if (g.Conectado()) return 0;
  g.Puerto(QStringLiteral("COM%1").arg(Ajustes().PuertoComunica));
  g.Baudios(38400);
  g.Conectar();
  qint16 estado = 0;
  if (!g.HayError() && !Grabador().SoloConectarLector) estado = CRT571_Detectar_Tarjeta();
  // The kind is compared by the per-card write itself.
  if (estado == ResultadoTarjeta::TarjetaDeOtroTipo) return 0;
  // A swapped card is a failure although the dispenser itself answered well.
  if (estado != 0) return -1;
  return Resultado();
}

void CRT571_Desconectar() {
  Claves().SectorAutenticado = 9999;
  if (CRT571_Grabador().Conectado()) Modulo().falloAlCerrar = FalloDelDispensador();
  CRT571_Grabador().Desconectar();
}

namespace {
// What the card the dispenser has just selected is: 0 for the card expected, -1 for a
// failed selection or another card than the one being written (which the card keeps as
// swapped), -30000 for a card of another kind.
qint16 ExaminaSeleccion() {
  Grabador_CRT571& g = CRT571_Grabador();
  if (g.HayError()) return -1;
  EstadoGrabador& e = Grabador();
  e.TipoTarjetaDetectada = g.TarjetaTipo();
  e.UIDTarjeta = g.TarjetaUID().TipoHexSep();
  if (const QString otra = OtraTarjetaQueLaEnCurso(e.UIDTarjeta); !otra.isEmpty()) {
    Modulo().tarjetaCambiada = otra;
    return -1;
  }
  if (e.TipoTarjetaEsperada != EstadoGrabador::CualquierTarjeta && e.TipoTarjetaDetectada != e.TipoTarjetaEsperada &&
      !ExisteFichero(QDir(CarpetaPrograma()).filePath(QStringLiteral("nocheckcards.txt"))))
    return ResultadoTarjeta::TarjetaDeOtroTipo;
  return Resultado();
}
}  // namespace

qint16 CRT571_Detectar_Tarjeta() {
  Grabador_CRT571& g = CRT571_Grabador();
  g.PosicionarTarjeta();
  if (g.HayError()) return -1;
  g.ConectarTarjeta();
  return ExaminaSeleccion();
}

qint16 CRT571_Autorizar_Tarjeta(int sector, bool soloLectura) {
  EstadoClaves& c = Claves();
  Grabador_CRT571& g = CRT571_Grabador();
  if (c.SectorAutenticado == sector) {
    if (!g.HayError()) return 0;
    c.SectorAutenticado = 9999;
    return -1;
  }
  // A copy: a re-key must not change the list being walked.
  const std::vector<EstadoClaves::EntradaClave> lista = c.ListaClaves;
  for (size_t i = 0; i < lista.size(); ++i) {
    // Each key is tried on a card positioned and selected afresh.
    const qint16 d = CRT571_Detectar_Tarjeta();
    if (d != 0) {
      c.SectorAutenticado = 9999;
      return d;
    }
    g.TipoKey(lista[i].tipo);
    g.TarjetaKey().TipoHexSep(lista[i].clave);
    g.AutorizarTarjeta(sector);
    if (g.HayError()) continue;
    c.ClaveAutenticada = lista[i].clave;
    c.TipoClaveAutenticada = lista[i].tipo;
    if (!soloLectura && i != 0) {
      CadenaHex primera;
      primera.TipoHexSep(lista.front().clave);
      // A re-key to another key type selects the card again: that selection is compared
      // like every other, so a card swapped in right then gets no login and no data.
      qint16 seleccion = 0;
      g.CambiarPwd(sector, primera, lista.front().tipo, [&seleccion] {
        seleccion = ExaminaSeleccion();
        return seleccion == 0;
      });
      if (seleccion != 0) {
        c.SectorAutenticado = 9999;
        return seleccion;
      }
      // The re-key trailer comes from the list's first key alone: no other entry can mend
      // a trailer that would lock the sector.
      if (g.UltimoResultado() == ResultadoTarjeta::TrailerNoValido) {
        c.SectorAutenticado = 9999;
        return ResultadoTarjeta::TrailerNoValido;
      }
      if (g.HayError()) continue;
    }
    break;
  }
  c.SectorAutenticado = g.HayError() ? 9999 : sector;
  return Resultado();
}

qint16 CRT571_Grabar_Bloque_HEX(int sector, int bloque, const QString& datos, bool permitirTrailer) {
  if (!permitirTrailer && sector != 0 && sector != 8 && sector != 9 && EsBloqueTrailer(sector, bloque))
    return Resultado();
  if (TrailerEnviadoBloquea(sector, bloque, datos, permitirTrailer)) return ResultadoTarjeta::TrailerNoValido;
  const qint16 r = CRT571_Autorizar_Tarjeta(sector, false);
  if (r != 0) return r;
  CadenaHex d;
  d.TipoHexSep(AjustaBytes(datos, 16));
  CRT571_Grabador().GrabarBloque(sector, bloque, d);
  return Resultado();
}

qint16 CRT571_Leer_Bloque_HEX(int sector, int bloque, QString& datos) {
  datos.clear();
  const qint16 r = CRT571_Autorizar_Tarjeta(sector, true);
  if (r != 0) return r;
  datos = CRT571_Grabador().LeerBloque(sector, bloque).TipoStr();
  return Resultado();
}

qint16 CRT571_Grabar_Cadena_HEX(QString datos, int sector, int bloque) {
  qint16 r = CRT571_Conectar();
  const auto fin = [&](qint16 resultado) {
    CRT571_Desconectar();
    return resultado;
  };
  if (r != 0) return fin(r);
  datos = PreparaRegistroCRC8(datos, 31);
  if ((r = CRT571_Grabar_Bloque_HEX(sector, bloque, Trozo(datos, 0, 48), false)) != 0) return fin(r);
  if (bloque < 2 && (r = CRT571_Grabar_Bloque_HEX(sector, bloque + 1, Trozo(datos, 48, 48), false)) != 0)
    return fin(r);
  if (datos.startsWith(QStringLiteral("54"))) {
    const QStringList horarios = Genera_CadenaHorarios();
    int k = 0;
    for (int s = sector + 1; s <= sector + 8; ++s)
      for (int b = 0; b <= 2 && k < horarios.size(); ++b, ++k)
        if ((r = CRT571_Grabar_Bloque_HEX(s, b, horarios[k], false)) != 0) return fin(r);
  }
  return fin(0);
}

qint16 CRT571_Grabar_Sector_HEX2(QString datos, int sector) {
  if (CRT571_Conectar() != 0) {
    CRT571_Desconectar();
    return -1;
  }
  datos = Rellena(datos, 143);
  for (int b = 0; b < 3; ++b) {
    if (const qint16 r = CRT571_Grabar_Bloque_HEX(sector, b, Trozo(datos, b * 48, 48), false); r != 0) {
      CRT571_Desconectar();
      return r;
    }
  }
  CRT571_Desconectar();
  return 0;
}

qint16 CRT571_Grabar_Sector_HEX(QString datos, int sector) { return CRT571_Grabar_Sector_HEX2(std::move(datos), sector); }

qint16 CRT571_Grabar_Checksum_HEX(QString datos, int sector, int bloque) {
  CRT571_Conectar();
  if (CRT571_Grabador().HayError()) {
    CRT571_Desconectar();
    return -1;
  }
  datos = Rellena((datos + u' ' + ChecksumXorHex(datos)).trimmed(), 47);
  qint16 r = CRT571_Grabar_Bloque_HEX(sector, bloque, datos, false);
  if (r == 0 && CRT571_Grabador().TipoKey() == u"A") {
    const QString trailer = TrailerAlmacenado(sector);
    if (!trailer.isEmpty()) r = CRT571_Grabar_Bloque_HEX(sector, 3, trailer, true);
  }
  CRT571_Desconectar();
  return r;
}

QString CRT571_MotivoRechazo() { return Modulo().motivoRechazo; }

qint16 CRT571_PreparaTarjeta() {
  Modulo().motivoRechazo.clear();
  EmpiezaTarjetaEnCurso();
  Modulo().tarjetaCambiada.clear();
  Grabador_CRT571& g = CRT571_Grabador();
  qint16 r = CRT571_Conectar();
  if (r == 0 && g.Conectado()) {
    // The card is brought and identified now, so that a full error bin or a card of
    // another kind refuses it before anything is written, and its UID is kept.
    const qint16 d = CRT571_Detectar_Tarjeta();
    r = d == ResultadoTarjeta::TarjetaDeOtroTipo ? d : (d != 0 ? 2 : 0);
  } else {
    r = 2;
  }
  if (r == 2) Modulo().motivoRechazo = !g.Sw1Sw2().isEmpty() ? g.Sw1Sw2() : g.TextoError();
  CRT571_Desconectar();
  return r;
}

bool CRT571_EntregaTarjeta(qint16 resultado) {
  const qint16 c = RF_Conectar(0);
  Grabador_CRT571& g = CRT571_Grabador();
  bool entregada = false;
  if (g.Conectado()) {
    if (resultado == 0 && c == 0 && Modulo().tarjetaCambiada.isEmpty()) {
      g.TarjetaSacar();
      entregada = !g.HayError();
    } else {
      g.TarjetaBandejaError();
    }
  }
  RF_Desconectar();
  TerminaTarjetaEnCurso();
  Modulo().tarjetaCambiada.clear();
  return entregada;
}

qint32 ControladorCRT571::Inicializa() { return CRT571_Inicializar(); }
qint16 ControladorCRT571::Conectar(qint16&) { return CRT571_Conectar(); }
qint16 ControladorCRT571::Desconectar() {
  CRT571_Desconectar();
  return 0;
}
// The write operations close the dispenser at their end, so a read between them opens
// it for itself (detecting the card) and closes it again.
qint16 ControladorCRT571::LeerBloque(int sector, int bloque, QString& datos) {
  if (CRT571_Grabador().Conectado()) return CRT571_Leer_Bloque_HEX(sector, bloque, datos);
  datos.clear();
  qint16 r = CRT571_Conectar();
  if (r == 0) r = CRT571_Leer_Bloque_HEX(sector, bloque, datos);
  CRT571_Desconectar();
  return r;
}
// The lift floors of a card go block by block; like every write, the block opens the
// dispenser (detecting the card) and closes it.
qint16 ControladorCRT571::GrabarBloque(int sector, int bloque, const QString& datos, qint16 permisoTrailer) {
  if (TrailerEnviadoBloquea(sector, bloque, datos, permisoTrailer != 0)) return ResultadoTarjeta::TrailerNoValido;
  qint16 r = CRT571_Conectar();
  if (r == 0) r = CRT571_Grabar_Bloque_HEX(sector, bloque, datos, permisoTrailer != 0);
  CRT571_Desconectar();
  return r;
}
qint16 ControladorCRT571::GrabarRegistro32(const QString& datos, int sector, int bloque) {
  return CRT571_Grabar_Cadena_HEX(datos, sector, bloque);
}
qint16 ControladorCRT571::GrabarBloqueChecksum(const QString& datos, int sector, int bloque) {
  return CRT571_Grabar_Checksum_HEX(datos, sector, bloque);
}
qint16 ControladorCRT571::GrabarSector(const QString& datos, int sector) {
  return CRT571_Grabar_Sector_HEX2(datos, sector);
}
qint16 ControladorCRT571::GrabarSectorB(const QString& datos, int sector) {
  return CRT571_Grabar_Sector_HEX(datos, sector);
}
FalloGrabador ControladorCRT571::UltimoFallo() const {
  return Modulo().falloAlCerrar.value_or(FalloDelDispensador());
}
