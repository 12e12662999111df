#include "tests/encoderservice/SitioServicio.h"

#include "encoderservice/TareaEncoderServicio.h"
#include "encoderservice/TareaQuilta.h"
#include "issuing/ServicioEncoder.h"
#include "shared/Conversiones.h"
#include "shared/Secretos.h"

#include <QRegularExpression>

void SitioServicio::SetUp() {
  PruebaEmision::SetUp();
  if (IsSkipped()) return;
  Empresa() = {};
  RespuestaQuilta().clear();
  servicio_ = std::make_unique<ServicioQuiltaPrueba>(Secreto(QStringLiteral("ClaveEstaticaServicio")).toLatin1());
  ASSERT_TRUE(servicio_->Escucha());
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET sistemaquilta = 1, quiltaip = '127.0.0.1', quiltapuerto = ?, "
                                 "quiltatimeout = 2"),
                  {servicio_->Puerto()});
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg_quilta SET codemp1 = '255'"));
  Sitio().Recarga();
  InstalaServicioEncoder();
}

void SitioServicio::TearDown() {
  // The channel is taken out before the service behind it is destroyed, and both go before the
  // base fixture is torn down.
  FijaServicioEncoder(nullptr);
  Empresa() = {};
  RespuestaQuilta().clear();
  servicio_.reset();
  PruebaEmision::TearDown();
}

void SitioServicio::FijaVersion(int version) {
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg SET versionqtl = ?"), {version});
  Sitio().Recarga();
}

void SitioServicio::EmpresaConfigurada() {
  Sitio().Ejecuta(QStringLiteral("UPDATE cfg_quilta SET codemp1 = '255', codemp2 = '1234', actualizado_core = 1"));
  // The newer generations keep the static key in the service's company table.
  const QString clave = TextoAHex(Secreto(QStringLiteral("ClaveEstaticaServicio")));
  // Emptying both tables first leaves a single EMP001 row in each, even on a repeated call.
  Sitio().Ejecuta(QStringLiteral("DELETE FROM qtv2_tblempresas"));
  Sitio().Ejecuta(QStringLiteral("DELETE FROM qt2tblempresas"));
  Sitio().Ejecuta(QStringLiteral("INSERT INTO qtv2_tblempresas (empresa, claveestatica) VALUES ('EMP001', ?)"), {clave});
  Sitio().Ejecuta(QStringLiteral("INSERT INTO qt2tblempresas (refid, claveestatica) VALUES ('EMP001', ?)"), {clave});
}

void SitioServicio::FijaCfgXml(const QString& clave, const QString& valor) {
  SitioPrueba& s = Sitio().bd.sitio;
  QString cfg = QString::fromUtf8(s.Lee(QStringLiteral("cfg.xml")));
  // Matches an element that holds plain text or nothing; if cfg.xml has no such element, the file
  // is written back unchanged.
  const QRegularExpression elemento(QStringLiteral("<%1>[^<]*</%1>").arg(clave));
  cfg.replace(elemento, QStringLiteral("<%1>%2</%1>").arg(clave, valor));
  s.Escribe(QStringLiteral("cfg.xml"), cfg.toUtf8());
  Sitio().Recarga();
}
