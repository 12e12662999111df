#include "encoderservice/MarcoTarea.h"

#include "lockdb/AjustesSitio.h"
#include "shared/CarpetaPrograma.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"
#include "shared/Xml.h"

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

qint64 NumeroEstricto(const QString& texto) {
  bool ok = false;
  const double d = texto.trimmed().toDouble(&ok);
  if (!ok) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: '%1'").arg(texto),
                         QStringLiteral("GeneraTareaQuilta"));
  return static_cast<qint64>(std::llround(d));
}

bool EsIngles() { return Ajustes().VersionQTL == 2; }

bool ExisteMarca(const char* fichero) { return ExisteFichero(RutaPrograma(QLatin1String(fichero))); }

}  // namespace MarcoTarea
