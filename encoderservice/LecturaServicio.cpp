/*
 * Sends a read task to the encoder service and turns its answer into the members of a
 * LecturaServicio. LeeTarjetaServicio_ chooses the mode and may read twice, UnaLectura runs one
 * task through the shared CamposTarjeta slots, and LeeRespuestaTarjetaXML interprets what arrived
 * in RespuestaQuilta. Guest and staff cards also get dates, a sequence and a validity verdict;
 * other classes get a description and perhaps a holder text.
 */
#include "encoderservice/LecturaServicio.h"

#include "encoderservice/TareaQuilta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/GrabaTarjeta.h"
#include "issuing/PreparaDatosTarjeta.h"
#include "issuing/ServicioEncoder.h"
#include "issuing/TiposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SecuenciasDisp.h"
#include "shared/CajaMensaje.h"
#include "shared/CarpetaPrograma.h"
#include "shared/FechaHora.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"
#include "shared/Xml.h"

#include <QDateTime>
#include <QDir>

#include <tinyxml2.h>

namespace {

const QString kSalto = QStringLiteral("\r\n");

void UnaLectura(clsGrabacion::LecturaServicio& lectura, const QString& modo) {
  // The old answer is cleared first, so it cannot be taken for this card's.
  RespuestaQuilta().clear();
  LimpiaParametros();
  CamposTarjeta[0] = Lee_CFG(QStringLiteral("codigoh")).toString();
  CamposTarjeta[8] = QStringLiteral("LEE_TARJETA");
  CamposTarjeta[9] = modo;
  PreparaDatosTarjeta();
  if (!GrabaTarjeta(1)) {
    Mensaje(TextoIdioma(2027), Caja::Critical, QStringLiteral("Error"));
    return;
  }
  // An answer without this code leaves `lectura` as it was, with no message.
  if (RespuestaQuilta().contains(QLatin1String("FC:000"))) LeeRespuestaTarjetaXML(lectura);
}

// The debug copy of the answer: parsed without any entity or outside resource (the XML
// library resolves none), indented, in tmp/ of the program folder.
void CopiaDepuracion(const QString& respuesta) {
  // The copy is made only while debug.txt exists in the program folder; an answer that does not
  // parse is passed over silently.
  if (!ExisteFichero(RutaPrograma(QStringLiteral("debug.txt")))) return;
  tinyxml2::XMLDocument doc;
  if (doc.Parse(respuesta.toUtf8().constData()) != tinyxml2::XML_SUCCESS) return;
  const QString carpeta = RutaPrograma(QStringLiteral("tmp"));
  QDir().mkpath(carpeta);
  XML_GuardaFormateado(doc, carpeta + QStringLiteral("/leer_tarjeta.xml"));
}

// A date of the answer (YYMMDDhhmm): the two-digit year through the site's window, and the
// open limits (no start, no end) as the fixed dates that a card read directly gives.
// Invalid when the text is not a date.
QDate FechaServicio(const QString& aammddhhmm) {
  // Longer text is cut to its first ten digits; shorter text is no date.
  if (aammddhhmm.size() < 10) return {};
  try {
    return FechaDeAAMMDDhhmm(aammddhhmm.left(10));
  } catch (const RtError&) {
    return {};
  }
}

QString TextoFechaServicio(const QString& aammddhhmm) {
  const QDate fecha = FechaServicio(aammddhhmm);
  return fecha.isValid() ? FormatoAAAAMMDD(fecha) : QString();
}

// The card's end as a moment; invalid when the text is not one.
QDateTime Fin(const QString& fchfin) {
  const QDate fecha = FechaServicio(fchfin);
  const QTime hora(fchfin.mid(6, 2).toInt(), fchfin.mid(8, 2).toInt());
  return fecha.isValid() ? QDateTime(fecha, hora) : QDateTime();
}

}  // namespace

void LeeTarjetaServicio_(clsGrabacion::LecturaServicio& lectura) {
  if (Ajustes().VersionQTL != 2) {
    UnaLectura(lectura, QString());
    return;
  }
  UnaLectura(lectura, QStringLiteral("p"));
  // Recognition is judged by the description text, so it works only while ClasificaTarjeta gives
  // an unknown card this same language text.
  if (lectura.Descripcion == TextoIdioma(TextoTipoDesconocido)) UnaLectura(lectura, QStringLiteral("i"));
}

void LeeRespuestaTarjetaXML(clsGrabacion::LecturaServicio& l) {
  const QString r = RespuestaQuilta();
  if (r.isEmpty()) return;
  CopiaDepuracion(r);
  auto atributo = [&r](const char* nombre) { return ObtenerAtributoXML(r, QLatin1String(nombre)); };

  QString clase, descripcion, titular, extra;
  ClasificaTarjeta(atributo("codtar"), clase, descripcion, titular, extra);
  l.Clase = clase;
  const QString logError = atributo("logError");
  // Both a missing logError and "0" mean no error; other values become a text added at the very
  // end, whatever the class.
  const QString error = !logError.isEmpty() && logError != u"0"
                            ? TextoIdioma(2325) + QStringLiteral(": ") + TextoResultadoQuilta(logError)
                            : QString();
  l.UID = atributo("cardid");
  l.Descripcion = descripcion;

  const bool huesped = clase == u"G";
  // Staff classes begin with O, but OH is left to the general branch below.
  const bool personal = clase.startsWith(u'O') && clase != u"OH";
  if (huesped || personal) {
    const QString fchini = atributo("fchini");
    const QString fchfin = atributo("fchfin");
    if (huesped) {
      l.Habitacion = titular;
      l.Titular = titular;
    } else {
      l.Titular = extra.isEmpty() ? titular : extra + QStringLiteral(" - ") + titular;
      l.CodigoEquipo = atributo("codequi");
    }
    // The start carries a four-digit year and the end a two-digit one. "202503151200" loses its
    // first two digits and becomes "2503151200", the form TextoFechaServicio expects; the last
    // four digits, "1200", are the time in both.
    l.FechaInicio = TextoFechaServicio(fchini.mid(2));
    l.HoraInicio = fchini.right(4);
    l.FechaFin = TextoFechaServicio(fchfin);
    l.HoraFin = fchfin.right(4);
    const qint64 secuencia = atributo("sec").trimmed().toLongLong();
    // Going through a number normalises the text: "007" becomes "7", and empty or non-numeric text
    // becomes "0".
    l.Secuencia = QString::number(secuencia);
    l.Valida = QStringLiteral("1");
    int textoValidez = 299;
    const QDateTime fin = Fin(fchfin);
    // The sequence to compare with is looked up by room for a guest, and by the second letter of
    // the class plus the equipment code for staff.
    const SecuenciaDisp actual =
        huesped ? Lee_Secuencias_Disp(QStringLiteral("H"), titular, QStringLiteral("D"), QStringLiteral("QTL"))
                : Lee_Secuencias_Disp(clase.mid(1, 1), l.CodigoEquipo, QStringLiteral("D"), QStringLiteral("QTL"));
    // A card is invalid once its end has passed or when its sequence is behind the stored one: 41
    // against 42 fails, 42 against 42 holds. An end that cannot be read does not count as passed.
    if ((fin.isValid() && fin < Ahora()) || secuencia < actual.secuenciaquilta) {
      l.Valida = QStringLiteral("0");
      textoValidez = 300;
    }
    const QString validez = TextoIdioma(textoValidez);
    l.Titular = l.Titular.isEmpty() ? validez : validez + QStringLiteral(" -- ") + l.Titular;
    l.Descripcion += kSalto + TextoIdioma(1034) + QStringLiteral(": ") + l.FechaInicio + u' ' + l.HoraInicio +
                     QStringLiteral(" - ") + l.FechaFin + u' ' + l.HoraFin;
  } else {
    // These two classes get a fixed text instead of a holder: 1055 when the codes are exactly 255
    // and 65535, 2238 when either differs.
    if (clase == u"CI" || clase == u"I")
      titular = atributo("codempresa1") != u"255" || atributo("codempresa2") != u"65535" ? TextoIdioma(2238)
                                                                                          : TextoIdioma(1055);
    if (!titular.isEmpty()) l.Titular = extra.isEmpty() ? titular : extra + QStringLiteral(" - ") + titular;
  }
  if (!error.isEmpty()) l.Descripcion += kSalto + error;
}
