/*
 * Recognises link records, picks single fields out of them and builds the framed records the proxy
 * sends itself. One table drives the classification: GetRecordType turns the type letters into a
 * number, and FilaDeTipo turns that number into the row with its service and class. The refusal
 * builders take that class to choose between a KA and a ZRRE answer. The field readers look only
 * at the text before the first zero byte, and each builder passes its body through EnmarcaKestrel.
 * No state is kept between calls.
 */
#include "proxy/RegistrosKestrel.h"

#include <cstring>
#include <iterator>

namespace {

using S = ServicioKestrel;

// Each number must stay unique, since FilaDeTipo returns the first row that carries it. Numbers 12
// to 23 have no name in TipoKestrel.
constexpr FilaTipoKestrel kTipos[] = {
    {"LS", TK_LS, S::Enlace, 0},      {"LA", TK_LA, S::Enlace, 0},       {"LE", TK_LE, S::Enlace, 0},
    {"KR", TK_KR, S::Reenvio, 2},     {"KD", TK_KD, S::Enlace, 0},       {"ZRHU", TK_ZRHU, S::Reenvio, 1},
    {"ZRH3", TK_ZRH3, S::Reenvio, 0}, {"ZRL3", TK_ZRL3, S::Reenvio, 0},  {"ZRLH", TK_ZRLH, S::Reenvio, 1},
    {"ZRLT", TK_ZRLT, S::Reenvio, 1}, {"ZRME", 12, S::Reenvio, 0},       {"ZREM", 13, S::Reenvio, 0},
    {"ZRSE", 14, S::Reenvio, 0},      {"ZREP", 15, S::Reenvio, 0},       {"ZRSM", 16, S::Reenvio, 0},
    {"ZRSH", 17, S::Reenvio, 0},      {"ZRHO", 18, S::Reenvio, 0},       {"ZRMO", 19, S::Reenvio, 0},
    {"ZRBL", 20, S::Reenvio, 0},      {"ZRIH", 21, S::Reenvio, 0},       {"ZRAU", 22, S::Reenvio, 0},
    {"ZRIN", 23, S::Reenvio, 0},      {"ZRPR", TK_ZRPR, S::Reenvio, 0},
};

// The text up to its first zero byte, as the readers see it.
QByteArray ComoTexto(const QByteArray& registro) {
  const qsizetype cero = registro.indexOf('\0');
  return cero < 0 ? registro : registro.left(cero);
}

// The marker must be three characters long, its leading bar included, because the value is taken
// to start three bytes on. In "KR|WS12|" the marker is found at 2, the value runs from 5 to the
// bar at 7, and the result is "12". Only the first occurrence is tried; a value that is empty,
// unclosed or over kMaxCampo gives false and leaves valor empty.
bool CampoConNombre(const QByteArray& registro, const char* marca, QByteArray& valor) {
  valor.clear();
  const QByteArray texto = ComoTexto(registro);
  const qsizetype inicio = texto.indexOf(marca);
  if (inicio < 0) return false;
  const qsizetype desde = inicio + 3;
  const qsizetype fin = texto.indexOf('|', desde);
  if (fin < 0 || fin == desde || fin - desde > kMaxCampo) return false;
  valor = texto.mid(desde, fin - desde);
  return true;
}

QByteArray Dos(int n) { return QByteArray::number(n).rightJustified(2, '0'); }

}  // namespace

// Writes the row count through cuantas, which must not be null; the table is static, so the caller
// frees nothing.
const FilaTipoKestrel* FilasTipoKestrel(int* cuantas) {
  *cuantas = static_cast<int>(std::size(kTipos));
  return kTipos;
}

const FilaTipoKestrel* FilaDeTipo(int numero) {
  for (const FilaTipoKestrel& f : kTipos)
    if (f.numero == numero) return &f;
  return nullptr;
}

// Counts bars, not values: "KR|WS12|" gives 2, the bar after the type letters included.
int CountFields(const QByteArray& texto) { return static_cast<int>(ComoTexto(texto).count('|')); }

bool GetFieldWS(const QByteArray& registro, QByteArray& valor) { return CampoConNombre(registro, "|WS", valor); }
bool GetFieldKC(const QByteArray& registro, QByteArray& valor) { return CampoConNombre(registro, "|KC", valor); }
bool GetFieldGN(const QByteArray& registro, QByteArray& valor) { return CampoConNombre(registro, "|G#", valor); }
bool GetFieldRN(const QByteArray& registro, QByteArray& valor) { return CampoConNombre(registro, "|RN", valor); }

// Takes the text between the last two bars: "ZRHU|7|12|" gives cuenta 3 and "12". The count is set
// even when the result is false, and a long value is cut to kMaxCampo where the named readers
// refuse it.
bool GetLastField(const QByteArray& registro, int& cuenta, QByteArray& valor) {
  cuenta = 0;
  const QByteArray texto = ComoTexto(registro);
  if (texto.isEmpty()) return false;
  cuenta = CountFields(texto);
  // With two bars or more, ultima is at least 1, so the search for the one before it never starts
  // at a negative position, which Qt would count from the end.
  if (cuenta < 2) return false;
  const qsizetype ultima = texto.lastIndexOf('|');
  const qsizetype penultima = texto.lastIndexOf('|', ultima - 1);
  valor = texto.mid(penultima + 1, ultima - penultima - 1).left(kMaxCampo);
  return !valor.isEmpty();
}

int GetRecordType(const QByteArray& registro) {
  const qsizetype n = registro.size();
  // An empty record must leave here, as the next test indexes its first and last bytes.
  if (n == 0) return TK_Otro;
  if (registro[0] != '\x02' && registro[n - 1] != '\x03') return TK_Otro;
  for (const FilaTipoKestrel& f : kTipos) {
    const auto largo = static_cast<qsizetype>(std::strlen(f.letras));
    // For KR, largo is 2: the record needs at least 4 bytes, the letters at 1 and 2 and a bar at
    // 3. The length is tested first to keep that index in range, and the bar stops a longer type
    // from matching on its first letters.
    if (n >= 1 + largo + 1 && registro.mid(1, largo) == f.letras && registro[1 + largo] == '|') return f.numero;
  }
  return TK_Otro;
}

QByteArray EnmarcaKestrel(const QByteArray& cuerpo) { return '\x02' + cuerpo + '\x03'; }

QByteArray FechaHoraKestrel(const QDateTime& m) {
  const QDate d = m.date();
  const QTime t = m.time();
  return "DA" + Dos(d.year() % 100) + Dos(d.month()) + Dos(d.day()) + "|TI" + Dos(t.hour()) + Dos(t.minute()) +
         Dos(t.second()) + "|";
}

QByteArray RegistroLE(const QDateTime& m) { return EnmarcaKestrel("LE|" + FechaHoraKestrel(m)); }
QByteArray RegistroLA(const QDateTime& m) { return EnmarcaKestrel("LA|" + FechaHoraKestrel(m)); }
QByteArray RegistroLD(const QDateTime& m) {
  // The explicit QByteArray starts the concatenation, since two character arrays cannot be added
  // with +.
  return EnmarcaKestrel(QByteArray("LD|IFDL|V#") + kVersionKestrel + "|" + FechaHoraKestrel(m));
}
// The two lists differ only in the $2 after WS, so a change to one usually belongs in the other;
// RegistroLR_KA is built the same way.
QByteArray RegistroLR_KR(bool krP2) {
  return EnmarcaKestrel(krP2 ? "LR|RIKR|FLK#KCKTRNWS$2DTG#GAGDGGKOA0DATI|" : "LR|RIKR|FLK#KCKTRNWSDTG#GAGDGGKOA0DATI|");
}
QByteArray RegistroLR_KD() { return EnmarcaKestrel("LR|RIKD|FLKCRNWSG#DATI|"); }
QByteArray RegistroLR_KA(bool kaP2) {
  return EnmarcaKestrel(kaP2 ? "LR|RIKA|FLASCTKCWS$2G#DATI|" : "LR|RIKA|FLASCTKCWSG#DATI|");
}
QByteArray RegistroKA_KD(const QByteArray& kc, const QByteArray& ws, const QByteArray& gn, const QDateTime& m) {
  return EnmarcaKestrel("KA|ASOK|CTSuccess|KC" + kc + "|WS" + ws + "|G#" + gn + "|" + FechaHoraKestrel(m));
}

// An empty kc drops the whole KC field rather than sending it blank; WS always carries the fixed
// text Kestrel.
QByteArray RegistroSinWS(const QByteArray& kc, const QDateTime& m) {
  const QByteArray conKC = kc.isEmpty() ? QByteArray() : "KC" + kc + "|";
  return EnmarcaKestrel("KA|ASRY|CTThere is not WS key|" + conKC + "WSKestrel|" + FechaHoraKestrel(m));
}

QByteArray RegistroSinHilo(int clase, int tipo, const QByteArray& kc, const QByteArray& ws, int barrasRecibidas,
                           const QDateTime& m) {
  if (clase == 2) {
    const QByteArray conKC = kc.isEmpty() ? QByteArray() : "KC" + kc + "|";
    return EnmarcaKestrel("KA|ASRY|CTNo thread|" + conKC + "WS" + ws + "|" + FechaHoraKestrel(m));
  }
  if (tipo == TK_ZRHU) return EnmarcaKestrel("ZRRE|29|" + ws + "|");
  // These types get ws back behind one bar fewer than the request had: with 5 bars received and ws
  // "12" the body is "ZRRE|29|||||12|" less one, that is 29, four bars, then 12 and a closing bar.
  // ZRHU, also class 1, needs no such count.
  if (tipo == TK_ZRLH || tipo == TK_ZRLT)
    return EnmarcaKestrel("ZRRE|29" + QByteArray(qMax(0, barrasRecibidas - 1), '|') + ws + "|");
  return EnmarcaKestrel("ZRRE|29|");
}

QByteArray RegistroDemasiadoLargo(int clase, const QByteArray& kc, const QByteArray& ws, const QDateTime& m) {
  if (clase != 2) return EnmarcaKestrel("ZRRE|29|");
  const QByteArray conKC = kc.isEmpty() ? QByteArray() : "KC" + kc + "|";
  return EnmarcaKestrel("KA|ASRY|CTRecord too long|" + conKC + "WS" + ws + "|" + FechaHoraKestrel(m));
}

// The number here is 30, where the other refusals carry 29. All of class 1 shares one form, so the
// type and its bar count are not needed.
QByteArray RegistroSinConexion(int clase, const QByteArray& kc, const QByteArray& ws, const QDateTime& m) {
  if (clase == 2) return EnmarcaKestrel("KA|ASRY|CTNo connection|KC" + kc + "|WS" + ws + "|" + FechaHoraKestrel(m));
  if (clase == 1) return EnmarcaKestrel("ZRRE|30|" + ws + "|");
  return EnmarcaKestrel("ZRRE|30|");
}
