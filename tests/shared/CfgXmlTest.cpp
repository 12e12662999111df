/*
 * Follows a configuration document from creation through reading, changing, saving and reloading,
 * and compares the saved file byte for byte where the layout matters. A DocumentoXml must be
 * created or loaded successfully before use; otherwise later calls raise RtError, saving included,
 * so a bad load does not end in an emptied file. Failures to write are treated the other way: they
 * raise nothing and leave the old file whole. The last tests use the XML_ functions directly, for
 * formatting and file modes.
 */
#include "shared/CfgXml.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Xml.h"
#include "tests/shared/AyudaCfgXml.h"
#include "tests/support/DispositivoQueFalla.h"
#include "tests/support/SitioPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(CfgXml, NewDefaultFileBytesAndMode) {
  SitioPrueba sitio;
  DocumentoXml doc;
  CfgXml_CreaPorDefecto(doc, sitio.Ruta("cfg.xml"));
  // Four blanks per level, LF line ends, no XML declaration, and a self-closed element where the
  // value is empty.
  EXPECT_EQ(sitio.Lee("cfg.xml").toStdString(),
            "<Habitalis>\n"
            "    <DBmode>1</DBmode>\n"
            "    <Server>localhost</Server>\n"
            "    <Port>3312</Port>\n"
            "    <Database>habitalis</Database>\n"
            "    <User>habitalis</User>\n"
            "    <Password/>\n"
            "    <DBpath>.\\</DBpath>\n"
            "    <Encoder1>10</Encoder1>\n"
            "    <EncoderPort1>0</EncoderPort1>\n"
            "</Habitalis>\n");
  // Owner access only, since the file has a place for the database password.
  EXPECT_EQ(ModoFichero(sitio.Ruta("cfg.xml")), 0600);
}

TEST(CfgXml, ReadWriteKeepOrderAndTellMissingFromEmpty) {
  SitioPrueba sitio;
  DocumentoXml doc;
  CfgXml_CreaPorDefecto(doc, sitio.Ruta("cfg.xml"));
  ASSERT_TRUE(CfgXml_Cargar(doc, sitio.Ruta("cfg.xml")));

  EXPECT_EQ(CfgXml_Leer(doc, "Server"), "localhost");
  EXPECT_EQ(CfgXml_Leer(doc, "Nada"), "");
  EXPECT_FALSE(CfgXml_Existe(doc, "Nada"));  // reading did not add it
  EXPECT_TRUE(CfgXml_Existe(doc, "Password"));
  EXPECT_EQ(CfgXml_Leer(doc, "password"), "");  // keys are case-sensitive
  // Still the nine default elements: looking up two absent keys added nothing.
  EXPECT_EQ(CfgXml_Cuenta(doc), 9);

  CfgXml_Escribir(doc, "Server", "db1 & <b> \"ñ€\"");  // in place
  CfgXml_Escribir(doc, "Nuevo", 10);                    // appended, as decimal text
  CfgXml_Escribir(doc, "Activo", true);
  CfgXml_Escribir(doc, "Port", "");
  CfgXml_Guardar(doc, sitio.Ruta("cfg.xml"));

  // A second document is loaded so that the checks see what reached the disk, not what the first
  // one still holds in memory.
  DocumentoXml otro;
  ASSERT_TRUE(CfgXml_Cargar(otro, sitio.Ruta("cfg.xml")));
  EXPECT_EQ(ClavesCfg(otro), QStringList({"DBmode", "Server", "Port", "Database", "User", "Password", "DBpath",
                                       "Encoder1", "EncoderPort1", "Nuevo", "Activo"}));
  EXPECT_EQ(CfgXml_Leer(otro, "Server"), "db1 & <b> \"ñ€\"");
  EXPECT_EQ(CfgXml_Leer(otro, "Nuevo"), "10");
  EXPECT_EQ(CfgXml_Leer(otro, "Activo"), "True");
  // Emptied is not removed: the element stays, written as a self-closed tag.
  EXPECT_TRUE(CfgXml_Existe(otro, "Port"));
  EXPECT_EQ(CfgXml_Leer(otro, "DBpath"), ".\\");
  EXPECT_TRUE(sitio.Lee("cfg.xml").contains("    <Port/>\n"));
}

TEST(CfgXml, ElementPastTheEndIsEmpty) {
  SitioPrueba sitio;
  DocumentoXml doc;
  CfgXml_CreaPorDefecto(doc, sitio.Ruta("cfg.xml"));
  const struct {
    // Valid positions run from 0 to 8 for the nine defaults; 9 is the first past the end.
    int posicion;
    const char* nombre;
    const char* valor;
  } casos[] = {{0, "DBmode", "1"}, {8, "EncoderPort1", "0"}, {9, "", ""}, {100, "", ""}, {-1, "", ""}};
  for (const auto& c : casos) {
    // Non-empty starting texts show that the call really clears both when the position is out of
    // range.
    QString nombre = "x", valor = "y";
    CfgXml_Elemento(doc, c.posicion, nombre, valor);
    EXPECT_EQ(nombre, c.nombre) << c.posicion;
    EXPECT_EQ(valor, c.valor) << c.posicion;
  }
}

TEST(CfgXml, LoadedFileWithDeclarationBomAndCommentsIsSavedWithoutDeclarationOrBom) {
  SitioPrueba sitio;
  sitio.Escribe("cfg.xml",
                "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Habitalis>\r\n"
                "\t<!-- hand edit -->\r\n\t<Server>srv</Server>\r\n\t<Port>  7  </Port>\r\n</Habitalis>\r\n");
  DocumentoXml doc;
  ASSERT_TRUE(CfgXml_Cargar(doc, sitio.Ruta("cfg.xml")));
  EXPECT_EQ(CfgXml_Cuenta(doc), 2);
  EXPECT_EQ(CfgXml_Leer(doc, "Port"), "  7  ");
  CfgXml_Guardar(doc, sitio.Ruta("cfg.xml"));
  // The prefix rules out both the byte order mark and the declaration, and the bare LF shows that
  // CRLF was not kept.
  EXPECT_TRUE(sitio.Lee("cfg.xml").startsWith("<Habitalis>\n"));
}

TEST(CfgXml, FailedLoadMakesEveryLaterUseRaise) {
  SitioPrueba sitio;
  sitio.Escribe("roto.xml", "<Habitalis><Server>x</Habitalis>");
  const struct {
    const char* nombre;
    const char* fichero;
  } casos[] = {{"missing file", "no-existe.xml"}, {"malformed file", "roto.xml"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    DocumentoXml doc;
    // Filling the document first shows that a failed load discards earlier content, so old
    // settings cannot be taken for those of the file.
    CfgXml_CreaPorDefecto(doc, sitio.Ruta("cfg.xml"));
    EXPECT_FALSE(CfgXml_Cargar(doc, sitio.Ruta(c.fichero)));
    QString n, v;
    EXPECT_THROW(CfgXml_Leer(doc, "Server"), RtError);
    EXPECT_THROW(CfgXml_Existe(doc, "Server"), RtError);
    EXPECT_THROW(CfgXml_Escribir(doc, "Server", "y"), RtError);
    EXPECT_THROW(CfgXml_Anade(doc, "Server", "y"), RtError);
    EXPECT_THROW(CfgXml_Elemento(doc, 0, n, v), RtError);
    EXPECT_THROW(CfgXml_Cuenta(doc), RtError);
    // Saving the empty document would wipe the file: refused like any other use.
    EXPECT_THROW(CfgXml_Guardar(doc, sitio.Ruta("roto.xml")), RtError);
  }
  EXPECT_EQ(sitio.Lee("roto.xml").toStdString(), "<Habitalis><Server>x</Habitalis>");
  // A document that was never created or loaded behaves like one whose load failed.
  DocumentoXml nunca;
  EXPECT_THROW(CfgXml_Leer(nunca, "Server"), RtError);
}

TEST(CfgXml, AddNeedsHabitalisRootAndAValidName) {
  SitioPrueba sitio;
  sitio.Escribe("otro.xml", "<Otro><Server>x</Server></Otro>");
  DocumentoXml doc;
  ASSERT_TRUE(CfgXml_Cargar(doc, sitio.Ruta("otro.xml")));
  EXPECT_EQ(CfgXml_Leer(doc, "Server"), "x");  // look-ups take any document element
  CfgXml_Escribir(doc, "Server", "y");
  EXPECT_EQ(CfgXml_Leer(doc, "Server"), "y");
  EXPECT_THROW(CfgXml_Anade(doc, "Port", "1"), RtError);
  // Port is absent, so this write has to add it and meets the same root check as CfgXml_Anade;
  // Server above could be changed because it existed.
  EXPECT_THROW(CfgXml_Escribir(doc, "Port", "1"), RtError);

  CfgXml_CreaPorDefecto(doc, sitio.Ruta("cfg.xml"));
  for (const char* malo : {"", "a b", "1x", "a<b", "x/y"}) {
    EXPECT_THROW(CfgXml_Escribir(doc, malo, "v"), RtError) << malo;
  }
  // The refused names left no partly made element behind.
  EXPECT_EQ(CfgXml_Cuenta(doc), 9);
}

TEST(CfgXml, WriteFailureLeavesTheFileAndRaisesNothing) {
  SitioPrueba sitio;
  DocumentoXml doc;
  CfgXml_CreaPorDefecto(doc, sitio.Ruta("cfg.xml"));
  const QByteArray antes = sitio.Lee("cfg.xml");
  // Without a change in memory, an unwanted write would produce the same bytes and go unnoticed.
  CfgXml_Escribir(doc, "Server", "otro");

  // Tests run as root, for whom permission bits do not stop a write: a folder in the
  // file's place and a missing folder stand for a file that cannot be written.
  QDir(sitio.Carpeta()).mkdir("carpeta.xml");
  EXPECT_NO_THROW(CfgXml_Guardar(doc, sitio.Ruta("carpeta.xml")));
  EXPECT_NO_THROW(CfgXml_Guardar(doc, sitio.Ruta("falta/cfg.xml")));
  EXPECT_FALSE(QFile::exists(sitio.Ruta("falta/cfg.xml")));

  // A read-only file, where permissions count: not written, raises nothing.
  QFile::setPermissions(sitio.Ruta("cfg.xml"), QFileDevice::ReadOwner);
  if (geteuid() != 0) {
    EXPECT_NO_THROW(CfgXml_Guardar(doc, sitio.Ruta("cfg.xml")));
    EXPECT_EQ(sitio.Lee("cfg.xml"), antes);
  }
}

// A save that fails part-way (the disk fills up) leaves the old file whole and no
// temporary file beside it; the next save that works writes the change.
TEST(CfgXml, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
  struct Caso {
    const char* nombre;
    PlanFallo plan;
  } casos[] = {{"nothing reaches the disk", {1, 0}}, {"the first 40 bytes reach the disk", {1, 40}}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    SitioPrueba sitio;
    sitio.PonMarca("debug.txt");
    DocumentoXml doc;
    CfgXml_CreaPorDefecto(doc, sitio.Ruta("cfg.xml"));
    const QByteArray antes = sitio.Lee("cfg.xml");
    CfgXml_Escribir(doc, "Server", "otro");
    {
      // The faults last as long as this object, so the block ends them before the second save.
      FicherosQueFallan llena("cfg.xml", c.plan);
      EXPECT_NO_THROW(CfgXml_Guardar(doc, sitio.Ruta("cfg.xml")));
      // Shows that the fault was met: with no file created, the unchanged content would prove
      // nothing.
      EXPECT_EQ(llena.Creados(), 1);
    }
    EXPECT_EQ(sitio.Lee("cfg.xml"), antes);
    // The pattern also matches names with something after .xml, so a leftover named that way
    // beside cfg.xml would show up.
    EXPECT_EQ(QDir(sitio.Carpeta()).entryList({"*.xml*"}, QDir::Files), QStringList{"cfg.xml"});
    // The caller gets no exception, so the log entry is the trace of the failed save.
    EXPECT_TRUE(sitio.Lee(QFileInfo(FicheroLog()).fileName()).contains("|XML_GuardaFormateado|3004|"));
    CfgXml_Guardar(doc, sitio.Ruta("cfg.xml"));
    EXPECT_TRUE(sitio.Lee("cfg.xml").contains("<Server>otro</Server>"));
  }
}

TEST(CfgXml, SavingKeepsTheModeOfAnExistingFile) {
  SitioPrueba sitio;
  sitio.Escribe("tarea.xml", "x");
  QFile::setPermissions(sitio.Ruta("tarea.xml"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
  tinyxml2::XMLDocument doc;
  XML_AnadeNodo(doc, nullptr, "Tarea", "1");
  XML_GuardaFormateado(doc, sitio.Ruta("tarea.xml"));
  // 0644 survives although a newly created configuration file gets 0600; the old content, which is
  // not XML, does not hinder the save.
  EXPECT_EQ(ModoFichero(sitio.Ruta("tarea.xml")), 0644);
  EXPECT_EQ(sitio.Lee("tarea.xml").toStdString(), "<Tarea>1</Tarea>\n");
}

TEST(Xml, NodesAttributesAndCommentsAreWrittenIndented) {
  SitioPrueba sitio;
  tinyxml2::XMLDocument doc;
  XML_AnadeComentario(doc, " tarea ");
  // A null parent puts the node at the top of the document, here after the comment.
  tinyxml2::XMLElement* raiz = XML_AnadeNodo(doc, nullptr, "Tareas");
  tinyxml2::XMLElement* tarea = XML_AnadeNodo(doc, raiz, "Tarea", "");
  XML_PonAtributo(doc, tarea, "tipo", "GRABA \"A\" & <B>");
  XML_PonAtributo(doc, tarea, "xmlns:q", "urn:q");
  XML_AnadeNodo(doc, tarea, "Hab", "0101");
  XML_GuardaFormateado(doc, sitio.Ruta("t.xml"));
  EXPECT_EQ(sitio.Lee("t.xml").toStdString(),
            "<!-- tarea -->\n"
            "<Tareas>\n"
            "    <Tarea tipo=\"GRABA &quot;A&quot; &amp; &lt;B&gt;\" xmlns:q=\"urn:q\">\n"
            "        <Hab>0101</Hab>\n"
            "    </Tarea>\n"
            "</Tareas>\n");
  EXPECT_THROW(XML_PonAtributo(doc, nullptr, "a", "b"), RtError);
  // A blank is refused in an attribute name, while the colon in xmlns:q was accepted.
  EXPECT_THROW(XML_PonAtributo(doc, tarea, "a b", "c"), RtError);
}

}  // namespace
