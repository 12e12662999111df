#include "issuing/clsGrabacion.h"

#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/AnotadorPeticion.h"
#include "issuing/CamposHuesped.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/CargaTipo.h"
#include "issuing/DesenlacePeticion.h"
#include "issuing/EstadoEmision.h"
#include "issuing/GrabaTarjeta.h"
#include "issuing/PreparaDatosTarjeta.h"
#include "issuing/ServicioEncoder.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/CadenasAreas.h"
#include "lockdb/Checkin.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/GruposCamas.h"
#include "lockdb/ZR_DB.h"
#include "platform/Espera.h"
#include "shared/EstadoPrograma.h"
#include "shared/FechaHora.h"
#include "shared/FechaTarjeta.h"
#include "shared/Log.h"
#include "shared/MascaraPistas.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <functional>
#include <utility>

namespace {

const QString kProcedimiento = QStringLiteral("TarjetaUsuario");
constexpr qint64 kNochesMaximas = 32767;

// Whether the card's sequence is the next number of the room's counter: a new card (any
// issue kind but a duplicate) of an "L" lock outside room groups and without beds.
bool CuentaSecuencia(bool grupo, bool camas, const QString& tipoDispositivo) {
  return EstadoEmisionActual().ResultadoTipo != QLatin1String("D") && !grupo && !camas &&
         tipoDispositivo == QLatin1String("L");
}

// Sequence of the card: the room's current one for a duplicate, a room group or a room
// with beds (they share cards); the next number of the counter of an "L" lock, taken for
// this request alone before any card is made; otherwise the minutes since 2000 in hex,
// which grows with every new card.
QString EligeSecuencia(const QString& habitacion, bool grupo, bool camas, const QString& tipoDispositivo) {
  if (CuentaSecuencia(grupo, camas, tipoDispositivo)) return TomaSecuenciaHabitacion(habitacion);
  if (EstadoEmisionActual().ResultadoTipo == QLatin1String("D") || grupo || camas) return SecuenciaHabitacion(habitacion);
  return MinutosDesde2000Hex(Ahora());
}

// A site whose settings name no encoder type there is makes no card: which setting says what.
QString SinGrabador() {
  if (Ajustes().SistemaQuilta || TipoGrabadorDe(Ajustes().TipoGrabador) != nullptr) return QString();
  return QStringLiteral("%1 is %2, which names no encoder").arg(Ajustes().OrigenTipoGrabador).arg(Ajustes().TipoGrabador);
}

// A failure of the request in the error log; a server lost on the way is named, as the
// engine's own text does not say which.
void GrabaFallo(const RtError& e) {
  GrabaError(kProcedimiento, e, ModoMySQL() && EsConexionPerdida(e.Numero) ? PalabrasBaseDatosPerdida() : QString());
}

// A stay keeps its nights as a 16-bit count: a longer one could not be recorded as it is,
// so it is refused before any card, in words; "" when the stay fits (or its dates are
// no dates, which the card operation itself reports).
QString EstanciaDemasiadoLarga(const QString& entrada, const QString& salida) {
  qint64 noches = 0;
  try {
    noches = FechaDeAAAAMMDD(entrada).daysTo(FechaDeAAAAMMDD(salida));
  } catch (...) {
    return QString();
  }
  if (noches <= kNochesMaximas) return QString();
  return QStringLiteral("a stay of %1 nights, from %2 to %3, is longer than the %4 nights a stay can be recorded with")
      .arg(noches)
      .arg(FechaDeAAAAMMDD(entrada).toString(QStringLiteral("dd/MM/yyyy")), FechaDeAAAAMMDD(salida).toString(QStringLiteral("dd/MM/yyyy")))
      .arg(kNochesMaximas);
}

}  // namespace

ResultadoPeticion clsGrabacion::TarjetaUsuario(DatosPeticionHuesped& peticion) {
  QVariant& RoomNo = peticion.RoomNo;
  QString& DateIn = peticion.DateIn;
  const QString& TimeIn = peticion.TimeIn;
  const QString& DateOut = peticion.DateOut;
  const QString& TimeOut = peticion.TimeOut;
  const QVariant& RoomNo2 = peticion.RoomNo2;
  const QVariant& RoomNo3 = peticion.RoomNo3;
  const QString& CommonDoors = peticion.CommonDoors;
  const qint16 CardQty = peticion.CardQty;
  const QString& Track2 = peticion.Track2;
  const QString& SeqMode = peticion.SeqMode;
  const QString& ShowMessage = peticion.ShowMessage;
  const QString& UserHost = peticion.UserHost;
  QString& StringToWrite = peticion.StringToWrite;
  EstadoPrograma& estado = Estado();
  EstadoEmision& emision = EstadoEmisionActual();
  // Each step records here what it did, as it happens; the status and the words come from
  // it alone.
  DesenlacePeticion desenlace;
  desenlace.pedidas = CardQty;
  AnotadorPeticion anotador(desenlace);
  QString habitacion;
  bool secuenciaTomada = false;   // the room's counter gave its number before the cards
  // Whether the room holds the new minute count the cards carry. Each write of it says what
  // it left; one inside the stay's transaction that is then undone is followed by one of its
  // own (InsertaCheckin), which says what the database kept.
  bool secuenciaGuardada = false;
  ResultadoPeticion resultado;
  const auto termina = [&] {
    resultado.Dice(desenlace);
    // The operation's result text comes from the outcome alone: its words, or where the
    // status says it all (a time-out, a cancel) the reason the step that stopped gave.
    resultado.texto = DichoPeticion{0, resultado.palabras.isEmpty() ? desenlace.porque : resultado.palabras}.Frase();
    estado.TextoResultadoOperacion = resultado.texto;
    // A new minute count that the cards made carry and the room's row does not.
    const bool faltaSecuencia = emision.ResultadoTipo == QLatin1String("N") && !secuenciaTomada &&
                                !desenlace.hechas.empty() && !secuenciaGuardada;
    NombraTarjetas(desenlace, habitacion, faltaSecuencia);
    resultado.uid = peticion.UIDCard;
    resultado.imagen = StringToWrite;
    return resultado;
  };
  try {
    estado.TextoResultadoOperacion.clear();
    estado.TiempoAgotado = false;
    estado.Cancelado = false;
    peticion.UIDCard.clear();
    emision.Pista2Actual = Track2;

    estado.MostrarMensajes = CardQty > 1 ? QStringLiteral("1") : ShowMessage;
    // The in-memory card image is the answer itself: nobody is at an encoder.
    if (CapacidadesGrabadorActual().imagenEsRespuesta) estado.MostrarMensajes = QStringLiteral("0");
    estado.AvisoTarjetaMostrado = false;

    estado.UsuarioActual = UserHost.isEmpty() ? QStringLiteral("IFC") : QStringLiteral("IFC_") + UserHost;
    peticion.ReaderNo = 1;

    if (SeqMode == QLatin1String("N")) {
      emision.ResultadoTipo = QStringLiteral("N");
    } else if (SeqMode == QLatin1String("C")) {
      emision.ResultadoTipo = QStringLiteral("D");
    } else {
      emision.ResultadoTipo.clear();
      CargaTipo(QStringLiteral("H"));
    }

    habitacion = FormatoHabitacion(TextoNz(RoomNo));
    if (!ExisteHabitacion(habitacion)) {
      QString porAlias;
      if (!HabitacionDeAlias(TextoNz(RoomNo), porAlias)) {
        desenlace.parada = DesenlacePeticion::Parada::HabitacionDesconocida;
        desenlace.porque = EnmascaraPistas(TextoNz(RoomNo));
        return termina();
      }
      habitacion = HabitacionConMascara(porAlias);
    }
    if (HabitacionPrivada(habitacion)) {
      desenlace.parada = DesenlacePeticion::Parada::HabitacionPrivada;
      desenlace.porque = habitacion;
      return termina();
    }
    estado.HabitacionActual = habitacion;
    // Checked before the room's number is taken: no card can be made.
    if (const QString sinGrabador = SinGrabador(); !sinGrabador.isEmpty()) {
      GrabaError(kProcedimiento, QStringLiteral("No encoder: ") + sinGrabador);
      desenlace.parada = DesenlacePeticion::Parada::SinGrabador;
      desenlace.porque = sinGrabador;
      return termina();
    }

    // A date that is none is named with its parameter and value before any card is made:
    // the date functions' own words would name neither.
    for (const auto& [nombre, valor] : {std::pair{"DateIn", DateIn}, std::pair{"DateOut", DateOut}}) {
      if (valor == QLatin1String("00000000")) continue;
      try {
        FechaDeAAAAMMDD(valor);
      } catch (...) {
        throw RtError(Errores::TiposNoCoinciden,
                      QStringLiteral("%1 '%2' is no date (yyyymmdd)").arg(QLatin1String(nombre), EnmascaraPistas(valor)),
                      kProcedimiento);
      }
    }
    if (DateIn == QLatin1String("00000000")) {
      bool numero = false;
      const qlonglong salida = DateOut.toLongLong(&numero);
      if (!numero) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: '%1'").arg(EnmascaraPistas(DateOut)));
      DateIn = QString::number(salida - 1);
    }
    if (const QString larga = EstanciaDemasiadoLarga(DateIn, DateOut); !larga.isEmpty()) {
      GrabaError(kProcedimiento, QStringLiteral("Request refused: ") + larga);
      desenlace.parada = DesenlacePeticion::Parada::DatosRechazados;
      desenlace.porque = larga;
      return termina();
    }

    const int grupo = GrupoDeHabitacion(habitacion);
    const QString mascaraGrupo =
        grupo != 0 ? MascaraGrupoDeHabitaciones(habitacion + u',' + TextoNz(RoomNo2)) : QString();
    const QString tipoDispositivo = TextoNz(CampoHabitacion(habitacion, QStringLiteral("TipoDispositivo")));
    const QString uidDispositivo = TextoNz(CampoHabitacion(habitacion, QStringLiteral("uiddsp")));
    const bool camas = CamasDeHabitacion(habitacion);
    secuenciaTomada = CuentaSecuencia(grupo != 0, camas, tipoDispositivo);
    const QString secuencia = EligeSecuencia(habitacion, grupo != 0, camas, tipoDispositivo);

    DatosHuesped datos;
    datos.codigoHotel = Ajustes().CodigoHotel;
    datos.habitacion = habitacion;
    datos.habitacionTarjeta = grupo != 0 ? PrimeraHabitacionGrupo(grupo) + mascaraGrupo : habitacion;
    datos.fechaEntrada = DateIn;
    datos.horaEntrada = TimeIn;
    datos.fechaSalida = DateOut;
    datos.horaSalida = TimeOut;
    const bool aFichero = StringToWrite == QLatin1String("file:") && Ajustes().SistemaQuilta;
    datos.codigo = aFichero ? QStringLiteral("01_EMAIL") : QStringLiteral("01");
    datos.secuencia = secuencia;
    datos.mascaraAreas = Mascara_Areas(CommonDoors);
    datos.listaAreas = Lista_Areas(CommonDoors);
    datos.listaAscensores = Lista_Ascensores(CommonDoors);
    datos.horarioVerano = Es_Horario_Verano();
    datos.tipoDispositivo = tipoDispositivo;
    datos.uidDispositivo = uidDispositivo;
    datos.resultadoTipo = emision.ResultadoTipo;
    LlenaCamposHuesped(datos);

    PreparaDatosTarjeta();

    for (int i = 1; i <= CardQty; ++i) {
      if (i > 1) {
        // Between two cards the program answers its other connections and hears a stop;
        // a stop leaves the cards not made unmade, and the request is not a success.
        AtiendeEventosPendientes();
        if (estado.SalidaPedida) {
          GrabaError(kProcedimiento, QStringLiteral("The program is ending: %1 of %2 cards made").arg(i - 1).arg(CardQty));
          desenlace.parada = DesenlacePeticion::Parada::Terminando;
          desenlace.tarjeta = i;
          break;
        }
        estado.AvisoTarjetaMostrado = false;
      }
      anotador.Empieza(i);
      if (!GrabaTarjeta(static_cast<qint16>(i))) {
        anotador.NoHecha(estado.Cancelado        ? DesenlacePeticion::Parada::Cancelado
                         : estado.TiempoAgotado ? DesenlacePeticion::Parada::TiempoAgotado
                                                : DesenlacePeticion::Parada::TarjetaNoEscrita);
        break;
      }
      peticion.UIDCard = Grabador().UIDTarjeta;
      peticion.UIDCard.remove(u' ');
      anotador.Hecha(peticion.UIDCard);
      if (StringToWrite == QLatin1String("file:") && Ajustes().SistemaQuilta)
        StringToWrite = LeeFicheroResultado();
      else if (CapacidadesGrabadorActual().imagenEsRespuesta)
        StringToWrite = RAW_ObtenerImagen();
      if (StringToWrite == QLatin1String("file:")) StringToWrite.clear();
    }

    // A new sequence cancels the room's earlier cards at the lock only once a card that
    // carries it exists; with no card written the guest's cards must keep working. A
    // counter's number was stored as it was taken; a minute count is stored only above the
    // room's, which a request begun later may have stored already.
    std::function<void()> guardaSecuencia;
    if (emision.ResultadoTipo == QLatin1String("N") && !desenlace.hechas.empty() && !secuenciaTomada)
      guardaSecuencia = [&] {
        secuenciaGuardada = false;
        SubeSecuenciaHabitacion(habitacion, secuencia.rightJustified(8, u'0'));
        secuenciaGuardada = true;
      };

    emision.Pista2Actual.clear();
    // The sequence shares the stay's transaction (one disk sync); it is kept when the stay fails.
    // Cards exist by now: a failure to record them is told as such, card by card. The stay
    // tells the request itself what became of it.
    try {
      if (desenlace.parada == DesenlacePeticion::Parada::Ninguna) {
        InsertaCheckin(habitacion, DateIn, TimeIn, DateOut, TimeOut, TextoNz(RoomNo2), TextoNz(RoomNo3),
                       CamposTarjeta[12] + QStringLiteral(" 000"), CardQty, secuencia, guardaSecuencia);
      } else if (guardaSecuencia) {
        guardaSecuencia();
      }
    } catch (...) {
      if (desenlace.hechas.empty()) throw;
      const RtError e = CapturaError();
      RF_Desconectar();
      GrabaFallo(e);
      anotador.Fallo(e);
      anotador.CompruebaServidor();
      return termina();
    }
    RF_Desconectar();
    // A request that did not end well (a card not made, log rows missing), or that met the
    // server gone on the way, asks whether the server still answers.
    if (desenlace.parada != DesenlacePeticion::Parada::Ninguna || desenlace.FilasIncompletas() ||
        desenlace.baseDatosPerdida)
      anotador.CompruebaServidor();
    // A card not made because the database went away is a lost connection, not a refusal.
    if (desenlace.baseDatosPerdida && desenlace.parada != DesenlacePeticion::Parada::Ninguna &&
        desenlace.porque.isEmpty())
      desenlace.porque = PalabrasBaseDatosPerdida();
    return termina();
  } catch (...) {
    const RtError e = CapturaError();
    RF_Desconectar();
    emision.Pista2Actual.clear();
    GrabaFallo(e);
    // The error just logged, as the error log keeps it (no track in clear).
    resultado.error = {kProcedimiento, QString::number(e.Numero), EnmascaraPistas(e.Descripcion)};
    anotador.Fallo(e);
    anotador.CompruebaServidor();
    desenlace.parada = desenlace.baseDatosPerdida                 ? DesenlacePeticion::Parada::BaseDatosPerdida
                       : EsBloqueoBD(e.Numero)                        ? DesenlacePeticion::Parada::BloqueoAjeno
                                                                    : DesenlacePeticion::Parada::FalloInterno;
    // A card made before the failure stays among the cards made.
    desenlace.tarjeta = anotador.TarjetaEnCurso();
    desenlace.porque = PalabrasDeError(e);
    return termina();
  }
}
