#include "pmslink/Principal.h"

#include "issuing/OperacionTarjeta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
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
#include "shared/Utilidades.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

struct EstadoPrincipal {
  bool Saliendo = false;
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
  MensajeFinal(texto, Caja::Critical, QStringLiteral("Error"));
  Salir_App(CodigoSalida::SinEscritura);
}

// A start-up that failed says why on standard error (its own log needs debug.txt), naming
// the file or server, where, and what is wrong, and ends for the watchdog to try again.
void FinSinInicio(const QString& motivo) {
  const QString texto =
      motivo.isEmpty() ? QStringLiteral("the lock database could not be opened") : motivo;
  std::fprintf(stderr, "Start-up failed: %s\n", qPrintable(texto));
  std::fflush(stderr);
  Salir_App(CodigoSalida::SinBaseDatos);
}

void Escucha(slForm& formulario) {
  const qint32 puerto = Ajustes().PuertoSocket;
  QString motivo = QStringLiteral("port out of range");
  // A program that stays up deaf is never restarted by the watchdog: it ends instead.
  if (puerto <= 0 || puerto > 65535 || !formulario.Escucha(static_cast<quint16>(puerto), &motivo)) {
    GrabaError(QStringLiteral("Main"), RtError(Errores::ErrorInterno, QStringLiteral("Cannot listen on port ") +
                                                                          QString::number(puerto) + QStringLiteral(": ") + motivo));
    std::fprintf(stderr, "Cannot listen on port %d: %s\n", puerto, qPrintable(motivo));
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
          std::fprintf(stderr, "%s is already running (%s)\n", qPrintable(NombrePrograma()), qPrintable(otras));
          Salir_App(CodigoSalida::YaEnMarcha);
        }
      }) || p.Saliendo) {
    return;
  }
  // A database file that is missing, or a server connection that is lost and cannot be
  // restored, ends the program: the watchdog starts it again.
  FijaSalidaInmediata([] { FinProceso(CodigoSalida::SinBaseDatos); });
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
  if (!Paso([] { InicializaAplicacion(); })) return;
  // Before the status: a database that opened read-only may have failed the initialisation.
  if (!Paso([] {
        const QString texto = FalloEscrituraBD();
        if (!texto.isEmpty()) FinSinEscritura(texto);
      }) || p.Saliendo) {
    return;
  }
  if (Ajustes().EstadoInicio == 27) {
    FinSinInicio(Ajustes().MotivoInicio);
    return;
  }
  if (!Paso([&] { Escucha(formulario); }) || p.Saliendo) return;
  const QString cambios = retencion->Aplica();
  retencion.reset();
  if (!cambios.isEmpty()) {
    FinSinInicio(cambios);
    return;
  }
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
  if (OperacionTarjetaEnCurso()) {
    // A card operation is on the stack (the stop arrived while it pumped events): it makes
    // no further card and answers its PMS with a failure; the stop goes on once it ends.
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
