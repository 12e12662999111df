/*
 * Builds, reads and saves tinyxml2 documents, converting between QString and the UTF-8 they hold.
 * Names are checked before the document is touched, so a refused name leaves it unchanged. Saving
 * turns the document into bytes at once and passes them to the file-change routine, which may
 * write them later. Elements belong to their document, so the pointers handed out last no longer
 * than it does.
 */
#include "shared/Xml.h"

#include "shared/EscrituraFicheros.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QFile>

#include <memory>

namespace {

// The writer of the settings files: tinyxml2's indented form, without the declaration
// a loaded document may carry.
class ImpresoraSinDeclaracion final : public tinyxml2::XMLPrinter {
 public:
  // The null file makes the printer collect its output in memory; false turns compact form off.
  ImpresoraSinDeclaracion() : XMLPrinter(nullptr, false) {}
  // Returning true without printing skips the declaration and goes on; false would end the walk
  // over the document's nodes and lose what follows.
  bool Visit(const tinyxml2::XMLDeclaration&) override { return true; }
};

void ExigeNombreValido(const QString& nombre) {
  if (!XML_NombreValido(nombre)) {
    throw RtError(Errores::LlamadaNoValida, QStringLiteral("Invalid XML name: ") + nombre, QStringLiteral("cm_XML"));
  }
}

}  // namespace

bool XML_NombreValido(const QString& nombre) {
  if (nombre.isEmpty()) return false;
  // Names such as "pass2" or "a:b" are accepted and "2pass" is not. The test goes by UTF-16 unit,
  // so letters stored as surrogate pairs are refused.
  for (qsizetype i = 0; i < nombre.size(); ++i) {
    const QChar c = nombre[i];
    const bool inicial = c.isLetter() || c == u'_';
    const bool siguiente = inicial || c.isDigit() || c == u'-' || c == u'.' || c == u':';
    if (!(i == 0 ? inicial : siguiente)) return false;
  }
  return true;
}

tinyxml2::XMLElement* XML_AnadeNodo(tinyxml2::XMLDocument& documento, tinyxml2::XMLElement* padre,
                                    const QString& nombre, const QString& texto) {
  ExigeNombreValido(nombre);
  tinyxml2::XMLElement* elemento = documento.NewElement(nombre.toUtf8().constData());
  if (!texto.isEmpty()) elemento->SetText(texto.toUtf8().constData());
  if (padre != nullptr) {
    padre->InsertEndChild(elemento);
  } else {
    documento.InsertEndChild(elemento);
  }
  return elemento;
}

void XML_PonAtributo(tinyxml2::XMLDocument&, tinyxml2::XMLElement* elemento, const QString& nombre,
                     const QString& valor) {
  if (elemento == nullptr) throw ErrorEstandar(Errores::ObjetoNoFijado, QStringLiteral("XML_PonAtributo"));
  ExigeNombreValido(nombre);
  elemento->SetAttribute(nombre.toUtf8().constData(), valor.toUtf8().constData());
}

void XML_AnadeComentario(tinyxml2::XMLDocument& documento, const QString& texto) {
  // The comment goes after what the document holds at that moment, so to head the file it must be
  // added before the root element.
  documento.InsertEndChild(documento.NewComment(texto.toUtf8().constData()));
}

void XML_GuardaFormateado(tinyxml2::XMLDocument& documento, const QString& ruta, bool soloPropietario) {
  // A document loaded from a file with a byte-order mark remembers it, and the printer would write
  // it again.
  documento.SetBOM(false);
  ImpresoraSinDeclaracion impresora;
  documento.Accept(&impresora);
  // CStrSize counts the closing NUL.
  const QByteArray contenido(impresora.CStr(), qMax(0, impresora.CStrSize() - 1));

  // Everything is captured by value because the save may run after this function has returned;
  // later changes to the document do not reach it.
  CambiaFichero({ruta}, ClaseCambio::Guardado, [ruta, contenido, soloPropietario] {
    // Callers go on with what they have in memory; the keys are written again next time.
    QString motivo;
    const Escritura escrito =
        GuardaFichero(ruta, contenido, QFileDevice::ReadOwner | QFileDevice::WriteOwner, soloPropietario, &motivo);
    if (escrito == Escritura::Enlace) {
      if (AvisaEnlace(ruta)) {
        const RtError error(75, QStringLiteral("Path/File access error"), QStringLiteral("XML_GuardaFormateado"));
        GrabaLog(QStringLiteral("XML_GuardaFormateado"), motivo, &error);
      }
    } else if (escrito == Escritura::Fallo) {
      const RtError error(3004, QStringLiteral("Write to file failed"), QStringLiteral("XML_GuardaFormateado"));
      GrabaLog(QStringLiteral("XML_GuardaFormateado"), ruta + QStringLiteral(": ") + motivo, &error);
    }
  });
}

QString XML_Texto(const tinyxml2::XMLElement* elemento) {
  QByteArray texto;
  if (elemento == nullptr) return QString();
  for (const tinyxml2::XMLNode* hijo = elemento->FirstChild(); hijo != nullptr; hijo = hijo->NextSibling()) {
    // CDATA sections are text nodes too in tinyxml2. Text inside child elements is passed over.
    if (const tinyxml2::XMLText* t = hijo->ToText()) texto += t->Value();
  }
  return QString::fromUtf8(texto);
}

void XML_PonTexto(tinyxml2::XMLElement* elemento, const QString& texto) {
  // SetText alone would replace just a leading text node and leave the other children, whose text
  // XML_Texto would still join in. Attributes are kept; pointers to the old children become
  // invalid.
  elemento->DeleteChildren();
  if (!texto.isEmpty()) elemento->SetText(texto.toUtf8().constData());
}
