#include "pmslink/Principal.h"

#include "issuing/OperacionTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgFichero.h"
#include "lockdb/Idiomas.h"
#include "lockdb/ZR_DB.h"
#include "platform/Espera.h"
#include "platform/Procesos.h"
#include "platform/PruebaEscritura.h"
#include "pmslink/api/InicializaAplicacion.h"
#include "pmslink/api/Pausa.h"
#include "pmslink/records/RegistrosLink.h"
#include "pmslink/slForm.h"
#include "shared/CajaMensaje.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EscrituraFicheros.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "shared/Utilidades.h"

#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

struct EstadoPrincipal {
  bool Saliendo = false;
  bool Escuchando = false;  // it said it listens: a failure before that is a failed start
  QPointer<slForm> formulario;
  BandejaPrograma* bandeja = nullptr;
  std::function<void(int)> fin;
};

EstadoPrincipal& P() {
  static EstadoPrincipal estado;
  return estado;
}

void FinProceso(int codigo) {
  if (P().fin) {
    P().fin(codigo);
    return;
  }
  std::fflush(nullptr);
  ::_exit(codigo);
}

// A failure that ends the program is said in one form on standard error, with or without
// debug.txt, so that a service manager's journal shows it: the program's name, whether it
// did not start or stopped, then the file, server or port, where it is, and why. With
// `caja`, a person who reads the boxes also gets it in one.
void DiFallo(const QString& texto, bool caja) {
  if (caja && CajasConPersona() && Estado().MostrarMensajes != QLatin1String("0"))
    MuestraCaja(texto, Caja::Critical, QStringLiteral("Error"));
  std::fprintf(stderr, "%s: %s: %s\n", qPrintable(NombrePrograma()), P().Escuchando ? "stopped" : "cannot start",
               qPrintable(texto));
  std::fflush(stderr);
}

// One step of Main: an error is logged under "Main" and the next step follows, except
// error 91, which ends the program.
template <typename F>
bool Paso(F&& paso) {
  try {
    paso();
    return true;
  } catch (...) {
    const RtError e = CapturaError();
    GrabaError(QStringLiteral("Main"), e);
    if (e.Numero == Errores::ObjetoNoFijado) {
      if (!P().Escuchando) DiFallo(e.Descripcion, false);
      Salir_App(CodigoSalida::Fallo);
      return false;
    }
    return true;
  }
}

// A folder or database that cannot be written would otherwise only show at the first
// check-in, as a failed card: the program says so and ends before it listens.
void FinSinEscritura(const QString& texto) {
  GrabaError(QStringLiteral("Main"), RtError(75, texto, QStringLiteral("Main")));
  DiFallo(texto, true);
  Salir_App(CodigoSalida::SinEscritura);
}

// A start-up that failed ends, with a status that tells a service manager whether a new
// start may help (its own log needs debug.txt).
void FinSinInicio(const QString& motivo, int codigo = CodigoSalida::SinBaseDatos) {
  DiFallo(motivo.isEmpty() ? LugarBD() + QStringLiteral(": cannot be opened") : motivo, false);
  Salir_App(codigo);
}

// On a MariaDB site the database password comes through secrets.xml (in it, or scrambled
// in cfg.xml with its key): without the file the delivered defaults were tried, and the
// server's refusal alone would not tell what is missing.
QString SinSecretosMySQL(const QString& motivo) {
  return RutaSecretos() + QStringLiteral(" not found: on this MariaDB site it holds the database password (and the "
                                         "site's card keys); put the site's own back (with the delivered defaults: ") +
         motivo + u')';
}

// A start that made secrets.xml writes cards with the delivered card keys: right for a new
// site, wrong for one restored without its file, whose locks have keys of their own.
void AvisaSecretosNuevos() {
  std::fprintf(stderr,
               "%s: warning: %s did not exist: made it with the delivered defaults, so cards are written with the "
               "delivered card keys; a site whose locks have keys of its own (one restored without its "
               "secrets.xml) needs its own secrets.xml back before it writes a card\n",
               qPrintable(NombrePrograma()), qPrintable(RutaSecretos()));
  std::fflush(stderr);
}

void Escucha(slForm& formulario) {
  const qint32 puerto = Ajustes().PuertoSocket;
  QString motivo = QStringLiteral("not a port (1-65535)");
  // A program that stays up deaf is never restarted by the watchdog: it ends instead.
  if (puerto <= 0 || puerto > 65535 || !formulario.Escucha(static_cast<quint16>(puerto), &motivo)) {
    // Named with where it is set, so that whoever reads it knows what to change.
    const QString texto = QStringLiteral("PMS port %1 (column puerto_socket of the settings row in %2): %3")
                              .arg(puerto)
                              .arg(LugarBD(), motivo);
    GrabaError(QStringLiteral("Main"), RtError(Errores::ErrorInterno, texto));
    DiFallo(texto, false);
    Salir_App(CodigoSalida::SinEscucha);
  }
}

}  // namespace

bool Saliendo() { return P().Saliendo; }

void FijaFinProceso(std::function<void(int)> fin) { P().fin = std::move(fin); }

void ReiniciaPrincipal() {
  P() = EstadoPrincipal{};
  Estado().SalidaPedida = false;
  FijaSalidaInmediata({});
  FijaAccionConexionPerdida({});
  FijaAccionSalida({});
}

void FijaFormularioPrincipal(slForm* formulario, BandejaPrograma* bandeja) {
  P().formulario = formulario;
  P().bandeja = bandeja;
}

void Main(slForm& formulario, BandejaPrograma* bandeja) {
  EstadoPrincipal& p = P();
  p.Saliendo = false;
  FijaFormularioPrincipal(&formulario, bandeja);
  if (!Paso([] {
        const QString otras = DescribeOtrasCopias(NombrePrograma());
        if (!otras.isEmpty()) {
          DiFallo(QStringLiteral("another copy is already running (%1)").arg(otras), false);
          Salir_App(CodigoSalida::YaEnMarcha);
        }
      }) || p.Saliendo) {
    return;
  }
  // A database file that is missing, or a server connection that is lost and cannot be
  // restored, ends the program: the watchdog starts it again.
  FijaSalidaInmediata([](const QString& texto) {
    DiFallo(texto, true);
    FinProceso(CodigoSalida::SinBaseDatos);
  });
  FijaAccionConexionPerdida([] { Salir_App(CodigoSalida::SinBaseDatos); });
  // The operator's Abort on a failing operation-log row ends the program in order.
  FijaAccionSalida([] { Salir_App(CodigoSalida::Normal); });
  // The program folder first: the initialisation may write the settings and secrets files.
  if (!Paso([] {
        const QString motivo = FalloEscrituraCarpeta(CarpetaPrograma());
        if (!motivo.isEmpty())
          FinSinEscritura(QStringLiteral("Program folder cannot be written: ") + CarpetaPrograma() +
                          QStringLiteral(" (") + motivo + u')');
      }) || p.Saliendo) {
    return;
  }
  // A start that fails changes no file: what the initialisation writes back (the settings
  // file's missing keys, a new secrets file, the translations file renamed) waits until the
  // program listens.
  std::optional<RetencionCambiosFicheros> retencion(std::in_place);
  const bool habiaSecretos = QFileInfo::exists(RutaSecretos());
  if (!Paso([] { InicializaAplicacion(); })) return;
  // Before the status: a database that opened read-only may have failed the initialisation.
  if (!Paso([] {
        const QString texto = FalloEscrituraBD();
        if (!texto.isEmpty()) FinSinEscritura(texto);
      }) || p.Saliendo) {
    return;
  }
  if (const AjustesSitio& a = Ajustes(); a.EstadoInicio == 27) {
    // Without its driver the server was never asked, and without cfg.xml nothing says the
    // site is a MariaDB one: those are said as they are.
    if (a.FalloAperturaBD && ModoMySQL() && !habiaSecretos && !CfgXmlPorDefecto() &&
        QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
      FinSinInicio(SinSecretosMySQL(a.MotivoInicio), CodigoSalida::RequierePersona);
    } else {
      FinSinInicio(a.MotivoInicio, a.FalloSinRemedio ? CodigoSalida::RequierePersona : CodigoSalida::SinBaseDatos);
    }
    return;
  }
  if (!Paso([&] { Escucha(formulario); }) || p.Saliendo) return;
  const QString cambios = retencion->Aplica();
  retencion.reset();
  if (!cambios.isEmpty()) {
    FinSinInicio(cambios);
    return;
  }
  if (!habiaSecretos && QFileInfo::exists(RutaSecretos())) AvisaSecretosNuevos();
  if (!Paso([&] {
        if (bandeja != nullptr) bandeja->RotulaMenu(TextoIdioma(1021), TextoIdioma(1020));
      })) {
    return;
  }
  const QString texto = QStringLiteral("Working in port ") + QString::number(formulario.Puerto());
  if (!Paso([&] {
        GrabaLogDatos(QStringLiteral("Main"), QStringLiteral("SKMAIN"), texto, QStringLiteral("0"));
        std::printf("%s\n", qPrintable(texto));
        std::fflush(stdout);
      })) {
    return;
  }
  p.Escuchando = true;
  Paso([&] {
    if (bandeja != nullptr && ExisteFichero(RutaPrograma(QStringLiteral("iconosdll.txt")))) {
      bandeja->MuestraIcono(texto);
    }
  });
}

void Salir_App(int codigo) {
  EstadoPrincipal& p = P();
  if (p.Saliendo) return;
  // From now on no card request is run: those still queued are answered with a failure.
  Estado().SalidaPedida = true;
  if (OperacionTarjetaEnCurso() || slForm::PeticionEnCurso()) {
    // A request is on the stack (the stop arrived while a card operation pumped events, or
    // the request itself found the database gone): a card operation makes no further card,
    // and the request's answer is queued before the LE; the stop goes on once it ends.
    QTimer::singleShot(20, [codigo] { Salir_App(codigo); });
    return;
  }
  p.Saliendo = true;
  try {
    slForm* f = p.formulario.data();
    if (f != nullptr) {
      f->CierraEscucha();
      // Every PMS is told LE at once and gets one wait for all to read it and leave, so the
      // shut-down takes that wait however many slots the program has made; slots without
      // a peer cost nothing.
      f->Despide();
      EsperaHasta([f] { return !f->HayConectados(); }, f->Intervalos().esperaSalida);
      for (qint16 i = 0; i < f->NumeroSlots(); ++i) f->CierraSlot(i);
    }
    if (p.bandeja != nullptr) p.bandeja->QuitaIcono();
  } catch (...) {
    GrabaError(QStringLiteral("Salir_App"), CapturaError());
  }
  FinProceso(codigo);
}
