/*
 * Gathers independent text helpers: version names and numbers, hex and binary digits, form
 * encoding and random texts. They keep no state between calls. DecimalABinario reads texts through
 * Val, which takes the leading number and never raises, and both random functions draw through
 * Aleatoria, which raises when OpenSSL cannot deliver bytes.
 */
#include "shared/Generales.h"

#include "shared/Ansi.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>

namespace {

// The number a text starts with: blanks, tabs and line breaks are skipped anywhere, reading
// stops at the first other character, no number gives 0 ("12abc" is 12, " 1 2" is 12).
double Val(const QString& texto) {
  QString limpio;
  for (const QChar c : texto) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
    limpio += c;
  }
  qsizetype i = 0;
  const auto digitos = [&] {
    while (i < limpio.size() && limpio[i].isDigit() && limpio[i].unicode() < 128) ++i;
  };
  if (i < limpio.size() && (limpio[i] == u'+' || limpio[i] == u'-')) ++i;
  digitos();
  if (i < limpio.size() && limpio[i] == u'.') {
    ++i;
    digitos();
  }
  const qsizetype finMantisa = i;
  if (i < limpio.size() && QStringLiteral("eEdD").contains(limpio[i])) {
    ++i;
    if (i < limpio.size() && (limpio[i] == u'+' || limpio[i] == u'-')) ++i;
    const qsizetype inicioExponente = i;
    digitos();
    // An exponent letter without digits after it is not part of the number, so reading goes back
    // to the mantissa: "12dias" is 12, while "1D3" is 1000.
    if (i == inicioExponente) i = finMantisa;
  }
  QString numero = limpio.left(i);
  numero.replace(u'd', u'e').replace(u'D', u'e');
  bool ok = false;
  const double v = numero.toDouble(&ok);
  // A lone sign or full stop, or a value too large for a double, ends as 0 here.
  return ok ? v : 0.0;
}

// One character of the alphabet, drawn uniformly: bytes at or above the largest multiple of
// the alphabet's size are drawn again, so no character is favoured.
QString Aleatoria(int longitud, const char* alfabeto, int tamano) {
  if (longitud <= 0) return QString();
  // For 62 characters the limit is 248, which gives each character four byte values; bytes 248-255
  // would favour the first eight. The size must lie in 1-256.
  const int limite = 256 - 256 % tamano;
  QString texto;
  texto.reserve(longitud);
  unsigned char lote[64];
  while (texto.size() < longitud) {
    // A failed draw raises at once, so a text is never built from bytes that the generator did not
    // fill.
    if (RAND_bytes(lote, sizeof lote) != 1) {
      throw RtError(Errores::ErrorInterno, QStringLiteral("The random generator failed"), QStringLiteral("CadenaAleatoria"));
    }
    // Bytes are drawn 64 at a time; those left when the text is full are dropped, and rejected
    // ones are made up by another batch.
    for (const unsigned char b : lote) {
      if (b >= limite) continue;
      texto += QChar(alfabeto[b % tamano]);
      if (texto.size() == longitud) break;
    }
  }
  return texto;
}

}  // namespace

QString NombreVersionWindows(int mayor, int menor) {
  struct Version {
    int mayor, menor;
    const char* nombre;
  };
  static constexpr Version kVersiones[] = {{4, 10, "WIN98"}, {5, 0, "WIN2000"},  {5, 1, "WINXP"}, {5, 2, "WINXP64"},
                                           {6, 0, "WINVISTA"}, {6, 1, "WIN7"}, {6, 2, "WIN8"}};
  for (const Version& v : kVersiones) {
    // Both numbers must match exactly, so a version outside the table falls through to "OTRO".
    if (v.mayor == mayor && v.menor == menor) return QString::fromLatin1(v.nombre);
  }
  return QStringLiteral("OTRO");
}

// No operation uses the name; a Linux workstation has no Windows version to report.
QString VersionWindows() { return QStringLiteral("OTRO"); }

bool SiempreFalso() { return false; }

bool CarpetaDeProyecto(const QString& carpeta) {
  // The project file, the editor's workspace, Qt Designer forms, Qt resource files and
  // C++ modules.
  static const char* const kTipos[] = {"CMakeLists.txt", "*.code-workspace", "*.ui", "*.qrc", "*.cpp"};
  const QDir dir(carpeta);
  // The empty name is refused explicitly because QDir takes it as the current folder.
  if (carpeta.isEmpty() || !dir.exists()) return false;
  for (const char* tipo : kTipos) {
    // Looks just at files directly in the folder, not in its subfolders, and stops at the first
    // kind that is absent.
    if (dir.entryList({QString::fromLatin1(tipo)}, QDir::Files).isEmpty()) return false;
  }
  return true;
}

QString VersionDeTexto(const QString& version) {
  const QStringList partes = version.trimmed().split(u'.');
  // A part that is absent or not a number counts as 0, so "7" gives "7.0.0".
  const auto parte = [&](int i) { return i < partes.size() ? partes[i].toInt() : 0; };
  const int revision = partes.size() >= 4 ? parte(3) : parte(2);
  return QStringLiteral("%1.%2.%3").arg(parte(0)).arg(parte(1)).arg(revision);
}

QString VersionAplicacion() { return VersionDeTexto(QCoreApplication::applicationVersion()); }

QString CadenaAHexEspaciado(const QString& texto) {
  QString hex;
  hex.reserve(texto.size() * 3);
  for (const char b : AnsiDeTexto(texto)) hex += ByteAHex(static_cast<unsigned char>(b)) + u' ';
  return hex;
}

QString DecimalABinario(const QVariant& valor) {
  // Texts go through Val even though a QVariant can convert them, because that conversion gives 0
  // for "12abc" where Val gives 12.
  double n = valor.typeId() == QMetaType::QString || !valor.canConvert<double>() ? Val(valor.toString())
                                                                                  : valor.toDouble();
  QString digitos = n == 0 ? QStringLiteral("0") : QString();
  // Halving yields the lowest bit first, which is why the digits are reversed afterwards: 5 gives
  // 1, 0, 1 as n goes 5, 2, 1, 0. A negative number skips the loop and is left with just the
  // padding.
  while (n >= 1) {
    const double mitad = n / 2;
    digitos += mitad != std::floor(mitad) ? u'1' : u'0';
    n = std::floor(mitad);
  }
  std::reverse(digitos.begin(), digitos.end());
  return digitos.rightJustified(8, u'0');
}

QString CodificarURL(const QString& texto) {
  QString codificado;
  for (const QChar c : texto) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')) {
      codificado += c;
    } else if (u == u' ') {
      codificado += u'+';
    } else {
      const int b = AnsiDeUnicode(u);
      // A negative result from AnsiDeUnicode is written as a question mark, %3F.
      codificado += u'%' + ByteAHex(static_cast<unsigned char>(b < 0 ? '?' : b));
    }
  }
  return codificado;
}

QString CadenaAleatoria(int longitud) {
  // The size is passed apart from the alphabet and must equal its length, here 26 + 26 + 10; a
  // larger one would read past the text.
  return Aleatoria(longitud, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 62);
}

// 16 divides 256 exactly, so no byte is redrawn here.
QString CadenaHexAleatoria(int longitud) { return Aleatoria(longitud, "0123456789ABCDEF", 16); }
