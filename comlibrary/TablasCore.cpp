#include "comlibrary/TablasCore.h"

#include "comlibrary/CierraTodo.h"
#include "encoderservice/EmpresaQuilta.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "shared/Apartamento.h"
#include "shared/CajaMensaje.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// "User interrupt occurred": the user cancelled the creation.
constexpr int kCancelado = 18;
// How long one statement of the conversion may take the server: as long as the core script
// may take the mysql client.
constexpr int kEsperaConversionMs = 10 * 60 * 1000;

struct FabricaProgreso {
  FabricaProgresoCore fabrica;
};

FabricaProgresoCore& Fabrica() { return DeApartamento<FabricaProgreso>().fabrica; }

std::unique_ptr<ProgresoCore> NuevoProgreso() {
  if (Fabrica()) {
    if (auto p = Fabrica()()) return p;
  }
  return std::make_unique<ProgresoCoreSinVentana>();
}

// Catalogue names go into the statements as quoted identifiers, whatever they hold.
QString Identificador(const QString& nombre) {
  QString s = nombre;
  return u'`' + s.replace(u'`', QStringLiteral("``")) + u'`';
}

void Informa(const RtError& e) {
  Mensaje(QStringLiteral("Error ") + QString::number(e.Numero) + QStringLiteral(": ") + e.Descripcion, Caja::Critical,
          QStringLiteral("Error"));
}

// MariaDB 10.6 and later name utf8 "utf8mb3"; a table or column converted before is
// already in place under either name.
const char* const kYaConvertido = "('utf8_unicode_ci', 'utf8mb3_unicode_ci')";

QString SentenciaTablas() {
  return QStringLiteral(
             "SELECT table_name FROM TABLES WHERE table_schema = ? AND table_collation NOT IN %1 "
             "AND engine <> 'FEDERATED' ORDER BY table_name")
      .arg(QLatin1String(kYaConvertido));
}

// Columns of base tables only: a view's columns follow its tables.
QString SentenciaColumnas() {
  return QStringLiteral(
             "SELECT c.table_name, c.column_name, c.data_type, c.character_maximum_length, c.is_nullable, "
             "c.column_default FROM COLUMNS c JOIN TABLES t ON t.table_schema = c.table_schema "
             "AND t.table_name = c.table_name WHERE c.table_schema = ? AND t.table_type = 'BASE TABLE' "
             "AND c.collation_name NOT IN %1 ORDER BY c.table_name, c.ordinal_position")
      .arg(QLatin1String(kYaConvertido));
}

// The column's type as the conversion writes it: char and varchar keep their length, every
// other type goes without one. Nullability and default stay as they were, since the
// statement replaces the whole column definition.
QString DefinicionColumna(const Recordset& rs) {
  const QString tipo = rs.Campo(2).toString().toLower();
  static const QRegularExpression palabra(QStringLiteral("^[a-z]+$"));
  if (!palabra.match(tipo).hasMatch())
    throw RtError(13, QStringLiteral("Unexpected column type '") + tipo + u'\'', QStringLiteral("ConvierteColacionUtf8"));
  QString d = tipo;
  if (tipo == u"char" || tipo == u"varchar") d += u'(' + QString::number(rs.Campo(3).toLongLong()) + u')';
  d += QStringLiteral(" CHARACTER SET 'utf8' COLLATE 'utf8_unicode_ci'");
  if (rs.Campo(4).toString().compare(QStringLiteral("NO"), Qt::CaseInsensitive) == 0) d += QStringLiteral(" NOT NULL");
  const QVariant defecto = rs.Campo(5);
  if (!defecto.isNull()) {
    const QString v = defecto.toString();
    // The server writes a text default as a quoted literal and anything else as an
    // expression; "NULL" is the default a nullable column has anyway.
    if (v.startsWith(u'\'')) {
      d += QStringLiteral(" DEFAULT ") + v;
    } else if (v.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) != 0) {
      d += QStringLiteral(" DEFAULT (") + v + u')';
    }
  }
  return d;
}

void RecorreCatalogo(ZR_DB& catalogo, const QString& sql, const QString& esquema,
                     const std::function<void(const Recordset&)>& porFila) {
  try {
    const auto rs = catalogo.OpenRecordset(sql, {esquema});
    if (!rs) throw RtError(catalogo.UltimoErrorNumber(), catalogo.UltimoErrorDescription());
    for (; !rs->Eof(); rs->MoveNext()) {
      try {
        porFila(*rs);
      } catch (...) {
        Informa(CapturaError());
      }
    }
  } catch (...) {
    Informa(CapturaError());
  }
}

}  // namespace

FicherosCore FicherosCorePorVersion(qint16 version) {
  switch (version) {
    case 2:
      return {QStringLiteral("qtv2_tblusuarios"), QStringLiteral("quiltacore3.dlln"),
              QStringLiteral("quiltacore3_usu.dlln")};
    case 1:
      return {QStringLiteral("qt2tblusuarios"), QStringLiteral("quiltacore2.dlln"),
              QStringLiteral("quiltacore2_usu.dlln")};
    default:
      return {QStringLiteral("tblusuarios"), QStringLiteral("quiltacore.dlln"), QStringLiteral("quiltacore_usu.dlln")};
  }
}

void CreaTablasCore() {
  const FicherosCore f = FicherosCorePorVersion(Ajustes().VersionQTL);
  ZR_DB& bd = BaseDatosActual();
  // Any read that answers means the tables exist. A failed read is expected on every run
  // until then (always on the file database), so it is not logged as an error: it would
  // stand as the error of a request that fails later for a reason of its own.
  try {
    bd.OpenRecordset_Error(QStringLiteral("SELECT * FROM ") + bd.Cita(f.tablaUsuarios) + QStringLiteral(" WHERE 1 = 0"));
    return;
  } catch (const RtError&) {
  }

  std::unique_ptr<ProgresoCore> progreso = NuevoProgreso();
  progreso->CargaValoresFormulario(QStringLiteral("Creating tables"),
                                   QStringLiteral("Initial creation of core tables, please wait..."),
                                   QStringLiteral("Cancel"));
  progreso->CargaValoresBarra(1, 2);
  if (!progreso->Visible()) progreso->Show(1);

  bd.ConectaADO();
  bd.ExecuteFileEnc(RutaPrograma(f.scriptTablas), QVariant(), true);
  ConvierteColacionUtf8();
  bd.Execute(QStringLiteral("UPDATE `cfg_quilta` SET `actualizado_core` = 0"));
  // The button's press waits in the event queue while the script runs.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();

  if (progreso->Cancelado()) {
    bd.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + f.tablaUsuarios + u';');
    progreso.reset();
    CierraTodo();
    throw RtError(kCancelado, QStringLiteral("The creation of the encoder service's core tables was cancelled"),
                  QStringLiteral("CreaTablasCore"));
  }
  progreso->BarraVal(2);
  bd.DesconectaADO();
}

void CreaUsuariosCore() {
  const FicherosCore f = FicherosCorePorVersion(Ajustes().VersionQTL);
  ZR_DB& bd = BaseDatosActual();
  bd.ConectaADO();
  bd.ExecuteFileEnc(RutaPrograma(f.scriptUsuarios), QVariant(), true);
  bd.DesconectaADO();
}

void ConvierteColacionUtf8() {
  ZR_DB& bd = BaseDatosActual();
  if (bd.Motor() != MotorBD::MariaDB) return;
  const AjustesSitio& a = Ajustes();
  // The catalogue is read on a connection of its own, so the lock database's connections
  // keep their database.
  ZR_DB catalogo;
  catalogo.TipoBase(QStringLiteral("MYSQL"));
  catalogo.OpenDatabase(QString(), true, false,
                        TextoConexionMySQL(a.ServidorMySQL, a.PuertoMySQL, QStringLiteral("INFORMATION_SCHEMA"),
                                           a.UsuarioMySQL, a.PasswordMySQL));
  if (catalogo.UltimoErrorNumber() != 0) {
    Informa(RtError(catalogo.UltimoErrorNumber(), catalogo.UltimoErrorDescription()));
    catalogo.CloseDB();
    return;
  }
  // The tables are rebuilt on a connection of their own too: a large site's table takes the
  // server minutes, far past what a request's statement may go unanswered, and a connection
  // given up under a rebuild would lose it and the session's mode below.
  ZR_DB conversion;
  conversion.TipoBase(QStringLiteral("MYSQL"));
  conversion.EsperaRespuestaMs(kEsperaConversionMs);
  conversion.OpenDatabase(QString(), true, false,
                          TextoConexionMySQL(a.ServidorMySQL, a.PuertoMySQL, a.BaseMySQL, a.UsuarioMySQL,
                                             a.PasswordMySQL));
  if (conversion.UltimoErrorNumber() == 0) conversion.ConectaADO();
  if (conversion.UltimoErrorNumber() != 0) {
    Informa(RtError(conversion.UltimoErrorNumber(), conversion.UltimoErrorDescription()));
    catalogo.CloseDB();
    return;
  }
  // Text that utf8 cannot hold must stop its column's conversion rather than be replaced,
  // whatever the server's own mode; the session's mode comes back afterwards.
  conversion.Execute(QStringLiteral("SET @modo_conversion = @@SESSION.sql_mode, SESSION sql_mode = "
                                    "CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'STRICT_ALL_TABLES')"));
  // A statement that fails is logged with its text by Execute; the next one runs.
  RecorreCatalogo(catalogo, SentenciaTablas(), a.BaseMySQL, [&](const Recordset& rs) {
    conversion.Execute(QStringLiteral("ALTER TABLE ") + Identificador(rs.Campo(0).toString()) +
                       QStringLiteral(" DEFAULT CHARSET=utf8 COLLATE=utf8_unicode_ci ;"));
  });
  RecorreCatalogo(catalogo, SentenciaColumnas(), a.BaseMySQL, [&](const Recordset& rs) {
    const QString columna = Identificador(rs.Campo(1).toString());
    conversion.Execute(QStringLiteral("ALTER TABLE ") + Identificador(rs.Campo(0).toString()) +
                       QStringLiteral(" CHANGE COLUMN ") + columna + u' ' + columna + u' ' + DefinicionColumna(rs) +
                       u';');
  });
  conversion.Execute(QStringLiteral("SET SESSION sql_mode = @modo_conversion"));
  conversion.CloseDB();
  catalogo.CloseDB();
}

void InstalaTablasCore(FabricaProgresoCore fabrica) {
  Fabrica() = std::move(fabrica);
  FijaPreparaTablasCore([] {
    CreaTablasCore();
    CreaUsuariosCore();
  });
}
