/*
 * Builds a throwaway site for every cloud test and undoes it afterwards. Setup creates the demo
 * database before the settings point at it, stores the scrambled credentials in row 1 of cfg,
 * writes cfg.xml and lastly installs the test CA. Teardown clears the CA and resets the settings.
 */
#include "tests/cloudclient/SitioNube.h"

#include "cloudclient/PeticionHttp.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/SitioDemo.h"
#include "shared/CfgXml.h"
#include "shared/CrypDecryp.h"

#include <QSqlDatabase>
#include <QSqlQuery>

void PruebaNube::SetUp() {
  CreaBaseDemoSQLite(sitio.Ruta("hotel.mdb"));
  ReiniciaAjustes();
  Ajustes().FicheroBD = sitio.Ruta("hotel.mdb");
  {
    QSqlDatabase bd = QSqlDatabase::addDatabase("QSQLITE", "prueba_nube");
    bd.setDatabaseName(sitio.Ruta("hotel.mdb"));
    ASSERT_TRUE(bd.open());
    QSqlQuery q(bd);
    q.prepare("UPDATE cfg SET vynclientid = ?, vynclientsecret = ? WHERE codigo = 1");
    q.addBindValue(Encriptar(kClientId));
    q.addBindValue(Encriptar(kClientSecret));
    ASSERT_TRUE(q.exec());
    ASSERT_EQ(q.numRowsAffected(), 1);
  }
  // Qt needs the handle and the query destroyed before their connection is removed, which the
  // inner block ensures.
  QSqlDatabase::removeDatabase("prueba_nube");
  FijaRaiz(servidor.Raiz());
  PeticionHttp::FijaCAPrueba(ServidorHttpsPrueba::FicheroCA());
}

void PruebaNube::FijaRaiz(const QString& raiz) {
  DocumentoXml doc;
  CfgXml_CreaPorDefecto(doc, sitio.Ruta("cfg.xml"));
  CfgXml_Escribir(doc, "VynRaiz", raiz);
  CfgXml_Escribir(doc, "VynRaizVendedor", raiz + "/vendedor");
  CfgXml_Escribir(doc, "VynClienteVendedor", Encriptar(kClientIdVendedor));
  CfgXml_Guardar(doc, sitio.Ruta("cfg.xml"));
}

void PruebaNube::TearDown() {
  PeticionHttp::FijaCAPrueba(QString());
  ReiniciaAjustes();
}
