/*
 * Turns card codes, reported sequence numbers and leading card bytes into card types and their
 * texts in the site's language. ClasificaTarjeta gets a code from a number, through the sequence
 * table or a fixed list, and has DescripcionTipoTarjeta put it into words. A code that matches
 * nothing ends as the unknown-type text, not as an error, while text that must be a number and is
 * not throws a type mismatch to the caller.
 */
#include "issuing/TiposTarjeta.h"

#include "issuing/CamposTarjeta.h"
#include "issuing/InterpretaTarjeta.h"
#include "issuing/InterpretaTarjeta.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SecuenciasDisp.h"
#include "shared/RtError.h"

#include <QHash>

namespace {
QString T(int n) { return TextoIdioma(n); }

QString Junta(int a, const char* separador, int b) { return T(a) + QLatin1String(separador) + T(b); }

// A whole 16-bit number, as the runtime converts it; anything else stops the operation.
int Entero16(const QString& texto, const QString& origen) {
  // The conversion alone would accept 40000, so the 16-bit range is checked apart. Blanks around
  // the number are allowed; empty text fails the conversion and throws.
  bool ok = false;
  const int n = texto.trimmed().toInt(&ok);
  if (!ok || n < -32768 || n > 32767) throw ErrorEstandar(Errores::TiposNoCoinciden, origen);
  return n;
}
}  // namespace

QString DescripcionTipoTarjeta(const QString& codigo) {
  // The table holds text numbers, not texts, so the wording is fetched anew at each call and is
  // not frozen by the static.
  static const QHash<QString, int> simples = {
      {"OS", 24},   {"OE", 25},   {"OH", 295},  {"OHB", 295},  {"OHC", 2070}, {"CI", 244},  {"CG", 1173},
      {"G", 182},   {"I", 412},   {"i", 2048},  {"SM", 255},   {"E", 298},    {"Q", 187},   {"QA", 27},
      {"T", 185},   {"A", 1045},  {"L", 1046},  {"LC", 2071},  {"V", 1132},   {"D", 1131},  {"PO", 2080},
      {"PB", 2081}, {"PU", 2082}, {"PM", 2083}, {"PC", 2034},  {"PF", 2035},  {"PI", 2036}, {"PR", 2079},
      {"AS", 1127}, {"AC", 2177}, {"AH", 1129}, {"IS", 2204},  {"CFG", 190},  {"C3B", 2302}, {"C3D", 2301},
      {"C3S", 2303}, {"VYN_A", 2353}, {"VYN_R", 2354}, {"VYN_T", 2355}};
  if (const auto it = simples.constFind(codigo); it != simples.constEnd()) return T(*it);
  if (codigo == u"SH") return Junta(189, ": ", 375);
  if (codigo == u"SA") return Junta(189, ": ", 46);
  if (codigo == u"SHC") return Junta(189, ": ", 375) + QStringLiteral(" - ") + T(2045);
  if (codigo == u"SAC") return Junta(189, ": ", 46) + QStringLiteral(" - ") + T(2045);
  if (codigo == u"QC") return Junta(187, ": ", 2045);
  if (codigo == u"TC") return Junta(185, ": ", 2045);
  return T(TextoTipoDesconocido);
}

QString DescripcionTarjetaEspecial(const QString& codigo) {
  static const QHash<QString, int> simples = {{"01", 182}, {"3", 25},   {"4", 24},  {"12", 295},
                                              {"6", 255},  {"7", 187},  {"8", 185}, {"SECUENCIAS_CARD", 2204},
                                              {"TARJETAS_CALIBRAR", 2322}};
  if (const auto it = simples.constFind(codigo); it != simples.constEnd()) return T(*it);
  if (codigo == u"22") return Junta(244, " ", CamposTarjeta[11] == u"1" ? 1055 : 2238);
  if (codigo == u"I") {
    // Slot 1 is compared as a number, so "01" counts as 1 and empty text throws; slot 11 above is
    // compared as text, where only exactly "1" matches.
    const bool uno = Entero16(CamposTarjeta[1], QStringLiteral("DescripcionTarjetaEspecial")) == 1;
    return Junta(412, " ", uno ? 1055 : 2238);
  }
  if (codigo == u"24") return Junta(189, ": ", 375);
  if (codigo == u"60") return Junta(189, ": ", 46);
  return T(TextoTipoDesconocido);
}

void ClasificaTarjeta(const QString& numeroSecuencia, QString& codigo, QString& descripcion, QString& titular,
                      QString& estado) {
  codigo.clear();
  descripcion.clear();
  titular.clear();
  estado.clear();
  QString numero = numeroSecuencia.trimmed();
  bool esNumero = false;
  const double valor = numero.toDouble(&esNumero);
  // Empty text, "000" and "0.0" all become "0", so a card without a number is looked up as 0
  // instead of failing in Entero16.
  if (numero.isEmpty() || (esNumero && valor == 0)) numero = QStringLiteral("0");

  QString letra, codigoTabla;
  // Numbers above 32767 are the service's own special cards: never looked up.
  if (!(esNumero && valor > 32767)) {
    Lee_Secuencia_Codigo(Entero16(numero, QStringLiteral("ClasificaTarjeta")), letra, codigoTabla);
  }
  if (letra == u"H") {
    codigo = QStringLiteral("G");
    titular = codigoTabla;
  } else if (letra == u"S" || letra == u"E") {
    codigo = letra == u"S" ? QStringLiteral("OS") : QStringLiteral("OE");
    // Only this branch passes estado on to be filled; for the other cards it stays empty.
    titular = PropietarioTarjeta(QString(), estado, codigoTabla);
  } else if (letra == u"R" || numero == u"65003") {
    codigo = QStringLiteral("OH");
  } else {
    static const QHash<QString, QString> especiales = {
        {"65003", "OH"}, {"57544", "QA"}, {"65001", "T"}, {"65002", "SM"}, {"65004", "CI"},
        {"65005", "I"},  {"65006", "I"},  {"65007", "SH"}, {"65008", "SA"}, {"65009", "IS"}};
    // Numbers above 32767 arrive here with no letter, as do smaller ones the table gives no known
    // letter. One outside the list yields the empty code, hence text 193.
    codigo = especiales.value(numero);
  }
  descripcion = DescripcionTipoTarjeta(codigo);
}

QString TipoTarjetaAS(const QString& datos) {
  if (datos.isEmpty()) return {};
  const QString primero = datos.mid(0, 2);
  // The character at position 2 is skipped as a separator: "05 02" gives 5 and "02", so "AC". The
  // first pair is read as decimal: "12 00" returns empty text, but "0A" throws.
  const QString segundo = datos.mid(3, 2);
  bool ok = false;
  const int n = primero.trimmed().toInt(&ok);
  if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("TipoTarjetaAS"));
  if (n > 9) return {};
  if (segundo == u"00") return QStringLiteral("AS");
  if (segundo == u"02") return QStringLiteral("AC");
  if (segundo == u"03") return QStringLiteral("AH");
  return {};
}
