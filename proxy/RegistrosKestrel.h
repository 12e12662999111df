#pragma once

#include <QByteArray>
#include <QDateTime>

// What the proxy reads of a link record and the records it builds itself. Records are
// byte strings as received; the readers look at them as zero-terminated text and never
// change them.

// Record type numbers.
enum TipoKestrel : int {
  TK_Otro = 0, TK_LS = 1, TK_LA = 2, TK_LE = 4, TK_KR = 5, TK_KD = 6, TK_ZRHU = 7,
  TK_ZRH3 = 8, TK_ZRL3 = 9, TK_ZRLH = 10, TK_ZRLT = 11, TK_ZRPR = 24,
};

// How a record that reaches the proxy is served.
enum class ServicioKestrel {
  Ninguno,   // logged only
  Enlace,    // LS, LA, LE, KD: answered by the proxy itself
  Reenvio,   // KR and every four-letter type: forwarded to a workstation
};

struct FilaTipoKestrel {
  const char* letras;
  int numero;
  ServicioKestrel servicio;
  int clase;  // of a forwarded record: 2 KR, 1 ZRHU, ZRLH, ZRLT, 0 the other four-letter types
};

// The table of record types, in match order.
const FilaTipoKestrel* FilasTipoKestrel(int* cuantas);
// The row of a type number; nullptr for 0 or an unknown number.
const FilaTipoKestrel* FilaDeTipo(int numero);

// Fields are at most this long; longer values count as absent.
inline constexpr int kMaxCampo = 49;

int CountFields(const QByteArray& texto);
bool GetFieldWS(const QByteArray& registro, QByteArray& valor);
bool GetFieldKC(const QByteArray& registro, QByteArray& valor);
bool GetFieldGN(const QByteArray& registro, QByteArray& valor);
// The room (RN), for the log lines that name a request.
bool GetFieldRN(const QByteArray& registro, QByteArray& valor);
bool GetLastField(const QByteArray& registro, int& cuenta, QByteArray& valor);
// A candidate begins with STX or ends in ETX; the type letters are read from the second
// byte whether or not the first is STX.
int GetRecordType(const QByteArray& registro);

// STX + body + ETX.
QByteArray EnmarcaKestrel(const QByteArray& cuerpo);
// "DAyymmdd|TIhhmmss|".
QByteArray FechaHoraKestrel(const QDateTime& momento);

inline constexpr char kVersionKestrel[] = "5.8.0.2 (17.01.25 10:45)";

// The framed records the proxy sends of its own.
QByteArray RegistroLE(const QDateTime& momento);
QByteArray RegistroLA(const QDateTime& momento);
QByteArray RegistroLD(const QDateTime& momento);
QByteArray RegistroLR_KR(bool krP2);
QByteArray RegistroLR_KD();
QByteArray RegistroLR_KA(bool kaP2);
QByteArray RegistroKA_KD(const QByteArray& kc, const QByteArray& ws, const QByteArray& gn, const QDateTime& momento);
// The refusals and failures of a forwarded request.
QByteArray RegistroSinWS(const QByteArray& kc, const QDateTime& momento);
QByteArray RegistroSinHilo(int clase, int tipo, const QByteArray& kc, const QByteArray& ws, int barrasRecibidas,
                           const QDateTime& momento);
// A forwarded type that came longer than a record may be: KR gets its KC and WS fields back,
// the four-letter types the bare refusal (their positional fields were cut).
QByteArray RegistroDemasiadoLargo(int clase, const QByteArray& kc, const QByteArray& ws, const QDateTime& momento);
QByteArray RegistroSinConexion(int clase, const QByteArray& kc, const QByteArray& ws, const QDateTime& momento);
