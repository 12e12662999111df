/*
 * Gathers stateless helpers for paths, texts and Null field values, together with the two message
 * functions, which depend on the shared program state. Path tests go through ExisteFichero, which
 * asks the file system directly for a plain name and lists the folder when the last component has
 * wildcards. Mensaje takes the pending error out of that state as it shows it; MensajeFinal hands
 * over to Mensaje unless messages are off.
 */
#include "shared/Utilidades.h"

#include "shared/CajaMensaje.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EstadoPrograma.h"
#include "shared/RtError.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// The wildcards of a find-first-file search: "*" any run, "?" any one character.
bool Coincide(QStringView nombre, QStringView patron) {
  // The last "*" seen is remembered with the place in the name where its run ends. On a mismatch
  // the run grows by one character and matching restarts just after the star: "*.ts" on "a.t.ts"
  // first tries the dot at 1, fails at the second dot, and succeeds from the dot at 3.
  qsizetype n = 0, p = 0, estrella = -1, desdeEstrella = 0;
  while (n < nombre.size()) {
    if (p < patron.size() && (patron[p] == u'?' || patron[p] == nombre[n])) {
      ++n;
      ++p;
    } else if (p < patron.size() && patron[p] == u'*') {
      estrella = p++;
      desdeEstrella = n;
    } else if (estrella >= 0) {
      p = estrella + 1;
      n = ++desdeEstrella;
    } else {
      return false;
    }
  }
  while (p < patron.size() && patron[p] == u'*') ++p;
  return p == patron.size();
}

bool EsNulo(const QVariant& valor) { return valor.isNull(); }

// The test is on the converted text, so a number 0 reads "0" and does not count as empty.
bool EsTextoVacio(const QVariant& valor) { return valor.canConvert<QString>() && valor.toString().isEmpty(); }

}  // namespace

bool ExisteFichero(const QString& ruta) {
  QString limpia = ruta;
  if (limpia.size() > 1 && limpia.endsWith(u'/')) limpia.chop(1);
  if (limpia.isEmpty()) return false;

  const qsizetype barra = limpia.lastIndexOf(u'/');
  const QString nombre = limpia.mid(barra + 1);
  if (!nombre.contains(u'*') && !nombre.contains(u'?')) {
    const QFileInfo info(limpia);
    // exists() follows links, so a link whose target is gone is found by the second test.
    return info.exists() || info.isSymLink();
  }
  // The root needs its own case, since cutting "/name" at its slash would leave an empty folder.
  // Wildcards in the folder part are taken literally.
  const QString carpeta = barra < 0 ? QStringLiteral(".") : barra == 0 ? QStringLiteral("/") : limpia.left(barra);
  // Without NoDotAndDotDot, "*" would match even in an empty folder. System makes the listing
  // include links with no target, in line with the plain-name test above.
  const QStringList entradas =
      QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entrada : entradas) {
    if (Coincide(entrada, nombre)) return true;
  }
  return false;
}

QString RutaFicheroApp(const QString& nombre) {
  const QString aqui = RutaPrograma(nombre);
  if (ExisteFichero(aqui)) return aqui;
  // For a program folder directly under the root the parent is "", and the added slash still gives
  // an absolute path.
  return CarpetaPadre(CarpetaPrograma()) + u'/' + nombre;
}

QString CarpetaPadre(const QString& ruta) {
  if (ruta.isEmpty()) return QString();
  const qsizetype barra = ruta.lastIndexOf(u'/');
  if (barra < 0) throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("CarpetaPadre"));
  return ruta.left(barra);
}

bool CrearRuta(const QString& ruta) {
  if (ruta.isEmpty()) return false;
  try {
    return QDir().mkpath(ruta);
  } catch (...) {
    return false;
  }
}

int Mensaje(const QString& texto, int estilo, const QVariant& titulo, const QString&, int) {
  EstadoPrograma& estado = Estado();
  if (estado.MostrarMensajes == QLatin1String("0")) return Caja::RespOK;
  QString mostrado = texto;
  if (!estado.ErrorPendiente.isEmpty()) {
    mostrado += QStringLiteral("\r\n\r\nError: ") + estado.ErrorPendiente;
    // Cleared before the box opens, so a message raised while it is up does not repeat the same
    // error.
    estado.ErrorPendiente.clear();
  }
  // MuestraCaja puts the application's title in place of an empty one.
  return MuestraCaja(mostrado, estilo, TextoNz(titulo));
}

int MensajeFinal(const QString& texto, int estilo, const QVariant& titulo) {
  if (Estado().MostrarMensajes != QLatin1String("0")) return Mensaje(texto, estilo, titulo);
  const QString cabecera = titulo.isNull() || titulo.toString().isEmpty() ? TituloAplicacion() : titulo.toString();
  std::fprintf(stderr, "[%s] %s\n", qPrintable(cabecera), qPrintable(texto));
  std::fflush(stderr);
  return Caja::RespOK;
}

QString RellenaCerosIzq(const QString& texto, int ancho) {
  if (ancho < 0) throw ErrorEstandar(Errores::LlamadaNoValida, QStringLiteral("RellenaCerosIzq"));
  return (QString(ancho, u'0') + texto).right(ancho);
}

QString RellenaCerosDer(const QString& texto, int ancho) {
  if (ancho < 0) throw ErrorEstandar(Errores::LlamadaNoValida, QStringLiteral("RellenaCerosDer"));
  return (texto + QString(ancho, u'0')).left(ancho);
}

QString NormalizaCeros(QString& texto, int ancho) {
  qsizetype ceros = 0;
  while (ceros < texto.size() && texto[ceros] == u'0') ++ceros;
  texto = texto.mid(ceros);
  // With width 3, "0007" becomes "7" and then "007", while "012345" stays "12345", as this padding
  // does not cut. A text of zeros alone strips to "" and is padded back to "000".
  if (ancho <= 0 || texto.size() > ancho) return texto;
  const QString rellena = RellenaCerosIzq(texto, ancho);
  texto = rellena;
  return rellena;
}

int CuentaOcurrencias(const QString& texto, const QString& patron) {
  if (patron.isEmpty()) return 0;
  int cuenta = 0;
  // Searching again from pos + 1, not past the match, is what counts overlapping ones. The empty
  // pattern is turned away first because it would match at every position.
  for (qsizetype pos = texto.indexOf(patron); pos >= 0; pos = texto.indexOf(patron, pos + 1)) ++cuenta;
  return cuenta;
}

QString QuitaEspacios(const QString& texto) {
  QString limpio = texto;
  limpio.remove(u' ');
  return limpio;
}

QString QuitaControl(const QString& texto) {
  // The code page's codes below 32 are exactly U+0000..U+001F.
  QString limpio;
  limpio.reserve(texto.size());
  for (const QChar c : texto) {
    if (c.unicode() >= 32) limpio += c;
  }
  return limpio;
}

QVariant NzTexto(const QVariant& valor) { return EsNulo(valor) ? QVariant(QStringLiteral("")) : valor; }

QString TextoNz(const QVariant& valor) { return EsNulo(valor) ? QString() : valor.toString(); }

QVariant NzNumero(const QVariant& valor) {
  return EsNulo(valor) || EsTextoVacio(valor) ? QVariant(qint16(0)) : valor;
}

QVariant NzEspacio(const QVariant& valor) {
  return EsNulo(valor) || EsTextoVacio(valor) ? QVariant(QStringLiteral(" ")) : valor;
}
