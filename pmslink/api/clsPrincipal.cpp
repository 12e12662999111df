#include "pmslink/api/clsPrincipal.h"

#include "encoders/OperacionesTarjeta.h"
#include "issuing/OperacionTarjeta.h"
#include "issuing/ResultadoPeticion.h"
#include "issuing/clsGrabacion.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "pmslink/api/InicializaAplicacion.h"
#include "pmslink/api/LimiteTarjetas.h"
#include "shared/AmbitoPeticion.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/MascaraPistas.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <optional>
#include <utility>

namespace {

std::function<std::unique_ptr<clsPrincipal>()>& Fabrica() {
  static std::function<std::unique_ptr<clsPrincipal>()> fabrica;
  return fabrica;
}

// A second card operation must not start while one waits for its card: it would
// reinitialise the settings and keys under the first.
bool Ocupado(const QString& procedimiento) {
  if (!OperacionTarjetaEnCurso()) return false;
  GrabaError(procedimiento,
             RtError(Errores::LlamadaNoValida, QStringLiteral("Another card operation is in progress")));
  return true;
}

// Once the program is ending no card operation starts: the request fails at once, before
// the settings, the database or the encoder are touched, and no card is made.
bool Parando(const QString& procedimiento) {
  if (!Estado().SalidaPedida) return false;
  GrabaError(procedimiento,
             RtError(Errores::LlamadaNoValida, QStringLiteral("The program is ending: the request is not run")));
  return true;
}

// The magnetic track 2 may hold a guest's card data: the trace keeps only its length.
QString Enmascarado(const QString& texto) { return QString(texto.size(), u'*'); }

// The request's values, each masked within its own bounds before they are joined: in the
// joined line a value's end is no longer seen (a card number and its "D" cut short by the
// field's end read as text going on).
void Traza(const DatosPeticionHuesped& p) {
  if (!QFileInfo::exists(RutaPrograma(QStringLiteral("debug2.txt")))) return;
  const std::pair<const char*, QString> valores[] = {
      {"RoomNo", TextoNz(p.RoomNo)},   {"DateIn", p.DateIn},
      {"TimeIn", p.TimeIn},            {"DateOut", p.DateOut},
      {"TimeOut", p.TimeOut},          {"RoomNo2", TextoNz(p.RoomNo2)},
      {"RoomNo3", TextoNz(p.RoomNo3)}, {"SafeBox", p.SafeBox},
      {"CommonDoors", p.CommonDoors},  {"CardQty", QString::number(p.CardQty)},
      {"ReaderNo", QString::number(p.ReaderNo)}, {"Track2", Enmascarado(p.Track2)},
      {"SeqMode", p.SeqMode},          {"ShowMessage", p.ShowMessage},
      {"UserHost", p.UserHost},        {"UIDCard", p.UIDCard},
      {"App.Path", CarpetaPrograma()},
  };
  QString linea;
  for (const auto& [nombre, valor] : valores) {
    if (!linea.isEmpty()) linea += QStringLiteral(" ;");
    linea += QLatin1String(nombre) + u'=' + EnmascaraPistas(valor);
  }
  GrabaLog(QStringLiteral("TarjetaUsuario"), linea);
}

}  // namespace

// What one request holds from its start to its end: the request's one reading of the
// settings and the one card operation of the process.
struct clsPrincipal::Peticion {
  AmbitoPeticion ambito;
  std::optional<GuardaOperacionTarjeta> guarda;
  ResultadoPeticion inicio;
};

clsPrincipal::clsPrincipal() = default;

clsPrincipal::~clsPrincipal() {
  try {
    RF_Desconectar();
  } catch (...) {
  }
}

ResultadoPeticion clsPrincipal::IniciaPeticion(const QString& procedimiento) {
  if (peticion_) return peticion_->inicio;
  peticion_ = std::make_unique<Peticion>();
  ResultadoPeticion& r = peticion_->inicio;
  r.estado = EstadoPeticion::Hecho;
  DesenlacePeticion desenlace;
  const auto para = [&](DesenlacePeticion::Parada parada, const QString& porque = {}) {
    desenlace.parada = parada;
    desenlace.porque = porque;
    r.Dice(desenlace);
    r.error = UltimoErrorRegistrado();
    return r;
  };
  if (Ocupado(procedimiento)) return para(DesenlacePeticion::Parada::OtraOperacion);
  if (Parando(procedimiento)) return para(DesenlacePeticion::Parada::Terminando);
  peticion_->guarda.emplace();
  try {
    // Every request works with freshly read settings, an open database and a reset key list;
    // a failed reading is tried once more (a lost server connection is opened again there).
    InicializaAplicacion();
    // A file another program holds has been waited for already: a second reading would
    // only wait again, past the PMS's time.
    if (Ajustes().EstadoInicio != 0 && !Ajustes().BloqueoInicio) InicializaAplicacion();
  } catch (...) {
    const RtError e = CapturaError();
    GrabaError(procedimiento, e);
    Ajustes().EstadoInicio = EstadoPeticion::SinBaseDatos;
    Ajustes().MotivoInicio = PalabrasDeError(e);
  }
  if (Ajustes().EstadoInicio == 0) return r;
  // Nothing is lost: another program holds the lock database, and the PMS may ask again.
  if (Ajustes().BloqueoInicio) return para(DesenlacePeticion::Parada::BloqueoAjeno, Ajustes().MotivoInicio);
  // A server that cannot be reached is a lost connection, whether the request or the
  // operation finds it: the same message and the same end, after this request's answer.
  if (ModoMySQL() && (BaseDatos() == nullptr || !BaseDatos()->Abierta())) ConexionBDPerdida();
  // A settings file that no longer reads is named in the answer: the database is not lost.
  if (Ajustes().FalloFicheroAjustes) return para(DesenlacePeticion::Parada::AjustesIlegibles, Ajustes().MotivoInicio);
  // Nor is a database file that can no longer be written: the same answer as the request
  // whose write it refused.
  if (const QString escritura = FicheroBDNoEscribible(); !escritura.isEmpty())
    return para(DesenlacePeticion::Parada::FalloInterno, escritura);
  return para(DesenlacePeticion::Parada::BaseDatosPerdida, Ajustes().MotivoInicio);
}

void clsPrincipal::TerminaPeticion() { peticion_.reset(); }

// A card read through the issuing object, as the only card operation in progress; a read
// that fails is logged under its procedure and answers 1. The read goes on when the
// database did not open: a card can still be read.
qint16 clsPrincipal::Lectura(const QString& procedimiento, const std::function<qint16(clsGrabacion&)>& lectura) {
  const auto fin = qScopeGuard([this] { TerminaPeticion(); });
  const ResultadoPeticion inicio = IniciaPeticion(procedimiento);
  if (inicio.estado != EstadoPeticion::Hecho && inicio.estado != EstadoPeticion::SinBaseDatos) return 1;
  try {
    clsGrabacion grabacion;
    return lectura(grabacion);
  } catch (...) {
    GrabaError(procedimiento, CapturaError());
    return 1;
  }
}

ResultadoPeticion clsPrincipal::GuestCard(DatosPeticionHuesped& peticion) {
  const QString procedimiento = QStringLiteral("TarjetaUsuario");
  const auto fin = qScopeGuard([this] { TerminaPeticion(); });
  const ResultadoPeticion inicio = IniciaPeticion(procedimiento);
  if (inicio.estado != EstadoPeticion::Hecho) return inicio;
  ResultadoPeticion resultado;
  const auto para = [&](DesenlacePeticion::Parada parada, const QString& porque) {
    DesenlacePeticion desenlace;
    desenlace.parada = parada;
    desenlace.porque = porque;
    resultado.Dice(desenlace);
    resultado.error = UltimoErrorRegistrado();
    return resultado;
  };
  std::unique_ptr<clsGrabacion> grabacion;
  try {
    Traza(peticion);
    grabacion = std::make_unique<clsGrabacion>();
    if (peticion.ShowMessage.isEmpty()) peticion.ShowMessage = QStringLiteral("1");

    const QString modo = Ajustes().AppNombre.toUpper();
    if (modo == QLatin1String("HABITALIS")) {
      // The site's limit as this request read it.
      const QString motivo = MotivoRechazoTarjetas(peticion.CardQty, QStringLiteral("CardQty "));
      if (!motivo.isEmpty()) {
        GrabaError(procedimiento,
                   RtError(Errores::LlamadaNoValida, QStringLiteral("Card count refused: ") + motivo));
        return para(DesenlacePeticion::Parada::CantidadRechazada, motivo);
      }
      resultado = grabacion->TarjetaUsuario(peticion);
      GrabaLogDatos(procedimiento, QString::number(resultado.estado), Estado().TextoResultadoOperacion, QString());
    } else if (modo == QLatin1String("QUORVEL")) {
      resultado.estado = grabacion->ImprimeTicket(peticion.RoomNo, peticion.DateOut, peticion.TimeOut,
                                                  peticion.ShowMessage, peticion.UserHost);
      resultado.texto = Estado().TextoResultadoOperacion;
      GrabaLogDatos(QStringLiteral("ImprimeTicket"), QString::number(resultado.estado),
                    Estado().TextoResultadoOperacion, QString());
    } else {
      // Neither card nor ticket mode: nothing is issued, and the PMS must not hear "OK".
      const QString porque = QStringLiteral("Unknown product mode AppNombre '%1'").arg(Ajustes().AppNombre);
      GrabaError(procedimiento, RtError(Errores::LlamadaNoValida, porque));
      return para(DesenlacePeticion::Parada::FalloInterno, porque);
    }
    return resultado;
  } catch (...) {
    const RtError e = CapturaError();
    grabacion.reset();
    GrabaError(procedimiento, e);
    return para(DesenlacePeticion::Parada::BaseDatosPerdida, PalabrasDeError(e));
  }
}

qint16 clsPrincipal::InterZR2_GuestCard(QVariant& RoomNo, QString& DateIn, QString& TimeIn, QString& DateOut,
                                        QString& TimeOut, QVariant& RoomNo2, QVariant& RoomNo3, QString& SafeBox,
                                        QString& CommonDoors, qint16& CardQty, qint16& ReaderNo, QString& Track2,
                                        QString& SeqMode, QString& ShowMessage, QString& UserHost,
                                        QString& UIDCard, QString& StringToWrite) {
  DatosPeticionHuesped p{RoomNo, DateIn,     TimeIn, DateOut,  TimeOut,     RoomNo2,  RoomNo3, SafeBox, CommonDoors,
                         CardQty, ReaderNo, Track2, SeqMode, ShowMessage, UserHost, UIDCard, StringToWrite};
  const ResultadoPeticion r = GuestCard(p);
  RoomNo = p.RoomNo, DateIn = p.DateIn, TimeIn = p.TimeIn, DateOut = p.DateOut, TimeOut = p.TimeOut;
  RoomNo2 = p.RoomNo2, RoomNo3 = p.RoomNo3, SafeBox = p.SafeBox, CommonDoors = p.CommonDoors;
  CardQty = p.CardQty, ReaderNo = p.ReaderNo, Track2 = p.Track2, SeqMode = p.SeqMode;
  ShowMessage = p.ShowMessage, UserHost = p.UserHost;
  UIDCard = p.UIDCard, StringToWrite = p.StringToWrite;
  return r.estado;
}

qint16 clsPrincipal::InterZR2_ReadRoom(qint16& ReaderNo, QString& RoomNo, QString& DateIn, QString& TimeIn,
                                       QString& DateOut, QString& TimeOut, QString& Track2, QString& UserHost,
                                       QString& UIDCard) {
  return Lectura(QStringLiteral("LeeHabitacion"), [&](clsGrabacion& grabacion) {
    return grabacion.LeeHabitacion(ReaderNo, RoomNo, DateIn, TimeIn, DateOut, TimeOut, Track2, UserHost, UIDCard);
  });
}

qint16 clsPrincipal::InterZR2_ReadCard(qint16& ReaderNo, qint16& CardType, qint16& CardNo, QString& RoomNo,
                                       QString& Valid, QString& SeqNo, QString& DateIn, QString& TimeIn,
                                       QString& DateOut, QString& TimeOut, QString& Track2, QString& UserHost,
                                       QString& StringToDecode, QString& UIDCard) {
  return Lectura(QStringLiteral("LeeTarjeta"), [&](clsGrabacion& grabacion) {
    return grabacion.LeeTarjeta(ReaderNo, CardType, CardNo, RoomNo, Valid, SeqNo, DateIn, TimeIn, DateOut, TimeOut,
                                Track2, UserHost, StringToDecode, UIDCard);
  });
}

qint16 clsPrincipal::InterZR_TarjetaUsuario(QVariant& NumHab, QString& EntFec, QString& EntHor, QString& SalFec,
                                            QString& SalHor, QVariant& NumHab2, QVariant& NumHab3,
                                            QString& CajaFuerte, QString& AreasA, qint16& NumTar, qint16& NumLec,
                                            QString& Pista2, QString& TipoSec, QString& MostrarMensaje,
                                            QString& UsuarioMaquina, QString& UIDTarjeta, QString& CadenaAGrabar) {
  return InterZR2_GuestCard(NumHab, EntFec, EntHor, SalFec, SalHor, NumHab2, NumHab3, CajaFuerte, AreasA, NumTar,
                            NumLec, Pista2, TipoSec, MostrarMensaje, UsuarioMaquina, UIDTarjeta, CadenaAGrabar);
}

qint16 clsPrincipal::InterZR_LeeHabitacion(qint16& NumLec, QString& NumHab, QString& EntFec, QString& EntHor,
                                           QString& SalFec, QString& SalHor, QString& Pista2,
                                           QString& UsuarioMaquina, QString& UIDTarjeta) {
  return InterZR2_ReadRoom(NumLec, NumHab, EntFec, EntHor, SalFec, SalHor, Pista2, UsuarioMaquina, UIDTarjeta);
}

qint16 clsPrincipal::InterZR_LeeTarjeta(qint16& NumLec, qint16& TarTip, qint16& TarNum, QString& NumHab,
                                        QString& Valida, QString& NumSec, QString& EntFec, QString& EntHor,
                                        QString& SalFec, QString& SalHor, QString& Pista2, QString& UsuarioMaquina,
                                        QString& CadenaADecodificar, QString& UIDTarjeta) {
  return InterZR2_ReadCard(NumLec, TarTip, TarNum, NumHab, Valida, NumSec, EntFec, EntHor, SalFec, SalHor, Pista2,
                           UsuarioMaquina, CadenaADecodificar, UIDTarjeta);
}

std::unique_ptr<clsPrincipal> CreaPrincipal() {
  if (Fabrica()) return Fabrica()();
  return std::make_unique<clsPrincipal>();
}

void FijaFabricaPrincipal(std::function<std::unique_ptr<clsPrincipal>()> fabrica) { Fabrica() = std::move(fabrica); }
