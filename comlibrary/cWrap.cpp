#include "comlibrary/cWrap.h"

namespace {
const QString kSaltoLinea = QStringLiteral("\r\n");
}

cWrap::cWrap()
    // Order matters: Justificar tries the separators in this order.
    : separadores_(QStringLiteral("\r\n\t") +
                   QString::fromUtf8(" ªº\\!|@#$%&/()=?¿'¡[]*+{}<>,.-;:_") + QChar('"')) {}

QString cWrap::PropperWrap(const QString& texto, int ancho, int restFlag) const {
  const int p = texto.indexOf(kSaltoLinea) + 1;  // 1-based, 0 when absent
  if (p > 0 && p < ancho) return texto.left(p + 1);
  if (ancho > texto.size()) return texto;
  for (int n = ancho; n >= 1; --n) {
    if (EsSeparador(texto.at(n - 1))) return restFlag != 0 ? texto.mid(n) : texto.left(n);
  }
  // A word longer than the width is never cut.
  return texto;
}

QString cWrap::PropperWrapEOF(const QString& texto, int ancho, int restFlag) const {
  return PropperWrap(texto, ancho, restFlag);
}

QString cWrap::PropperLeft(const QString& texto, int ancho) const { return PropperWrap(texto, ancho, 0); }

QString cWrap::PropperMid(const QString& texto, int ancho, int) const { return PropperWrap(texto, ancho, 1); }

QString cWrap::PropperRight(const QString& texto, int ancho) const { return PropperWrap(texto, ancho, 2); }

QString cWrap::PropperJust(const QString& texto, int ancho, bool justify) const {
  QString resultado;
  QString resto = texto;
  do {
    QString parrafo;
    const int p = resto.indexOf(kSaltoLinea);
    if (p >= 0) {
      parrafo = resto.left(p);
      resto = resto.mid(p + 2);
    } else {
      parrafo = resto;
      resto.clear();
    }
    if (parrafo.isEmpty()) resultado += kSaltoLinea;
    while (!parrafo.isEmpty()) {
      QString linea = PropperWrap(parrafo, ancho, 0);
      if (linea != parrafo) {
        parrafo = parrafo.mid(linea.size());
        if (justify) linea = Justificar(linea, ancho);
      } else {
        parrafo.clear();  // the last line of a paragraph is never justified
      }
      resultado += linea + kSaltoLinea;
    }
  } while (!resto.isEmpty());
  return resultado;
}

QString cWrap::Justificar(const QString& texto, int ancho) const {
  if (ancho <= 0) return QString();
  int ini = 0, fin = texto.size();
  while (ini < fin && texto.at(ini) == u' ') ++ini;
  while (fin > ini && texto.at(fin - 1) == u' ') --fin;
  QString t = texto.mid(ini, fin - ini);
  if (t.size() >= ancho) return t.left(ancho);

  int busca = 1;  // 1-based search position
  int insertados = 0;
  while (t.size() < ancho) {
    int f = 0;
    for (const QChar sep : separadores_) {
      const int i = t.indexOf(sep, busca - 1);
      if (i >= 0) {
        f = i + 1;
        break;
      }
    }
    if (f > 0) {
      t.insert(f, u' ');
      int siguiente = f + 2;
      while (siguiente <= t.size() && EsSeparador(t.at(siguiente - 1))) ++siguiente;
      busca = siguiente > t.size() ? f + 1 : siguiente;
      ++insertados;
    } else {
      busca = 1;
      // No separator at all: the blanks go at the end.
      if (insertados == 0) t += u' ';
    }
  }
  return t.left(ancho);
}

QString cWrap::Siguiente(Iterador& it, const QString& texto, int ancho, int restFlag, bool marcaFin) {
  if (!texto.isEmpty()) it = Iterador{texto, ancho, restFlag};
  QString linea = PropperWrap(it.resto, it.ancho, it.restFlag);
  if (linea.isEmpty() && !it.resto.isEmpty()) {
    // With the rest flag a break right at the end gives an empty rest, which would leave
    // the saved text where it was and return "" for ever: drop the line it broke off.
    it.resto = it.resto.mid(PropperWrap(it.resto, it.ancho, 0).size());
  } else {
    it.resto = it.resto.mid(linea.size());
  }
  if (marcaFin) {
    if (linea.isEmpty() && it.resto.isEmpty()) return kFinDeTexto;
    linea.remove(kSaltoLinea);
  } else if (linea.endsWith(kSaltoLinea)) {
    linea.chop(2);
  }
  return linea;
}

QString cWrap::LoopPropperWrap(const QString& texto, int ancho, int restFlag) {
  return Siguiente(loop_, texto, ancho, restFlag, false);
}

QString cWrap::LoopPropperWrapEof(const QString& texto, int ancho, int restFlag) {
  return Siguiente(loopEof_, texto, ancho, restFlag, true);
}
