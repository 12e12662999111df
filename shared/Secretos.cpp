#include "shared/Secretos.h"

#include "platform/CarpetaPrograma.h"
#include "shared/CfgXml.h"
#include "shared/RtError.h"

#include <QFile>

namespace {

// Every secret of the installation with the value it is delivered with. Add a row here
// for each key or password a module needs; the name is the element of secrets.xml.
constexpr SecretoPorDefecto kSecretos[] = {
    // Default key of the text scrambler (settings passwords, stored card strings).
    {"CrypDecryp_Clave", "5c07e1a93fb24d68e0c5a719b3f82d46"},
    // The key that selects the scrambler's second table set.
    {"CrypDecryp_ClaveJuego2", "A7E04D19C58B36F2D90E71B4C28A5F63"},
};

// Path/file access error.
constexpr int kErrorFichero = 75;

}  // namespace

std::span<const SecretoPorDefecto> TablaSecretos() { return kSecretos; }

QString RutaSecretos() { return RutaPrograma(QStringLiteral("secrets.xml")); }

QString Secreto(const QString& nombre) {
  const SecretoPorDefecto* fila = nullptr;
  for (const SecretoPorDefecto& s : kSecretos) {
    if (nombre == QLatin1String(s.nombre)) fila = &s;
  }
  if (fila == nullptr) throw RtError(Errores::LlamadaNoValida, QStringLiteral("Unknown secret: ") + nombre, "Secreto");

  const QString ruta = RutaSecretos();
  DocumentoXml documento;
  if (!QFile::exists(ruta)) {
    documento = std::make_unique<tinyxml2::XMLDocument>();
    documento->InsertEndChild(documento->NewElement("Habitalis"));
  } else if (!CfgXml_Cargar(documento, ruta)) {
    // Rewriting it with the defaults would lose the installation's own keys.
    throw RtError(kErrorFichero, QStringLiteral("The secrets file cannot be read: ") + ruta, "Secreto");
  }

  bool faltaba = false;
  for (const SecretoPorDefecto& s : kSecretos) {
    if (!CfgXml_Existe(documento, QLatin1String(s.nombre))) {
      CfgXml_Anade(documento, QLatin1String(s.nombre), QString::fromLatin1(s.valor));
      faltaba = true;
    }
  }
  if (faltaba) {
    CfgXml_Guardar(documento, ruta);
    QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  return CfgXml_Leer(documento, nombre);
}
