/*
 * Keeps settings as the child elements of one XML root, held in a document the caller owns. A load
 * or CfgXml_CreaPorDefecto has to come first, because look-ups and changes reach the root through
 * Raiz, which raises when there is none. Look-ups by key go through Hijo; changes stay in memory
 * until a save hands the document to XML_GuardaFormateado.
 */
#include "shared/CfgXml.h"

#include "shared/MotivoXml.h"
#include "shared/RtError.h"
#include "shared/Xml.h"

#include <QFile>

#include <array>

namespace {

const char* const kRaiz = "Habitalis";

struct Entrada {
  const char* clave;
  const char* valor;
};

// A new settings file: what the program needs before it can reach the database.
constexpr std::array<Entrada, 9> kPorDefecto = {{
    {"DBmode", "1"},
    {"Server", "localhost"},
    {"Port", "3312"},
    {"Database", "habitalis"},
    {"User", "habitalis"},
    {"Password", ""},
    {"DBpath", ".\\"},
    {"Encoder1", "10"},
    {"EncoderPort1", "0"},
}};

// Covers both a variable without a document and a document without an element; the procedure name
// passed in becomes the source of the error.
tinyxml2::XMLElement* Raiz(DocumentoXml& documento, const char* procedimiento) {
  tinyxml2::XMLElement* raiz = documento ? documento->RootElement() : nullptr;
  if (raiz == nullptr) throw ErrorEstandar(Errores::ObjetoNoFijado, QString::fromLatin1(procedimiento));
  return raiz;
}

// Returns the first child with that exact name, or null when there is none. The element belongs to
// the document, so the pointer dies with the next load.
tinyxml2::XMLElement* Hijo(DocumentoXml& documento, const QString& clave, const char* procedimiento) {
  tinyxml2::XMLElement* raiz = Raiz(documento, procedimiento);
  // The keys are short ASCII names, read many times a request: they need no conversion.
  char ascii[64];
  // Strictly less, to leave room for the terminator: keys of up to 63 characters take the short
  // way.
  if (clave.size() < static_cast<qsizetype>(sizeof ascii)) {
    qsizetype i = 0;
    // A NUL or non-ASCII character stops the copy early; i then falls short of the size and the
    // UTF-8 look-up below is used.
    for (; i < clave.size() && clave[i].unicode() > 0 && clave[i].unicode() < 0x80; ++i)
      ascii[i] = static_cast<char>(clave[i].unicode());
    if (i == clave.size()) {
      ascii[i] = '\0';
      return raiz->FirstChildElement(ascii);
    }
  }
  return raiz->FirstChildElement(clave.toUtf8().constData());
}

// The text a value is stored as; switches read "True"/"False" as the settings always had.
QString ComoTexto(const QVariant& valor) {
  // QVariant itself would write "true" and "false" in lower case.
  if (valor.typeId() == QMetaType::Bool) return valor.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  return valor.toString();
}

}  // namespace

bool CfgXml_Cargar(DocumentoXml& documento, const QString& ruta) {
  QFile fichero(ruta);
  QByteArray contenido;
  // A file that can't be opened leaves the content empty, and parsing that fails like any
  // malformed file.
  if (fichero.open(QIODevice::ReadOnly)) contenido = fichero.readAll();
  return CfgXml_CargarContenido(documento, contenido);
}

bool CfgXml_CargarContenido(DocumentoXml& documento, const QByteArray& contenido) {
  if (!documento) documento = std::make_unique<tinyxml2::XMLDocument>();
  // Parse empties the document first, so a failed load leaves it without an element.
  const bool leido = documento->Parse(contenido.constData(), contenido.size()) == tinyxml2::XML_SUCCESS;
  // A file with nothing but a comment parses without error yet has no root, so both conditions are
  // needed.
  return leido && documento->RootElement() != nullptr;
}

// Meaningful only after a load returned false: a document that loaded well would also get "no XML
// element in it".
QString CfgXml_MotivoFallo(const DocumentoXml& documento, const QByteArray& contenido) {
  if (!documento) return QStringLiteral("empty, no XML in it");
  if (!documento->Error()) return QStringLiteral("no XML element in it");
  return MotivoErrorXml(*documento, contenido);
}

QString CfgXml_MotivoRaiz(const DocumentoXml& documento) {
  const tinyxml2::XMLElement* raiz = documento ? documento->RootElement() : nullptr;
  if (raiz == nullptr) return QStringLiteral("no XML element in it");
  // The comparison is exact, so "habitalis" is refused.
  if (qstrcmp(raiz->Name(), kRaiz) == 0) return QString();
  return QStringLiteral("its root element is %1, not %2").arg(QString::fromUtf8(raiz->Name()), QLatin1String(kRaiz));
}

void CfgXml_Guardar(DocumentoXml& documento, const QString& ruta, bool soloPropietario) {
  // An empty document would wipe the file it came from.
  Raiz(documento, "CfgXml_Guardar");
  XML_GuardaFormateado(*documento, ruta, soloPropietario);
}

void CfgXml_CreaPorDefecto(DocumentoXml& documento, const QString& ruta) {
  // The previous document is destroyed here, and element pointers taken from it with it.
  documento = std::make_unique<tinyxml2::XMLDocument>();
  tinyxml2::XMLElement* raiz = XML_AnadeNodo(*documento, nullptr, QString::fromLatin1(kRaiz));
  for (const Entrada& e : kPorDefecto) {
    XML_AnadeNodo(*documento, raiz, QString::fromLatin1(e.clave), QString::fromLatin1(e.valor));
  }
  CfgXml_Guardar(documento, ruta);
}

// A missing key and an empty one read alike; CfgXml_Existe tells them apart.
QString CfgXml_Leer(DocumentoXml& documento, const QString& clave) {
  return XML_Texto(Hijo(documento, clave, "CfgXml_Leer"));
}

bool CfgXml_Existe(DocumentoXml& documento, const QString& clave) {
  return Hijo(documento, clave, "CfgXml_Existe") != nullptr;
}

void CfgXml_Escribir(DocumentoXml& documento, const QString& clave, const QVariant& valor) {
  // Changing the element in place keeps its position among the keys. The root's name is checked
  // only on the path that appends.
  if (tinyxml2::XMLElement* hijo = Hijo(documento, clave, "CfgXml_Escribir")) {
    XML_PonTexto(hijo, ComoTexto(valor));
  } else {
    CfgXml_Anade(documento, clave, valor);
  }
}

// Doesn't look for an existing key: a second element of the same name would be counted and listed
// by position, but look-ups by key would still find the first.
void CfgXml_Anade(DocumentoXml& documento, const QString& clave, const QVariant& valor) {
  tinyxml2::XMLElement* raiz = Raiz(documento, "CfgXml_Anade");
  if (qstrcmp(raiz->Name(), kRaiz) != 0) throw ErrorEstandar(Errores::ObjetoNoFijado, QStringLiteral("CfgXml_Anade"));
  XML_AnadeNodo(*documento, raiz, clave, ComoTexto(valor));
}

// In a new settings file position 2 gives "Port" and "3312". Each call walks from the first child.
void CfgXml_Elemento(DocumentoXml& documento, int posicion, QString& nombre, QString& valor) {
  nombre.clear();
  valor.clear();
  const tinyxml2::XMLElement* hijo = Raiz(documento, "CfgXml_Elemento")->FirstChildElement();
  for (int i = 0; hijo != nullptr && i < posicion; ++i) hijo = hijo->NextSiblingElement();
  // A negative position never enters the loop and would otherwise return the first entry.
  if (hijo == nullptr || posicion < 0) return;
  nombre = QString::fromUtf8(hijo->Name());
  valor = XML_Texto(hijo);
}

int CfgXml_Cuenta(DocumentoXml& documento) {
  int cuenta = 0;
  for (const tinyxml2::XMLElement* hijo = Raiz(documento, "CfgXml_Cuenta")->FirstChildElement(); hijo != nullptr;
       hijo = hijo->NextSiblingElement()) {
    ++cuenta;
  }
  return cuenta;
}
