#include "shared/Secretos.h"

#include "shared/AmbitoPeticion.h"
#include "shared/Apartamento.h"
#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"
#include "shared/EscrituraFicheros.h"
#include "shared/RtError.h"

#include <QFile>
#include <QHash>

#include <optional>

namespace {

// Every secret of the installation with the value it is delivered with. Add a row here
// for each key or password a module needs; the name is the element of secrets.xml.
constexpr SecretoPorDefecto kSecretos[] = {
    // Default key of the text scrambler (settings passwords, stored card strings).
    {"CrypDecryp_Clave", "5c07e1a93fb24d68e0c5a719b3f82d46"},
    // The key that selects the scrambler's second table set.
    {"CrypDecryp_ClaveJuego2", "A7E04D19C58B36F2D90E71B4C28A5F63"},
    // Mifare keys of the card layout (spaced hex, 6 bytes).
    {"ClaveTransporte", "FF FF FF FF FF FF"},
    {"ClaveMAD", "C9 E9 B1 E0 E0 C7"},
    {"ClaveAlternativaPreset", "D4 81 C9 3A 07 BE"},
    {"ClaveAlternativaVariantes", "2D 9A C3 57 E8 16"},
    {"ClaveTaquilla", "6C 0B 9E 43 A7 D2"},
    {"ClaveEspecial", "7E 93 C5 1B 6F 2D"},
    {"ClaveAscensorAS", "5F 28 E4 9D 06 7A"},
    {"ClaveFijaB", "B7 3E 68 F1 0C 59"},
    {"ClaveMAD1Version2", "A9 E5 37 6B C2 F0"},
    {"ClaveMAD2Version1", "4C 93 7B 05 E6 D8"},
    {"ClaveMAD1Version1", "F3 5C 9E 62 B1 0D"},
    // The reader keys: the first for device setting 5, the second otherwise.
    {"ClaveLector1", "71 2C B8 E5 49 0D"},
    {"ClaveLector2", "8E 47 D9 02 B6 3F"},
    // The site's card key variant (0 to 7) and the patterns its keys derive from.
    {"VarianteClaves", "0"},
    {"PatronVariante0", "3A 91 C4 5E"},
    {"PatronVariante1", "B2 67 0D F8"},
    {"PatronVariante2", "4E D3 82 19"},
    {"PatronVariante3", "96 2B E5 70"},
    {"PatronVariante4", "C1 58 AF 34"},
    {"PatronVariante6", "7D E0 16 9B"},
    {"PatronByteVariante5", "E8 4F 23 B6"},
    {"PatronByteVariante7", "51 AC 7E 02"},
    {"SufijoClaveAlternativa", "6F 1D"},
    // What a new cfg.xml gets (scrambled) as the MySQL password and the MySQL root
    // password that SQL scripts run under, and the encoder password of the service.
    {"MySQL_Password", "mirvok518"},
    {"MySQL_PasswordRoot", "habitalis-root"},
    {"CoreGrabPass", "5B8E2F0D73A1"},
    // The proxy's scrambler keys of its FTP server, user and password (Kestrel.xml).
    {"Kestrel_ClaveServidorFTP", "qTw7vN2,hpRe5sXb9yUc3mK"},
    {"Kestrel_ClaveUsuarioFTP", "5&4(2aWqPzeXtrBn"},
    {"Kestrel_ClavePasswordFTP", "xy82&=,.6pQrTbnv3kLwZfh"},
    // The encoder service's link: the static key of sites of the oldest service generation
    // (20 characters; the company-key tables of the newer ones hold its hex form), and the
    // first key of an encoder that is registered with the service. Both must match the
    // service's own.
    {"ClaveEstaticaServicio", "ZZZZZZZZZZZZZZZZZZZZ"},
    {"ClaveInicialGrabador", "7293846150627384915072638495016273849501"},
    // Cylinder cards: the AES key that installation cards carry in their key field and the
    // chaining value that goes with it (16 bytes of spaced hex each), the site's own key
    // field and chaining value for every other cylinder card (empty until the site has
    // them: cylinder cards of those codes are refused meanwhile), and the four-digit text
    // the installation sectors' per-card keys derive from.
    {"CilindroClave1", "4B 4F 42 41 4C 44 54 56 39 32 36 34 38 36 31 37"},
    {"CilindroClave2", "51 4F 41 53 54 56 41 58 4D 4F 52 44 48 41 57 4B"},
    {"CilindroClaveSitio", ""},
    {"CilindroSegundoValorSitio", ""},
    {"CilindroTextoDiversificacion", "5831"},
    // The authorisation code of the lock vendor's hotel-card SDK (25 bytes of spaced hex);
    // empty until the vendor issues one to the site.
    {"SdkAutorizacion", ""},
    // Radio values that the service's initialiser and owner-change cards write into the
    // locks: the ZigBee network keys, and the 30 hex digits shared by the three Bluetooth
    // service identifiers (the digits "d0", "d1" or "d2" go in after the 24th).
    {"ClaveRedInicializadora", "5D2B8E4A7C19F063"},
    {"ClaveRedPropietario", "4F9A2C71E6D30B58A7C2F19E64B03D85"},
    {"RaizUuidBle", "7a3c91e04f6b2d85c1e7a9f3b06e8d"},
    // The AES-128 key (32 hex digits) of the encoder service's core-table scripts that lie
    // beside the card-encoding library; the scripts must be enciphered with the same key.
    {"ClaveScriptsCore", "3d8a61f4c09b27e5a4f1d6083bc97e52"},
    // The site contact that mailed installation keys carry: telephone|web|latitude,longitude.
    {"ContactoSitio", "+34 900 000 000|https://www.example.com|40.4168,-3.7038"},
};

// Path/file access error.
constexpr int kErrorFichero = 75;

// The values last read, with the bytes they were parsed from. A request reads the file once
// (its first secret) and answers every later one from these values; outside a request each
// look-up reads the file again, and parses it only when its bytes changed.
struct Lectura {
  QString ruta;
  std::optional<QByteArray> contenido;
  QHash<QString, QString> valores;
  quint64 peticion = 0;
  quint64 lecturas = 0;
};

Lectura& UltimaLectura() { return DeApartamento<Lectura>(); }

bool EnTabla(const QString& nombre) {
  for (const SecretoPorDefecto& s : kSecretos)
    if (nombre == QLatin1String(s.nombre)) return true;
  return false;
}

void LeeFichero(Lectura& cache) {
  ++cache.lecturas;
  const QString ruta = RutaSecretos();
  QByteArray contenido;
  QFile fichero(ruta);
  // A link that leads nowhere counts as no file: the defaults are written, or refused.
  const bool existe = QFile::exists(ruta);
  if (existe) {
    if (!fichero.open(QIODevice::ReadOnly))
      throw RtError(kErrorFichero, ruta + QStringLiteral(": cannot be read (") + fichero.errorString() + u')', "Secreto");
    contenido = fichero.readAll();
    if (cache.contenido && cache.ruta == ruta && *cache.contenido == contenido) return;
  }

  DocumentoXml documento;
  if (!existe) {
    documento = std::make_unique<tinyxml2::XMLDocument>();
    documento->InsertEndChild(documento->NewElement("Habitalis"));
  } else if (!CfgXml_CargarContenido(documento, contenido)) {
    // Rewriting it with the defaults would lose the installation's own keys.
    throw RtError(kErrorFichero, ruta + QStringLiteral(": ") + CfgXml_MotivoFallo(documento, contenido), "Secreto");
  } else if (const QString raiz = CfgXml_MotivoRaiz(documento); !raiz.isEmpty()) {
    throw RtError(kErrorFichero, ruta + QStringLiteral(": ") + raiz, "Secreto");
  }

  bool faltaba = false;
  for (const SecretoPorDefecto& s : kSecretos) {
    if (!CfgXml_Existe(documento, QLatin1String(s.nombre))) {
      CfgXml_Anade(documento, QLatin1String(s.nombre), QString::fromLatin1(s.valor));
      faltaba = true;
    }
  }
  cache = Lectura{{}, {}, {}, 0, cache.lecturas};
  if (faltaba)
    CfgXml_Guardar(documento, ruta, true);
  else
    cache.contenido = contenido;
  for (const SecretoPorDefecto& s : kSecretos) {
    cache.valores.insert(QLatin1String(s.nombre), CfgXml_Leer(documento, QLatin1String(s.nombre)));
  }
  cache.ruta = ruta;
}

}  // namespace

std::span<const SecretoPorDefecto> TablaSecretos() { return kSecretos; }

QString RutaSecretos() { return RutaPrograma(QStringLiteral("secrets.xml")); }

quint64 LecturasSecretos() { return UltimaLectura().lecturas; }

QString Secreto(const QString& nombre) {
  Lectura& cache = UltimaLectura();
  const quint64 peticion = PeticionEnCurso();
  if (peticion != 0 && cache.peticion == peticion) {
    const auto valor = cache.valores.constFind(nombre);
    if (valor != cache.valores.constEnd()) return valor.value();
  }
  if (!EnTabla(nombre)) throw RtError(Errores::LlamadaNoValida, QStringLiteral("Unknown secret: ") + nombre, "Secreto");
  cache.peticion = 0;
  LeeFichero(cache);
  cache.peticion = peticion;
  return cache.valores.value(nombre);
}
