/*
 * Turns a command name into a cloud request, using settings gathered from cfg.xml and the cfg
 * columns. LeeAjustesNube fills an AjustesNube, PreparaComandoNube finds the name in one fixed
 * table and builds method, endpoint and parameters from those settings, and DireccionNube makes
 * the endpoint a complete address. The label functions go by the name alone, apart from the table,
 * so a new command means looking at both. OcultaCredenciales masks the ids and secrets that such
 * requests carry.
 */
#include "cloudclient/ComandosNube.h"

#include "lockdb/CfgTablas.h"
#include "lockdb/Idiomas.h"
#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"
#include "shared/CrypDecryp.h"
#include "shared/Generales.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace {

using C = CredencialesComando;

// The _ALT rows go to the vendor cloud, so their flag and C::Proveedor must stay together: one
// picks the address, the other the client id.
constexpr FilaComandoNube kComandos[] = {
    {"PRUEBA", "GET", "", C::Ninguna, false, false},
    {"CREARUSU", "POST", "/user/register", C::Usuario, false, false},
    {"CAMBIARPWD", "POST", "/user/resetPassword", C::Usuario, false, false},
    {"OBTENERTOKEN", "GET", "/signin/token", C::Usuario, false, false},
    {"OBTENERPASSCODE", "GET", "/password", C::Cliente, false, false},
    {"BORRARPASSCODE", "DELETE", "/password", C::Cliente, false, false},
    {"ENVIAREKEY", "PUT", "/key/send", C::Cliente, false, false},
    {"BORRAREKEY", "DELETE", "/key/delete", C::Cliente, false, false},
    {"OBTENERAUDIT", "GET", "/lock/history", C::Cliente, false, false},
    {"OBTENERFECHACERRADURA", "GET", "/lock/date", C::Cliente, false, false},
    {"ACTUALIZARFECHACERRADURA", "PUT", "/lock/date", C::Cliente, false, false},
    {"OBTENERBATERIACERRADURA", "GET", "/lock/battery", C::Cliente, false, false},
    {"APERTURAREMOTA", "PUT", "/lock/unlock", C::Cliente, false, false},
    {"GATEWAYCERRADURAS", "GET", "/gateway/locks", C::Cliente, false, false},
    {"ENVIARTARJETA", "POST", "/card/add", C::Cliente, false, false},
    {"ENVIARTARJETA_ALT", "GET", "/v3/identityCard/add", C::Proveedor, true, false},
    {"OBTENERBATERIACERRADURA_ALT", "GET", "/v3/lock/queryElectricQuantity", C::Proveedor, true, false},
    {"BORRARTARJETA", "DELETE", "/card/delete", C::Cliente, false, false},
    {"KEYREFRESH", "GET", "/key/refresh", C::Cliente, false, true},
};

// A scrambled setting deciphered; a failure to read it is logged (without the value) and
// leaves it empty, so the platform refuses the request instead of the program failing.
QString LeeCredencialCfg(const char* columna) {
  try {
    return Desencriptar(TextoNz(Lee_CFG(QString::fromLatin1(columna))));
  } catch (...) {
    GrabaError(QStringLiteral("LeeAjustesNube"), CapturaError(), QString::fromLatin1(columna));
    return QString();
  }
}

// Without a scheme QUrl takes the text for a path, and the host comes out empty.
QString HostVendedor(const AjustesNube& a) { return QUrl(a.raizVendedor.trimmed()).host(); }

}  // namespace

std::span<const FilaComandoNube> TablaComandosNube() { return kComandos; }

AjustesNube LeeAjustesNube() {
  AjustesNube a;
  try {
    DocumentoXml doc;
    const QString ruta = RutaPrograma(QStringLiteral("cfg.xml"));
    // A missing cfg.xml is no error: its three settings stay empty and nothing is logged.
    if (QFile::exists(ruta) && CfgXml_Cargar(doc, ruta)) {
      a.raizPlataforma = CfgXml_Leer(doc, QStringLiteral("VynRaiz")).trimmed();
      a.raizVendedor = CfgXml_Leer(doc, QStringLiteral("VynRaizVendedor")).trimmed();
      // If deciphering throws, the two roots read before it are kept.
      a.clientIdVendedor = Desencriptar(CfgXml_Leer(doc, QStringLiteral("VynClienteVendedor")));
    }
  } catch (...) {
    GrabaError(QStringLiteral("LeeAjustesNube"), CapturaError(), QStringLiteral("cfg.xml"));
  }
  // Outside the try, so trouble with cfg.xml does not cost the platform's credentials.
  a.clientId = LeeCredencialCfg("vynclientid");
  a.clientSecret = LeeCredencialCfg("vynclientsecret");
  return a;
}

ComandoPreparado PreparaComandoNube(const QString& comando, const QString& ParmCadena, const AjustesNube& a,
                                    bool conKeyRefresh) {
  for (const FilaComandoNube& f : kComandos) {
    if (comando != QLatin1String(f.comando)) continue;
    // break, not continue: without conKeyRefresh the command ends at the same empty result as an
    // unknown name.
    if (f.soloPrograma && !conKeyRefresh) break;
    ComandoPreparado p;
    p.metodo = QString::fromLatin1(f.metodo);
    p.endpoint = f.deVendedor ? a.raizVendedor + QLatin1String(f.ruta) : QString::fromLatin1(f.ruta);
    switch (f.credenciales) {
      // Returns before the parameters are joined, so ParmCadena is ignored for such a command.
      case C::Ninguna: return p;
      case C::Usuario:
        p.parametros = QStringLiteral("clientId=") + CodificarURL(a.clientId) + QStringLiteral("&clientSecret=") +
                       CodificarURL(a.clientSecret);
        break;
      case C::Cliente: p.parametros = QStringLiteral("clientId=") + CodificarURL(a.clientId); break;
      case C::Proveedor: p.parametros = QStringLiteral("clientId=") + CodificarURL(a.clientIdVendedor); break;
    }
    // ParmCadena is added as it stands, so its values must come already encoded. With client id
    // abc and lockId=7, APERTURAREMOTA yields clientId=abc&lockId=7.
    p.parametros += u'&' + ParmCadena;
    return p;
  }
  return {};
}

QString DireccionNube(const QString& base, const QString& endpoint, const AjustesNube& a) {
  const QString host = HostVendedor(a);
  // An empty host has to be ruled out first: contains() is true for an empty text, and every
  // relative path would pass as complete.
  if (!host.isEmpty() && endpoint.contains(host)) return endpoint.trimmed();
  // No slash is put between the two, so /lock/date needs a base that ends without one.
  return base + endpoint.trimmed();
}

TextosComando NumerosTextoComandoNube(const QString& c, bool conKeyRefresh) {
  if (c == QLatin1String("PRUEBA")) return {2197, 0};
  // contains() lets the _ALT battery command share this label; KEYREFRESH without the flag falls
  // through to the last return.
  if (c == QLatin1String("OBTENERAUDIT") || c == QLatin1String("OBTENERTOKEN") ||
      c == QLatin1String("OBTENERFECHACERRADURA") || c == QLatin1String("GATEWAYCERRADURAS") ||
      (conKeyRefresh && c == QLatin1String("KEYREFRESH")) || c.contains(QLatin1String("OBTENERBATERIACERRADURA")))
    return {2209, 0};
  if (c == QLatin1String("ACTUALIZARFECHACERRADURA")) return {2226, 0};
  if (c == QLatin1String("APERTURAREMOTA")) return {2354, 0};
  if (c == QLatin1String("ENVIAREKEY")) return {2350, 2187};
  if (c == QLatin1String("OBTENERPASSCODE")) return {2348, 2187};
  if (c == QLatin1String("BORRAREKEY")) return {2350, 105};
  if (c == QLatin1String("BORRARPASSCODE")) return {2348, 105};
  if (c.contains(QLatin1String("ENVIARTARJETA"))) return {2355, 2187};
  if (c == QLatin1String("BORRARTARJETA")) return {2355, 105};
  return {2187, 0};
}

QString TextoComandoNube(const QString& c, bool conKeyRefresh) {
  const TextosComando t = NumerosTextoComandoNube(c, conKeyRefresh);
  return t.b == 0 ? TextoIdioma(t.a) : TextoIdioma(t.a) + QStringLiteral(": ") + TextoIdioma(t.b);
}

QString OcultaCredenciales(const QString& texto) {
  // A value runs to the next & or blank, so what follows it survives: clientId=abc&lockId=7
  // becomes clientId=***&lockId=7.
  static const QRegularExpression re(QStringLiteral("(client(?:Id|Secret)=)[^&\\s]*"),
                                     QRegularExpression::CaseInsensitiveOption);
  QString s = texto;
  return s.replace(re, QStringLiteral("\\1***"));
}
