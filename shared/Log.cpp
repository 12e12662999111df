#include "shared/Log.h"

#include "shared/Ansi.h"
#include "shared/AvisoLogs.h"
#include "shared/CaracteresControl.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EscrituraFicheros.h"
#include "shared/EstadoPrograma.h"
#include "shared/MascaraPistas.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QFile>

#include <memory>

namespace {

QString Yymm(const QDateTime& momento) { return momento.toString(QStringLiteral("yyMM")); }

QString RutaErrores(const QDateTime& momento) {
  return RutaPrograma(NombrePrograma() + Yymm(momento) + QStringLiteral("_log.log"));
}

QString LineaError(const QDateTime& momento, const QString& procedimiento, const QString& numero,
                   const QString& descripcion, const QString& texto) {
  return momento.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + u' ' + procedimiento + u' ' + numero + u' ' +
         descripcion + u' ' + texto;
}

// Opens, appends one CR LF line in the ANSI code page, closes. Failures are swallowed by
// the loggers: the caller is usually an error handler and must go on with its own error.
// No line holds a magnetic track in clear, whatever text the caller quotes, and every
// entry is one line: its control characters are written escaped. A link at the
// log's path is refused, said on standard error and, for the traffic log, in the error log;
// a log that cannot be opened or written is said on standard error (shared/AvisoLogs.h).
void AnadeLinea(const QString& ruta, const QString& linea, const QDateTime& momento) {
  const std::unique_ptr<QFile> fichero = FicheroParaAnadir(ruta);
  // A new file gets these permissions as it is created, never readable by others.
  // Unbuffered, so what write() reports is what reached the file.
  QString motivo;
  const Escritura abierto = AbreParaAnadir(*fichero, QIODevice::Append | QIODevice::Unbuffered,
                                           QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup,
                                           false, &motivo);
  if (abierto == Escritura::Enlace) {
    const QString errores = RutaErrores(momento);
    if (AvisaEnlace(ruta, motivo) && ruta != errores) {
      AnadeLinea(errores,
                 LineaError(momento, QStringLiteral("AnadeLinea"), QStringLiteral("75"),
                            QStringLiteral("Path/File access error"), motivo),
                 momento);
    }
    return;
  }
  if (abierto != Escritura::Hecha) {
    AnotaFalloLog(ruta, motivo);
    return;
  }
  const qint64 antes = fichero->size();
  // Escaped straight into the line's bytes: a long arrival is not copied once more.
  QByteArray datos;
  datos.reserve(linea.size() + 18);
  RecorreEscapado(EnmascaraPistas(linea), [&](QStringView pieza) { AnadeAnsi(datos, pieza); });
  datos += "\r\n";
  // A line the disk took only in part is taken back, so the next one starts a line of its own.
  if (fichero->write(datos) != datos.size()) {
    AnotaFalloLog(ruta, fichero->errorString());
    fichero->resize(antes);
    return;
  }
  AnotaLogEscrito(ruta);
}

QString NumeroDe(const RtError* error) { return QString::number(error ? error->Numero : 0); }
QString DescripcionDe(const RtError* error) { return error ? EnmascaraPistas(error->Descripcion) : QString(); }

// A value set inside a line is masked within its own bounds: once joined, its end is no
// longer seen. The line's last value ends where the line does, and is masked with it.
QString Valor(const QString& valor) { return EnmascaraPistas(valor); }

void EscribeError(const QString& procedimiento, const RtError* error, const QString& texto) {
  try {
    Estado().ErrorUltimoNumero = NumeroDe(error);
    Estado().ErrorUltimoTexto = DescripcionDe(error);
    Estado().ErrorUltimoProcedimiento = procedimiento;
    if (!LogActivo() || (error != nullptr && error->Dicho)) return;
    const QDateTime ahora = Ahora();
    AnadeLinea(RutaErrores(ahora),
               LineaError(ahora, Valor(procedimiento), NumeroDe(error), DescripcionDe(error), texto), ahora);
  } catch (...) {
  }
}

}  // namespace

bool LogActivo() { return ExisteFichero(RutaPrograma(QStringLiteral("debug.txt"))); }

QString FicheroLog() { return RutaErrores(Ahora()); }

QString FicheroLogDatos() {
  return RutaPrograma(NombrePrograma() + u'_' + Yymm(Ahora()) + QStringLiteral("_datos.log"));
}

void GrabaError(const QString& procedimiento, const RtError& error, const QString& texto) {
  EscribeError(procedimiento, &error, texto);
}

void GrabaError(const QString& procedimiento, const QString& texto) { EscribeError(procedimiento, nullptr, texto); }

void GrabaLog(const QString& origen, const QString& texto, const RtError* error) {
  try {
    if (!LogActivo()) return;
    const QDateTime ahora = Ahora();
    const QString linea = ahora.toString(QStringLiteral("yyMMdd HHmmss")) + u'|' + NombrePrograma() + u'|' + Valor(origen) +
                          u'|' + NumeroDe(error) + u'|' + DescripcionDe(error) + u'|' + texto;
    AnadeLinea(RutaErrores(ahora), linea, ahora);
  } catch (...) {
  }
}

void GrabaLogDatos(const QString& procedimiento, const QString& codigo, const QString& datos, const QString& indice,
                   const RtError* error) {
  try {
    if (!LogActivo()) return;
    const QDateTime ahora = Ahora();
    const QString linea = ahora.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + u' ' + Valor(procedimiento) +
                          u' ' + NumeroDe(error) + u' ' + DescripcionDe(error) + u' ' + Valor(indice) + u' ' +
                          Valor(codigo) + u' ' + datos;
    AnadeLinea(RutaPrograma(NombrePrograma() + u'_' + Yymm(ahora) + QStringLiteral("_datos.log")), linea, ahora);
  } catch (...) {
  }
}
