#include "pmslink/api/clsPrincipal.h"

#include "encoders/OperacionesTarjeta.h"
#include "issuing/OperacionTarjeta.h"
#include "issuing/clsGrabacion.h"
#include "lockdb/AjustesSitio.h"
#include "pmslink/api/InicializaAplicacion.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QFileInfo>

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

// A card read through the issuing object, as the only card operation in progress; a read
// that fails is logged under its procedure and answers 1.
qint16 Lectura(const QString& procedimiento, const std::function<qint16(clsGrabacion&)>& lectura) {
  if (Ocupado(procedimiento)) return 1;
  GuardaOperacionTarjeta guarda;
  try {
    InicializaAplicacion();
    clsGrabacion grabacion;
    return lectura(grabacion);
  } catch (...) {
    GrabaError(procedimiento, CapturaError());
    return 1;
  }
}

// The magnetic track 2 may hold a guest's card data: the trace keeps only its length.
QString Enmascarado(const QString& texto) { return QString(texto.size(), u'*'); }

void Traza(const QVariant& RoomNo, const QString& DateIn, const QString& TimeIn, const QString& DateOut,
           const QString& TimeOut, const QVariant& RoomNo2, const QVariant& RoomNo3, const QString& SafeBox,
           const QString& CommonDoors, qint16 CardQty, qint16 ReaderNo, const QString& Track2,
           const QString& SeqMode, const QString& ShowMessage, const QString& UserHost, const QString& UIDCard) {
  if (!QFileInfo::exists(RutaPrograma(QStringLiteral("debug2.txt")))) return;
  const QString linea = QStringLiteral("RoomNo=") + TextoNz(RoomNo) + QStringLiteral(" ;DateIn=") + DateIn +
                        QStringLiteral(" ;TimeIn=") + TimeIn + QStringLiteral(" ;DateOut=") + DateOut +
                        QStringLiteral(" ;TimeOut=") + TimeOut + QStringLiteral(" ;RoomNo2=") + TextoNz(RoomNo2) +
                        QStringLiteral(" ;RoomNo3=") + TextoNz(RoomNo3) + QStringLiteral(" ;SafeBox=") + SafeBox +
                        QStringLiteral(" ;CommonDoors=") + CommonDoors + QStringLiteral(" ;CardQty=") +
                        QString::number(CardQty) + QStringLiteral(" ;ReaderNo=") + QString::number(ReaderNo) +
                        QStringLiteral(" ;Track2=") + Enmascarado(Track2) + QStringLiteral(" ;SeqMode=") + SeqMode +
                        QStringLiteral(" ;ShowMessage=") + ShowMessage + QStringLiteral(" ;UserHost=") + UserHost +
                        QStringLiteral(" ;UIDCard=") + UIDCard + QStringLiteral(" ;App.Path=") + CarpetaPrograma();
  GrabaLog(QStringLiteral("TarjetaUsuario"), linea);
}

}  // namespace

clsPrincipal::~clsPrincipal() {
  try {
    RF_Desconectar();
  } catch (...) {
  }
}

qint16 clsPrincipal::InterZR2_GuestCard(QVariant& RoomNo, QString& DateIn, QString& TimeIn, QString& DateOut,
                                        QString& TimeOut, QVariant& RoomNo2, QVariant& RoomNo3, QString& SafeBox,
                                        QString& CommonDoors, qint16& CardQty, qint16& ReaderNo, QString& Track2,
                                        QString& SeqMode, QString& ShowMessage, QString& UserHost,
                                        QString& UIDCard, QString& StringToWrite) {
  const QString procedimiento = QStringLiteral("TarjetaUsuario");
  if (Ocupado(procedimiento)) return 99;
  GuardaOperacionTarjeta guarda;
  std::unique_ptr<clsGrabacion> grabacion;
  try {
    Traza(RoomNo, DateIn, TimeIn, DateOut, TimeOut, RoomNo2, RoomNo3, SafeBox, CommonDoors, CardQty, ReaderNo,
          Track2, SeqMode, ShowMessage, UserHost, UIDCard);
    // Every operation works with freshly read settings, an open database and a reset key list.
    InicializaAplicacion();
    grabacion = std::make_unique<clsGrabacion>();
    if (Ajustes().EstadoInicio != 0) {
      InicializaAplicacion();
      if (Ajustes().EstadoInicio != 0) return Ajustes().EstadoInicio;
    }
    if (ShowMessage.isEmpty()) ShowMessage = QStringLiteral("1");

    const QString modo = Ajustes().AppNombre.toUpper();
    qint16 resultado;
    if (modo == QLatin1String("HABITALIS")) {
      resultado = grabacion->TarjetaUsuario(RoomNo, DateIn, TimeIn, DateOut, TimeOut, RoomNo2, RoomNo3, SafeBox,
                                            CommonDoors, CardQty, ReaderNo, Track2, SeqMode, ShowMessage, UserHost,
                                            UIDCard, StringToWrite);
      GrabaLogDatos(procedimiento, QString::number(resultado), Estado().TextoResultadoOperacion, QString());
    } else if (modo == QLatin1String("QUORVEL")) {
      resultado = grabacion->ImprimeTicket(RoomNo, DateOut, TimeOut, ShowMessage, UserHost);
      GrabaLogDatos(QStringLiteral("ImprimeTicket"), QString::number(resultado),
                    Estado().TextoResultadoOperacion, QString());
    } else {
      // Neither card nor ticket mode: nothing is issued, and the PMS must not hear "OK".
      GrabaError(procedimiento, RtError(Errores::LlamadaNoValida,
                                        QStringLiteral("Unknown product mode AppNombre '%1'").arg(Ajustes().AppNombre)));
      resultado = 99;
    }
    return resultado;
  } catch (...) {
    const RtError e = CapturaError();
    grabacion.reset();
    GrabaError(procedimiento, e);
    return 27;
  }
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
