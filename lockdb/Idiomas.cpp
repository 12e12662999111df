#include "lockdb/Idiomas.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Recordset.h"
#include "lockdb/SentenciasCompiladas.h"
#include "shared/Apartamento.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <memory>

namespace {

const QString kSinTexto = QStringLiteral("NO TEXT!!");

struct TablasIdiomas {
  bool abiertas = false;
  // The opening of BDIdiomas the tables were taken from (AperturaBDIdiomas).
  quint64 apertura = 0;
  QStringList columnas;  // the language columns of idiomas
  // Texts already read from that opening, by language column and number, and the look-up
  // of each language column, prepared once.
  QHash<QPair<QString, int>, QString> leidos;
  QHash<QString, std::shared_ptr<QSqlQuery>> consultas;
};

TablasIdiomas& Tablas() {
  return DeApartamento<TablasIdiomas>();
}

QStringList ColumnasDe(QSqlDatabase& bd, const QString& tabla) {
  QSqlQuery q(bd);
  PreparaSentencia(q, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
  q.addBindValue(tabla);
  QStringList r;
  if (q.exec()) {
    while (q.next()) r << q.value(0).toString();
  }
  if (r.isEmpty()) {
    // Named as the lock database's missing tables are: the file, where, and what it lacks.
    const QString ruta = bd.databaseName();
    const bool vacio = QFileInfo(ruta).size() == 0;
    throw RtError(3078,
                  ruta + (vacio ? QStringLiteral(": empty file, no table ") + tabla + QStringLiteral(" in it")
                                : QStringLiteral(": no table ") + tabla),
                  QStringLiteral("AbreTablasIdiomas"));
  }
  return r;
}

}  // namespace

void AbreTablasIdiomas() {
  QSqlDatabase bd = BDIdiomas();
  if (!bd.isValid() || !bd.isOpen()) {
    CierraTablasIdiomas();
    // The translations file that did not open says why (cut short, not a database).
    const QString motivo = MotivoFalloIdiomas();
    if (!motivo.isEmpty()) throw RtError(Errores::ObjetoNoFijado, motivo, QStringLiteral("AbreTablasIdiomas"));
    throw ErrorEstandar(Errores::ObjetoNoFijado, QStringLiteral("AbreTablasIdiomas"));
  }
  // The tables of the database as it stays open between card operations are taken once.
  if (Tablas().abiertas && Tablas().apertura == AperturaBDIdiomas()) return;
  CierraTablasIdiomas();
  const QStringList columnas = ColumnasDe(bd, QStringLiteral("idiomas"));
  ColumnasDe(bd, QStringLiteral("intercambiopalabras"));
  Tablas().columnas = columnas;
  Tablas().apertura = AperturaBDIdiomas();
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
  // Texts read from an earlier opening may be out of date.
  const bool guardable = Tablas().apertura == AperturaBDIdiomas();
  const auto leido = Tablas().leidos.constFind(clave);
  if (guardable && leido != Tablas().leidos.constEnd()) return leido.value();
  std::shared_ptr<QSqlQuery> q = guardable ? Tablas().consultas.value(columna) : nullptr;
  if (!q) {
    q = std::make_shared<QSqlQuery>(bd);
    QString cita = columna;
    cita.replace(u'"', QStringLiteral("\"\""));
    PreparaSentencia(*q, QStringLiteral("SELECT \"") + cita + QStringLiteral("\", ingles FROM idiomas WHERE codigo = ?"));
    if (guardable) Tablas().consultas.insert(columna, q);
  }
  q->bindValue(0, n);
  if (!q->exec()) {
    const QString fallo = q->lastError().text();
    Tablas().consultas.remove(columna);
    throw RtError(ErroresBD::Reservado, fallo, QStringLiteral("TextoIdioma"));
  }
  QString texto;
  if (q->next()) {
    texto = TextoNz(q->value(0));
    if (texto.isEmpty() && lengua != QLatin1String("ingles")) texto = TextoNz(q->value(1));
  }
  // Reset at once: a statement left open would keep the file's read lock.
  q->finish();
  if (texto.isEmpty()) texto = kSinTexto;
  if (guardable) Tablas().leidos.insert(clave, texto);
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
