#include "issuing/clsGrabacion.h"

#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/CamposHuesped.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/CargaTipo.h"
#include "issuing/EstadoEmision.h"
#include "issuing/GrabaTarjeta.h"
#include "issuing/PreparaDatosTarjeta.h"
#include "issuing/ServicioEncoder.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/CadenasAreas.h"
#include "lockdb/Checkin.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/GruposCamas.h"
#include "lockdb/LogOperacion.h"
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

#include <QStringList>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString kProcedimiento = QStringLiteral("TarjetaUsuario");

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

// A card that was made: it opens its room whatever happens to its records afterwards.
struct TarjetaHecha {
  int numero;
  QString uid;
  bool sinFilasLog;  // its operation-log rows did not go in
};

// Each card made whose records did not all go in, named where an operator will look (the
// error log, and standard error, which the service's journal keeps even when the disk that
// holds the logs is full): its room, UID and validity, and what is missing.
void NombraTarjetasSinRegistro(const std::vector<TarjetaHecha>& hechas, int pedidas, const QString& habitacion,
                               bool sinEstancia, bool secuenciaTomada) {
  const QString validez = QStringLiteral("valid from %1 %2 to %3 %4")
                              .arg(CamposTarjeta[2], CamposTarjeta[4], CamposTarjeta[5], CamposTarjeta[7]);
  for (const TarjetaHecha& t : hechas) {
    QStringList falta;
    if (t.sinFilasLog) falta << QStringLiteral("its operation-log rows");
    if (sinEstancia)
      falta << (secuenciaTomada ? QStringLiteral("the stay") : QStringLiteral("the stay and the room's sequence"));
    if (falta.isEmpty()) continue;
    const QString linea = QStringLiteral("Card %1 of %2 made and not recorded (%3): room %4, UID %5, %6")
                              .arg(t.numero)
                              .arg(pedidas)
                              .arg(falta.join(QStringLiteral(", ")), habitacion,
                                   t.uid.isEmpty() ? QStringLiteral("none reported") : t.uid, validez);
    GrabaError(kProcedimiento, linea);
    std::fprintf(stderr, "%s\n", qPrintable(linea));
  }
  std::fflush(stderr);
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
  ResultadoPeticion resultado;
  const auto termina = [&](qint16 estadoFinal) {
    resultado.estado = estadoFinal;
    resultado.texto = Estado().TextoResultadoOperacion;
    resultado.uid = peticion.UIDCard;
    resultado.imagen = StringToWrite;
    return resultado;
  };
  EstadoPrograma& estado = Estado();
  EstadoEmision& emision = EstadoEmisionActual();
  qint16 status = 0;
  try {
    estado.TextoResultadoOperacion.clear();
    estado.TiempoAgotado = false;
    estado.Cancelado = false;
    peticion.UIDCard.clear();
    emision.Pista2Actual = Track2;
    emision.TarjetasGrabadas = 0;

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

    QString habitacion = FormatoHabitacion(TextoNz(RoomNo));
    if (!ExisteHabitacion(habitacion)) {
      QString porAlias;
      if (!HabitacionDeAlias(TextoNz(RoomNo), porAlias)) {
        estado.TextoResultadoOperacion = QStringLiteral("Room not found: ") + EnmascaraPistas(TextoNz(RoomNo));
        return termina(EstadoPeticion::NoHecho);
      }
      habitacion = HabitacionConMascara(porAlias);
    }
    if (HabitacionPrivada(habitacion)) {
      estado.TextoResultadoOperacion = QStringLiteral("Private room: ") + habitacion;
      return termina(EstadoPeticion::NoHecho);
    }
    estado.HabitacionActual = habitacion;

    if (DateIn == QLatin1String("00000000")) {
      bool numero = false;
      const qlonglong salida = DateOut.toLongLong(&numero);
      if (!numero) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: '%1'").arg(EnmascaraPistas(DateOut)));
      DateIn = QString::number(salida - 1);
    }

    const int grupo = GrupoDeHabitacion(habitacion);
    const QString mascaraGrupo =
        grupo != 0 ? MascaraGrupoDeHabitaciones(habitacion + u',' + TextoNz(RoomNo2)) : QString();
    const QString tipoDispositivo = TextoNz(CampoHabitacion(habitacion, QStringLiteral("TipoDispositivo")));
    const QString uidDispositivo = TextoNz(CampoHabitacion(habitacion, QStringLiteral("uiddsp")));
    const bool camas = CamasDeHabitacion(habitacion);
    const bool secuenciaTomada = CuentaSecuencia(grupo != 0, camas, tipoDispositivo);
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

    emision.TodoGrabado = true;
    std::vector<TarjetaHecha> hechas;
    for (int i = 1; i <= CardQty; ++i) {
      if (i > 1) {
        // Between two cards the program answers its other connections and hears a stop;
        // a stop leaves the cards not made unmade, and the request is not a success.
        AtiendeEventosPendientes();
        if (estado.SalidaPedida) {
          GrabaError(kProcedimiento, QStringLiteral("The program is ending: %1 of %2 cards made").arg(i - 1).arg(CardQty));
          emision.TodoGrabado = false;
          break;
        }
        estado.AvisoTarjetaMostrado = false;
      }
      const quint64 filasPerdidas = FilasLogNoEscritas();
      if (!GrabaTarjeta(static_cast<qint16>(i))) {
        emision.TodoGrabado = false;
        break;
      }
      ++emision.TarjetasGrabadas;
      peticion.UIDCard = Grabador().UIDTarjeta;
      peticion.UIDCard.remove(u' ');
      hechas.push_back({i, peticion.UIDCard, FilasLogNoEscritas() != filasPerdidas});
      if (StringToWrite == QLatin1String("file:") && Ajustes().SistemaQuilta)
        StringToWrite = LeeFicheroResultado();
      else if (CapacidadesGrabadorActual().imagenEsRespuesta)
        StringToWrite = RAW_ObtenerImagen();
      if (StringToWrite == QLatin1String("file:")) StringToWrite.clear();
    }

    if (!emision.TodoGrabado) status = EstadoPeticion::NoHecho;
    if (estado.TiempoAgotado) status = EstadoPeticion::TiempoAgotado;
    if (estado.Cancelado) status = EstadoPeticion::Cancelado;

    // A new sequence cancels the room's earlier cards at the lock only once a card that
    // carries it exists; with no card written the guest's cards must keep working. A
    // counter's number was stored as it was taken; a minute count is stored only above the
    // room's, which a request begun later may have stored already.
    std::function<void()> guardaSecuencia;
    if (emision.ResultadoTipo == QLatin1String("N") && emision.TarjetasGrabadas > 0 && !secuenciaTomada)
      guardaSecuencia = [&] { SubeSecuenciaHabitacion(habitacion, secuencia.rightJustified(8, u'0')); };

    emision.Pista2Actual.clear();
    // The sequence shares the stay's transaction (one disk sync); it is kept when the stay fails.
    // Cards exist by now: a failure to record them is told as such, card by card.
    try {
      if (status == EstadoPeticion::Hecho)
        InsertaCheckin(habitacion, DateIn, TimeIn, DateOut, TimeOut, TextoNz(RoomNo2), TextoNz(RoomNo3),
                       CamposTarjeta[12] + QStringLiteral(" 000"), CardQty, secuencia, guardaSecuencia);
      else if (guardaSecuencia)
        guardaSecuencia();
    } catch (...) {
      if (hechas.empty()) throw;
      const RtError e = CapturaError();
      RF_Desconectar();
      GrabaError(kProcedimiento, e);
      NombraTarjetasSinRegistro(hechas, CardQty, habitacion, true, secuenciaTomada);
      const qsizetype n = static_cast<qsizetype>(hechas.size());
      resultado.detalle = (n == 1 ? QStringLiteral("1 card made and not recorded: ")
                                  : QStringLiteral("%1 cards made and not recorded: ").arg(n)) +
                          e.Descripcion;
      estado.TextoResultadoOperacion = resultado.detalle;
      // The words above are the answer's text: no procedure name and error number before them.
      resultado.error = ErrorPeticion{};
      return termina(ModoMySQL() && EsConexionPerdida(e.Numero) ? EstadoPeticion::SinBaseDatos
                                                                 : EstadoPeticion::FalloInterno);
    }
    NombraTarjetasSinRegistro(hechas, CardQty, habitacion, false, secuenciaTomada);

    RF_Desconectar();
    return termina(status);
  } catch (...) {
    const RtError e = CapturaError();
    RF_Desconectar();
    emision.Pista2Actual.clear();
    GrabaError(kProcedimiento, e);
    resultado.error = UltimoErrorRegistrado();
    const bool sinBase =
        e.Numero == 0 || e.Numero == Errores::ObjetoNoFijado || (ModoMySQL() && EsConexionPerdida(e.Numero));
    return termina(sinBase ? EstadoPeticion::SinBaseDatos : EstadoPeticion::FalloInterno);
  }
}
