/*
 * Turns a positional text record into a call on the card API and the outcome into a framed reply.
 * Each handler sets defaults, checks the separator count, overlays the non-empty fields, makes the
 * call through Llama and builds the answer from the values left afterwards. The count check comes
 * first, so a record of the wrong shape never reaches the API. A field that fails to convert does
 * not stop the request, while a call that throws still yields a reply.
 */
#include "pmslink/RegistrosZR.h"

#include "pmslink/PeticionesPMS.h"
#include "pmslink/api/clsPrincipal.h"
#include "pmslink/records/NumerosPMS.h"
#include "pmslink/records/RegistrosLink.h"

#include <limits>

namespace {

// Four letters and their "|" fill positions 0 to 4, so the first field starts at 5.
constexpr qsizetype kInicioCampos = 5;

// Empty values get their closing "|" too, so later ones keep their position: status 1 with an
// empty text and "7" gives "ZRRE|1||7|" before framing.
QString Respuesta(qint16 estado, const QStringList& campos) {
  QString cuerpo = QStringLiteral("ZRRE|") + QString::number(estado) + u'|';
  for (const QString& c : campos) cuerpo += c + u'|';
  return Enmarca(cuerpo);
}

QString RespuestaCuentaErronea() { return Respuesta(EstadoPeticion::CamposErroneos, {}); }

// Calls the API; a failure of the call is logged under the handler and answered with
// the internal-failure status.
template <typename F>
qint16 Llama(const QString& procedimiento, F&& llamada) {
  // Set beforehand because a throwing call never reaches the assignment inside the lambda.
  qint16 estado = EstadoPeticion::FalloInterno;
  LeeCampo(procedimiento, [&] { estado = llamada(*CreaPrincipal()); });
  return estado;
}

// The round trip through a number normalises the text: "0101" becomes "101", and a text that is no
// number becomes "0".
QString NumeroComoTexto(const QString& texto) { return QString::number(ValorEntero(texto)); }

// Hands each non-empty field up to the record's table size to the conversion (field
// numbers from 0); a conversion that fails is logged and its field keeps the default.
template <typename F>
void RecorreCampos(const QString& registro, qsizetype numeroCampos, const QString& procedimiento, F&& convierte) {
  const QStringList campos = CamposZR(registro);
  for (qsizetype n = 0; n < qMin(campos.size(), numeroCampos); ++n) {
    // Each field has its own guard, so an overflow in one leaves the following ones to be read.
    if (!campos[n].isEmpty()) LeeCampo(procedimiento, [&] { convierte(n, campos[n]); });
  }
}

}  // namespace

qint16 CuentaSeparadores(const QString& registro) {
  const qsizetype n = registro.mid(kInicioCampos).count(u'|');
  // Capped before narrowing: 65551 separators would otherwise wrap to 15 and pass as a valid
  // count.
  return static_cast<qint16>(qMin<qsizetype>(n, std::numeric_limits<qint16>::max()));
}

// Text after the last "|" is dropped: "ZRLH|1||x" gives "1" and an empty field.
QStringList CamposZR(const QString& registro) {
  QStringList campos;
  qsizetype inicio = kInicioCampos;
  for (qsizetype fin = registro.indexOf(u'|', inicio); fin >= 0; fin = registro.indexOf(u'|', inicio)) {
    campos.append(registro.mid(inicio, fin - inicio));
    inicio = fin + 1;
  }
  return campos;
}

qint16 ValorEntero(const QString& texto) {
  const auto valor = NumeroDeTexto(texto);
  return valor ? Entero16(*valor) : qint16(0);
}

QString Habitalis_TarjetaUsuario(const QString& registro, int* hechas) {
  // Cleared before any exit, so a refused record or a failed call reports no cards made.
  if (hechas != nullptr) *hechas = 0;
  const QString proc = QStringLiteral("Habitalis_TarjetaUsuario");
  QString RoomNo = QStringLiteral("0"), DateIn = QStringLiteral("00000000"), TimeIn = QStringLiteral("0000");
  QString DateOut = QStringLiteral("00000000"), TimeOut = QStringLiteral("0000");
  qint16 RoomNo2 = 0, RoomNo3 = 0, CardQty = 1, ReaderNo = 1;
  QString SafeBox = QStringLiteral("0"), CommonDoors = QStringLiteral("00000000"), Track2;
  QString SeqMode = QStringLiteral("D"), ShowMessage = QStringLiteral("0"), UserHost, UIDCard, StringToWrite;
  const qint16 separadores = CuentaSeparadores(registro);
  // 15 fields end at UserHost; 17 add UIDCard and StringToWrite. The refusal keeps the three value
  // places of a normal reply, all empty.
  if (separadores != 15 && separadores != 17) return Respuesta(EstadoPeticion::CamposErroneos, {QString(), QString(), QString()});

  // Both tables are indexed by field number, and a null here means the target is in enteros. A new
  // field must move both tables, the limit of 17 and the accepted counts together.
  QString* textos[] = {&RoomNo, &DateIn, &TimeIn, &DateOut, &TimeOut, nullptr, nullptr, &SafeBox, &CommonDoors,
                       nullptr, nullptr, &Track2, &SeqMode, &ShowMessage, &UserHost, &UIDCard, &StringToWrite};
  // Shorter than textos, hence the n < 11 test before it is indexed.
  qint16* enteros[] = {nullptr, nullptr, nullptr, nullptr, nullptr, &RoomNo2, &RoomNo3, nullptr, nullptr,
                       &CardQty, &ReaderNo};
  RecorreCampos(registro, 17, proc, [&](qsizetype n, const QString& c) {
    if (n == 0) {
      RoomNo = NumeroComoTexto(c);
    } else if (n < 11 && enteros[n] != nullptr) {
      *enteros[n] = ValorEntero(c);
    } else {
      *textos[n] = c;
    }
  });
  DatosPeticionHuesped p{RoomNo,  DateIn,   TimeIn, DateOut, TimeOut,     RoomNo2,  RoomNo3, SafeBox,      CommonDoors,
                         CardQty, ReaderNo, Track2, SeqMode, ShowMessage, UserHost, UIDCard, StringToWrite};
  const qint16 estado = Llama(proc, [&](clsPrincipal& api) {
    const ResultadoPeticion r = api.GuestCard(p);
    if (hechas != nullptr) *hechas = r.hechas;
    return r.estado;
  });
  // Read from p, the object GuestCard works on, and not from the local variables.
  return Respuesta(estado, {p.UserHost, p.UIDCard, p.StringToWrite});
}

QString Habitalis_LeeHabitacion(const QString& registro) {
  const QString proc = QStringLiteral("Habitalis_LeeHabitacion");
  qint16 ReaderNo = 1;
  QString RoomNo = QStringLiteral("0000"), DateIn = QStringLiteral("00000000"), TimeIn = QStringLiteral("0000");
  QString DateOut = QStringLiteral("00000000"), TimeOut = QStringLiteral("0000"), Track2, UserHost, UIDCard;
  const qint16 separadores = CuentaSeparadores(registro);
  // A single separator means only the reader number was sent; the other values go in as defaults.
  if (separadores != 7 && separadores != 1) return RespuestaCuentaErronea();

  QString* textos[] = {nullptr, &RoomNo, &DateIn, &TimeIn, &DateOut, &TimeOut, &Track2};
  RecorreCampos(registro, 7, proc, [&](qsizetype n, const QString& c) {
    if (n == 0) {
      ReaderNo = ValorEntero(c);
    } else {
      *textos[n] = c;
    }
  });
  const qint16 estado = Llama(proc, [&](clsPrincipal& api) {
    return api.InterZR2_ReadRoom(ReaderNo, RoomNo, DateIn, TimeIn, DateOut, TimeOut, Track2, UserHost, UIDCard);
  });
  QStringList respuesta{RoomNo, DateIn, TimeIn, DateOut, TimeOut, Track2};
  // The reply has six values, or seven when the call left a card UID.
  if (!UIDCard.isEmpty()) respuesta.append(UIDCard);
  return Respuesta(estado, respuesta);
}

QString Habitalis_LeeTarjeta(const QString& registro) {
  const QString proc = QStringLiteral("Habitalis_LeeTarjeta");
  qint16 ReaderNo = 1, CardType = 0, CardNo = 0;
  QString RoomNo = QStringLiteral("0000"), Valid = QStringLiteral("0"), SeqNo = QStringLiteral("0");
  QString DateIn = QStringLiteral("00000000"), TimeIn = QStringLiteral("0000");
  QString DateOut = QStringLiteral("00000000"), TimeOut = QStringLiteral("0000");
  QString Track2, UserHost, StringToDecode, UIDCard;
  const qint16 separadores = CuentaSeparadores(registro);
  // 11 fields end at Track2, 13 add UserHost and StringToDecode, and 1 brings the reader alone.
  if (separadores != 11 && separadores != 1 && separadores != 13) return RespuestaCuentaErronea();

  qint16* enteros[] = {&ReaderNo, &CardType, &CardNo};
  // The null places, 0 to 2 and 5, are taken by the other branches below.
  QString* textos[] = {nullptr, nullptr, nullptr, &RoomNo, &Valid, nullptr, &DateIn,
                       &TimeIn, &DateOut, &TimeOut, &Track2, &UserHost, &StringToDecode};
  RecorreCampos(registro, 13, proc, [&](qsizetype n, const QString& c) {
    if (n < 3) {
      *enteros[n] = ValorEntero(c);
    } else if (n == 5) {
      SeqNo = NumeroComoTexto(c);
    } else {
      *textos[n] = c;
    }
  });
  const qint16 estado = Llama(proc, [&](clsPrincipal& api) {
    return api.InterZR2_ReadCard(ReaderNo, CardType, CardNo, RoomNo, Valid, SeqNo, DateIn, TimeIn, DateOut, TimeOut,
                                 Track2, UserHost, StringToDecode, UIDCard);
  });
  // The empty twelfth value holds the place of StringToDecode, so UIDCard stays thirteenth; unlike
  // in the room reply, it is sent even when empty.
  return Respuesta(estado, {QString::number(CardType), QString::number(CardNo), RoomNo, Valid, SeqNo, DateIn,
                            TimeIn, DateOut, TimeOut, Track2, UserHost, QString(), UIDCard});
}
