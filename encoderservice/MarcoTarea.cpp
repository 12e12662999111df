/*
 * Gives the task builders one way to append to the shared XML document in TareaQuilta() and to
 * convert card-field texts strictly. Elements and attributes land in the order of the calls, so a
 * builder creates the root before its children. Input that does not fit raises an RtError, mostly
 * with GeneraTareaQuilta as its source, which ends the building at that point.
 */
#include "encoderservice/MarcoTarea.h"

#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultaBD.h"
#include "shared/Log.h"
#include "shared/Secretos.h"
#include "shared/CarpetaPrograma.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"
#include "shared/Xml.h"

#include <QSet>

#include <cmath>

namespace MarcoTarea {

void Comentario(const QString& texto) { XML_AnadeComentario(TareaQuilta(), texto); }

tinyxml2::XMLElement* Raiz() { return XML_AnadeNodo(TareaQuilta(), nullptr, QStringLiteral("quilta")); }

tinyxml2::XMLElement* Elemento(tinyxml2::XMLElement* padre, const char* nombre, Atributos atributos) {
  tinyxml2::XMLElement* e = XML_AnadeNodo(TareaQuilta(), padre, QLatin1String(nombre));
  for (const auto& [a, valor] : atributos) Pon(e, a, valor);
  return e;
}

void Pon(tinyxml2::XMLElement* elemento, const char* nombre, const QString& valor) {
  XML_PonAtributo(TareaQuilta(), elemento, QLatin1String(nombre), valor);
}

// Blanks around the number are accepted and fractions are rounded, halves away from zero: " 2.5 "
// gives 3 and "-2.5" gives -3.
qint64 NumeroEstricto(const QString& texto) {
  bool ok = false;
  const double d = texto.trimmed().toDouble(&ok);
  if (!ok) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: '%1'").arg(texto),
                         QStringLiteral("GeneraTareaQuilta"));
  return static_cast<qint64>(std::llround(d));
}

bool EsIngles() { return Ajustes().VersionQTL == 2; }

bool ExisteMarca(const char* fichero) { return ExisteFichero(RutaPrograma(QLatin1String(fichero))); }

bool Booleano(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  // The number is rounded before the test, so "0.4" is false and "0.5" is true.
  return NumeroEstricto(t) != 0;
}

// Day, month, hour and minute need two digits each: "01/02/2025" with "09:05" is read, "1/2/2025"
// is refused.
QDateTime Momento(const QString& fecha, const QString& hora) {
  const QDateTime m =
      QDateTime::fromString(fecha.trimmed() + u' ' + hora.trimmed(), QStringLiteral("dd/MM/yyyy hh:mm"));
  if (!m.isValid())
    throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: '%1 %2'").arg(fecha, hora),
                  QStringLiteral("GeneraTareaQuilta"));
  return m;
}

QStringList ListaAlmacen(const QString& texto, int mayor) {
  const QStringList lista = texto.split(u'|');
  // Empty items count. "a|b|c" has three, so `mayor` 2 passes and 3 raises an error saying 4 are
  // needed; an empty text still has one item and passes for 0.
  if (lista.size() <= mayor)
    throw RtError(Errores::FueraDeIntervalo,
                  QStringLiteral("The store list '%1' has %2 items; the task needs %3").arg(texto).arg(lista.size()).arg(mayor + 1),
                  QStringLiteral("GeneraTareaQuilta"));
  return lista;
}

QString ValorInstalacion(const char* nombre, const char* rutina) {
  // Lives as long as the process, which limits the warning to one per setting name. The log
  // receives the name, not the value, and the value is returned either way.
  static QSet<QString> avisados;
  const QString n = QLatin1String(nombre);
  const QString valor = Secreto(n);
  for (const SecretoPorDefecto& s : TablaSecretos())
    if (n == QLatin1String(s.nombre) && valor == QLatin1String(s.valor) && !avisados.contains(n)) {
      avisados.insert(n);
      GrabaError(QLatin1String(rutina),
                 QStringLiteral("The setting %1 of the installation secrets still holds its shipped default").arg(n));
    }
  return valor;
}

// The recordset comes back standing on its first row, so callers can read fields without testing
// for the end.
Recordset FilaObligada(const QString& sql, const QVariantList& parametros, const QString& que) {
  Recordset rs = ConsultaBD::Lee(sql, parametros);
  if (rs.Eof())
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("Not in the database: ") + que,
                  QStringLiteral("GeneraTareaQuilta"));
  return rs;
}

}  // namespace MarcoTarea
