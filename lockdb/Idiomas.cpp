#include "lockdb/Idiomas.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Recordset.h"
#include "shared/Apartamento.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QHash>
#include <QPair>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

const QString kSinTexto = QStringLiteral("NO TEXT!!");

struct TablasIdiomas {
  bool abiertas = false;
  QStringList columnas;  // the language columns of idiomas
  // Texts already read since the tables were opened (at the start of each card
  // operation), by language column and number.
  QHash<QPair<QString, int>, QString> leidos;
};

TablasIdiomas& Tablas() {
  return DeApartamento<TablasIdiomas>();
}

QStringList ColumnasDe(QSqlDatabase& bd, const QString& tabla) {
  QSqlQuery q(bd);
  q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
  q.addBindValue(tabla);
  QStringList r;
  if (q.exec()) {
    while (q.next()) r << q.value(0).toString();
  }
  if (r.isEmpty())
    throw RtError(3078, QStringLiteral("Cannot find the table '") + tabla + QStringLiteral("' in LANG.GLF"),
                  QStringLiteral("AbreTablasIdiomas"));
  return r;
}

}  // namespace

void AbreTablasIdiomas() {
  CierraTablasIdiomas();
  QSqlDatabase bd = BDIdiomas();
  if (!bd.isValid() || !bd.isOpen())
    throw ErrorEstandar(Errores::ObjetoNoFijado, QStringLiteral("AbreTablasIdiomas"));
  const QStringList columnas = ColumnasDe(bd, QStringLiteral("idiomas"));
  ColumnasDe(bd, QStringLiteral("intercambiopalabras"));
  Tablas().columnas = columnas;
  Tablas().abiertas = true;
}

void CierraTablasIdiomas() { Tablas() = TablasIdiomas{}; }

QString TextoIdioma(int n, const QString& idioma) {
  const QString lengua = idioma.isEmpty() ? Ajustes().Idioma : idioma;
  QSqlDatabase bd = BDIdiomas();
  if (!Tablas().abiertas || !bd.isValid() || !bd.isOpen()) return kSinTexto;
  QString columna;
  for (const QString& c : Tablas().columnas) {
    if (c.compare(lengua.trimmed(), Qt::CaseInsensitive) == 0) columna = c;
  }
  if (columna.isEmpty() || columna.compare(QLatin1String("codigo"), Qt::CaseInsensitive) == 0)
    throw RtError(ErroresBD::ElementoNoEncontrado,
                  QStringLiteral("Item not found in this collection: language ") + lengua,
                  QStringLiteral("TextoIdioma"));
  const QPair<QString, int> clave{columna, n};
  const auto leido = Tablas().leidos.constFind(clave);
  if (leido != Tablas().leidos.constEnd()) return leido.value();
  QSqlQuery q(bd);
  QString cita = columna;
  cita.replace(u'"', QStringLiteral("\"\""));
  q.prepare(QStringLiteral("SELECT \"") + cita + QStringLiteral("\", ingles FROM idiomas WHERE codigo = ?"));
  q.addBindValue(n);
  if (!q.exec()) throw RtError(ErroresBD::Reservado, q.lastError().text(), QStringLiteral("TextoIdioma"));
  QString texto;
  if (q.next()) {
    texto = TextoNz(q.value(0));
    if (texto.isEmpty() && lengua != QLatin1String("ingles")) texto = TextoNz(q.value(1));
  }
  if (texto.isEmpty()) texto = kSinTexto;
  Tablas().leidos.insert(clave, texto);
  return texto;
}

int JuegoCaracteresIdioma(const QString& idioma) {
  const QString l = idioma.toLower();
  if (l == QLatin1String("ruso1") || l == QLatin1String("bulgaro")) return 204;
  if (l == QLatin1String("chino")) return 134;
  if (l == QLatin1String("lituano") || l == QLatin1String("checo") || l == QLatin1String("croata") ||
      l == QLatin1String("polaco"))
    return 238;
  if (l == QLatin1String("arabe")) return 178;
  return 0;
}
