/*
 * Tests a registry kept in a file, mostly through cQueryReg, with AlmacenRegistro used to plant
 * values that the class does not write itself. The fixture gives each test its own temporary
 * store, so the tests share nothing and can run in any order. Keys are named either by a text,
 * whose prefix or a default root chooses the tree, or by a numeric handle that must be opened and
 * closed. Above these basic calls stand the lookups of registered classes, file associations and
 * shell folders, whose results are checked by reading the keys behind them. Calls report through
 * EstadoReg codes, with 0 for success.
 */
#include "shared/AlmacenRegistro.h"
#include "shared/cQueryReg.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A registry store of its own in a temporary folder, for one test.
class Registro : public ::testing::Test {
 private:
  // Must stay declared before `reg`: members are initialised in order, and the initialiser of
  // `reg` calls Ruta(), which reads this folder.
  QTemporaryDir dir_;

 protected:
  // Nothing in the fixture makes the conf folder, so the first write also depends on the store
  // creating it.
  QString Ruta() const { return dir_.filePath(QStringLiteral("conf/registro")); }
  cQueryReg reg{Ruta()};

  // Plants a value of any type and bytes, as another program could have written it.
  void Planta(quint32 raiz, const QString& clave, const QString& nombre, quint32 tipo, const QByteArray& datos) {
    // Loads the file first, so that saving keeps what `reg` has already written. A failed ASSERT
    // here leaves only this helper, and the calling test goes on. The value is appended without
    // looking for one of the same name, so plant a name once.
    AlmacenRegistro almacen(Ruta());
    ASSERT_TRUE(almacen.Carga());
    almacen.Clave(raiz, clave, true)->valores.append({nombre, tipo, datos});
    ASSERT_TRUE(almacen.Guarda());
  }
};

TEST(RegistroRaiz, KeyTextsResolveToRootAndSubkey) {
  // Prefixes match only in upper case; otherwise the whole text is the subkey under the default
  // root. "Software\HKEY_X" is the odd row: it gives the classes root and "HKEY_X", although the
  // default is LocalMachine and the first part is lost.
  const struct {
    const char* caso;
    const char* clave;
    quint32 raizDefecto;
    quint32 raiz;
    const char* subclave;
  } filas[] = {
      {"short prefix", "HKLM\\Software\\X", 0, Raiz::LocalMachine, "Software\\X"},
      {"full name with trailing backslash", "HKEY_LOCAL_MACHINE\\Software\\X\\", 0, Raiz::LocalMachine, "Software\\X"},
      {"bare key takes the default root", "Software\\X", Raiz::LocalMachine, Raiz::LocalMachine, "Software\\X"},
      {"root 0 is the classes root", "Software\\X", 0, Raiz::ClassesRoot, "Software\\X"},
      {"lower-case prefix is part of the key", "hklm\\Software", Raiz::CurrentUser, Raiz::CurrentUser, "hklm\\Software"},
      {"HKEY_ after the first backslash", "Software\\HKEY_X", Raiz::LocalMachine, Raiz::ClassesRoot, "HKEY_X"},
      {"lower-case full name is no root", "hkey_local_machine\\A", Raiz::Users, Raiz::Users, "hkey_local_machine\\A"},
      {"full name alone", "HKEY_USERS", 0, Raiz::Users, ""},
      {"blanks trimmed", "  HKCU\\A\\B  ", 0, Raiz::CurrentUser, "A\\B"},
      {"last root", "HKDD\\A", 0, Raiz::DynData, "A"},
  };
  for (const auto& f : filas) {
    SCOPED_TRACE(f.caso);
    const ClaveResuelta r = SeparaRaiz(QString::fromLatin1(f.clave), f.raizDefecto);
    EXPECT_EQ(r.raiz, f.raiz);
    EXPECT_EQ(r.subclave, QString::fromLatin1(f.subclave));
  }
}

TEST_F(Registro, ValuesOfEachTypeReadBackInTheirForms) {
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKLM\\Software\\Hab"), QStringLiteral("Texto"), QStringLiteral("año 1"), 0,
                       TipoReg::Texto),
            0);
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKLM\\Software\\Hab"), QStringLiteral("Ruta"), QStringLiteral("%TEMP%\\x"), 0,
                       TipoReg::TextoExpandible),
            0);
  // The 0 before the type is the default root; it has no effect here because the key text names
  // HKLM itself.
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKLM\\Software\\Hab"), QStringLiteral("N"), 26, 0, TipoReg::Numero), 0);
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKLM\\Software\\Hab"), QStringLiteral("Menos"), -1, 0, TipoReg::Numero), 0);
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKLM\\Software\\Hab"), QStringLiteral("B"), QByteArray("\x05\x1B\x00\xA0", 4), 0,
                       TipoReg::Binario),
            0);
  // SetReg writes no lists of texts, so this one is planted. Its 9 bytes are two texts of 3, a
  // zero after each and a final zero that closes the list.
  Planta(Raiz::LocalMachine, QStringLiteral("Software\\Hab"), QStringLiteral("Lista"), TipoReg::ListaTextos,
         QByteArray("uno\0dos\0\0", 9));

  // The key has no prefix, so the reads below depend on the root passed as third argument.
  const QString k = QStringLiteral("SOFTWARE\\hab");  // key names compare without case
  EXPECT_EQ(reg.GetReg(k, QStringLiteral("texto"), Raiz::LocalMachine).toString(), QStringLiteral("año 1"));
  EXPECT_EQ(reg.GetReg(k, QStringLiteral("Ruta"), Raiz::LocalMachine).toString(), QStringLiteral("%TEMP%\\x"));
  EXPECT_EQ(reg.GetReg(k, QStringLiteral("Lista"), Raiz::LocalMachine).toString(), QStringLiteral("uno dos"));
  EXPECT_EQ(reg.GetReg(k, QStringLiteral("N"), Raiz::LocalMachine).toUInt(), 26u);
  // With the last argument true, a number comes as eight hex digits and then its signed decimal
  // value: 26 is 0x1A, and -1 is stored as 0xFFFFFFFF.
  EXPECT_EQ(reg.GetReg(k, QStringLiteral("N"), Raiz::LocalMachine, true).toString(), QStringLiteral("0x0000001A (26)"));
  EXPECT_EQ(reg.GetReg(k, QStringLiteral("Menos"), Raiz::LocalMachine, true).toString(),
            QStringLiteral("0xFFFFFFFF (-1)"));
  EXPECT_EQ(reg.GetReg(k, QStringLiteral("B"), Raiz::LocalMachine).toByteArray(), QByteArray("\x05\x1B\x00\xA0", 4));
  EXPECT_EQ(reg.GetReg(k, QStringLiteral("B"), Raiz::LocalMachine, true).toString(), QStringLiteral("05 1B 00 A0 "));
  // GetRegBinary does not pad its digits: byte 05 reads "5" here and "05" in GetReg. Both leave a
  // blank after the last byte.
  EXPECT_EQ(reg.GetRegBinary(k, QStringLiteral("B"), Raiz::LocalMachine, true).toString(), QStringLiteral("5 1B 0 A0 "));

  // The narrow readers take only their own types.
  EXPECT_EQ(reg.GetRegDWord(k, QStringLiteral("N"), Raiz::LocalMachine).toUInt(), 26u);
  // A value of another type reads as 0, the same as a missing one; GetRegType tells the two apart.
  EXPECT_EQ(reg.GetRegDWord(k, QStringLiteral("Texto"), Raiz::LocalMachine).toUInt(), 0u);
  EXPECT_EQ(reg.GetRegString(k, QStringLiteral("Ruta"), Raiz::LocalMachine), QStringLiteral("%TEMP%\\x"));
  EXPECT_EQ(reg.GetRegString(k, QStringLiteral("N"), Raiz::LocalMachine), QString());
  EXPECT_TRUE(reg.GetRegBinary(k, QStringLiteral("N"), Raiz::LocalMachine).toByteArray().isEmpty());

  const struct {
    const char* nombre;
    quint32 tipo;
  } tipos[] = {{"Texto", 1}, {"Ruta", 2}, {"B", 3}, {"N", 4}, {"Lista", 7}, {"Falta", 0}};
  // Type 0 stands for a value that is not there.
  for (const auto& t : tipos) EXPECT_EQ(reg.GetRegType(k, QString::fromLatin1(t.nombre), Raiz::LocalMachine), t.tipo) << t.nombre;
}

TEST_F(Registro, MissingKeysAndValuesGiveEmptyAndNotFound) {
  // An existing key without values lets the test tell a missing value from a missing key.
  ASSERT_EQ(reg.CreateKey(QStringLiteral("HKCU\\A")), 0);
  // "Empty" is an invalid variant, which differs from the empty text.
  EXPECT_FALSE(reg.GetReg(QStringLiteral("HKCU\\A"), QStringLiteral("x"), 0, true).isValid());
  EXPECT_FALSE(reg.GetReg(QStringLiteral("HKCU\\Nada"), QStringLiteral("x")).isValid());
  // Unlike GetReg, which gives an invalid variant, GetRegDWord turns a missing value into 0 and
  // still formats it.
  EXPECT_EQ(reg.GetRegDWord(QStringLiteral("HKCU\\Nada"), QStringLiteral("x"), 0, true).toString(),
            QStringLiteral("0x00000000 (0)"));
  EXPECT_FALSE(reg.ExistKey(QStringLiteral("HKCU\\Nada")));
  EXPECT_TRUE(reg.ExistKey(QStringLiteral("HKCU\\a")));

  // The last argument false forbids creating the key, so the write fails and, as checked next,
  // leaves no key behind.
  EXPECT_EQ(reg.SetReg(QStringLiteral("HKCU\\Nada"), QStringLiteral("x"), 1, 0, TipoReg::Numero, false),
            EstadoReg::NoEncontrado);
  EXPECT_FALSE(reg.ExistKey(QStringLiteral("HKCU\\Nada")));
  EXPECT_EQ(reg.DeleteValue(QStringLiteral("HKCU\\Nada"), QStringLiteral("x")), EstadoReg::NoEncontrado);
  EXPECT_EQ(reg.DeleteValue(QStringLiteral("HKCU\\A"), QStringLiteral("x")), EstadoReg::NoEncontrado);
  // Deleting the unnamed value succeeds although nothing was written to it, while a missing named
  // value gives NoEncontrado.
  EXPECT_EQ(reg.DeleteValue(QStringLiteral("HKCU\\A"), QString()), 0);
  EXPECT_EQ(reg.DeleteKey(QStringLiteral("HKCU\\Nada"), QString()), EstadoReg::NoEncontrado);
  // A root alone cannot be deleted: the empty subkey is refused instead of clearing the whole
  // tree.
  EXPECT_EQ(reg.DeleteKey(QStringLiteral("HKEY_CURRENT_USER"), QString()), EstadoReg::AccesoDenegado);
  // The doubled backslash leaves an empty name in the middle of the path, which is refused.
  EXPECT_EQ(reg.SetReg(QStringLiteral("HKCU\\A\\\\B"), QStringLiteral("x"), 1, 0, TipoReg::Numero),
            EstadoReg::ParametroIncorrecto);
  EXPECT_EQ(reg.SetReg(QStringLiteral("HKCU\\A"), QStringLiteral("x"), QStringLiteral("abc"), 0, TipoReg::Numero),
            EstadoReg::ParametroIncorrecto);
  // Types the class does not write leave nothing behind, successfully.
  EXPECT_EQ(reg.SetReg(QStringLiteral("HKCU\\A"), QStringLiteral("x"), QStringLiteral("a"), 0, TipoReg::ListaTextos), 0);
  EXPECT_EQ(reg.GetRegType(QStringLiteral("HKCU\\A"), QStringLiteral("x")), 0u);

  // The old entry shows that the list is emptied even when the key is missing. Three heading
  // entries remain, so a caller must use the returned bool and not the list's size.
  QStringList lista{QStringLiteral("viejo")};
  EXPECT_FALSE(reg.EnumValues(lista, QStringLiteral("HKCU\\Nada")));
  EXPECT_EQ(lista, (QStringList{QString(), QStringLiteral("(Default)"), QString()}));
  EXPECT_FALSE(reg.EnumKeys(lista, QStringLiteral("HKCU\\Nada")));
}

TEST_F(Registro, EnumerateAndDeleteKeysAndValues) {
  const QString k = QStringLiteral("HKLM\\Software\\Hab");
  ASSERT_EQ(reg.SetReg(k, QString(), QStringLiteral("por defecto"), 0, TipoReg::Texto), 0);
  ASSERT_EQ(reg.SetReg(k, QStringLiteral("N"), -2, 0, TipoReg::Numero), 0);
  ASSERT_EQ(reg.SetReg(k, QStringLiteral("B"), QByteArray("\x0A\xFF", 2), 0, TipoReg::Binario), 0);
  // Stored but empty, to check below that the listing leaves it out.
  ASSERT_EQ(reg.SetReg(k, QStringLiteral("Vacio"), QByteArray(), 0, TipoReg::Binario), 0);
  Planta(Raiz::LocalMachine, QStringLiteral("Software\\Hab"), QStringLiteral("L"), TipoReg::ListaTextos,
         QByteArray("a\0b\0\0", 5));
  // Type 11 has no form of its own in the listing, which shows the value's bytes in hex.
  Planta(Raiz::LocalMachine, QStringLiteral("Software\\Hab"), QStringLiteral("Raro"), 11, QByteArray("\x01", 1));
  // Creating Hoja also creates its parent Zeta, which the listing below relies on.
  ASSERT_EQ(reg.CreateKey(k + QStringLiteral("\\Zeta\\Hoja")), 0);
  ASSERT_EQ(reg.CreateKey(k + QStringLiteral("\\alfa")), 0);

  QStringList claves;
  ASSERT_TRUE(reg.EnumKeys(claves, k));
  // Sorted without regard to case: alfa comes before Zeta, although a plain comparison puts
  // capitals first. Index 0 is an empty heading, so names start at 1.
  EXPECT_EQ(claves, (QStringList{QString(), QStringLiteral("alfa"), QStringLiteral("Zeta")}));

  QStringList valores;
  // The list is flat: three heading entries with the default value's text in the third, then a
  // name and a text for each value. The default value appears again among these pairs under an
  // empty name.
  ASSERT_TRUE(reg.EnumValues(valores, k));
  // An empty binary value has no data and is not listed; others in the order written.
  EXPECT_EQ(valores, (QStringList{QString(), QStringLiteral("(Default)"), QStringLiteral("por defecto"), QString(),
                                  QStringLiteral("por defecto"), QStringLiteral("N"), QStringLiteral("-2"),
                                  QStringLiteral("B"), QStringLiteral("0A FF "), QStringLiteral("L"),
                                  QStringLiteral("a b"), QStringLiteral("Raro"), QStringLiteral("01 ")}));
  ASSERT_TRUE(reg.EnumValuesByType(valores, k, TipoReg::Texto));
  // mid(3) skips the heading. Asking for Texto also brings the list of texts, but neither the
  // number nor the binary values.
  EXPECT_EQ(valores.mid(3), (QStringList{QString(), QStringLiteral("por defecto"), QStringLiteral("L"),
                                         QStringLiteral("a b")}));
  ASSERT_TRUE(reg.EnumValuesByType(valores, k, TipoReg::Numero));
  EXPECT_EQ(valores.mid(3), (QStringList{QStringLiteral("N"), QStringLiteral("-2")}));
  EXPECT_EQ(reg.QueryRegBase(QStringLiteral("Software\\Hab"), Raiz::LocalMachine), QStringLiteral("por defecto"));
  EXPECT_EQ(reg.QueryRegBase(QStringLiteral("Software\\Hab"), 12345), QString());

  // With a second argument, DeleteKey removes just that value, found without regard to case, and
  // the key stays. With an empty one it removes the key and everything below it.
  EXPECT_EQ(reg.DeleteKey(k, QStringLiteral("n")), 0);
  EXPECT_EQ(reg.GetRegType(k, QStringLiteral("N"), 0), 0u);
  EXPECT_EQ(reg.DeleteKey(QStringLiteral("Software\\Hab\\Zeta"), QString(), Raiz::LocalMachine), 0);
  EXPECT_FALSE(reg.ExistKey(k + QStringLiteral("\\Zeta\\Hoja")));
  // The sibling of the deleted key must survive.
  EXPECT_TRUE(reg.ExistKey(k + QStringLiteral("\\alfa")));
  EXPECT_EQ(reg.DeleteKey(k, QString()), 0);
  EXPECT_FALSE(reg.ExistKey(k));
  EXPECT_TRUE(reg.ExistKey(QStringLiteral("HKLM\\Software")));
}

TEST_F(Registro, ClassRegistrationLookedUpAndRemoved) {
  const QString clases = QStringLiteral("HKLM\\Software\\Classes\\");
  const QString clsid = QStringLiteral("{0A1B2C3D-0000-0000-0000-000000000001}");
  // The three keys form a chain: the class name leads to its CLSID, the CLSID to its TypeLib, and
  // that to the library's key. ClassTypeLib and UnRegister have to follow it in this order.
  ASSERT_EQ(reg.SetReg(clases + QStringLiteral("InterZR_20.clsPrincipal\\Clsid"), QString(), clsid), 0);
  ASSERT_EQ(reg.SetReg(clases + QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\TypeLib"), QString(),
                       QStringLiteral("{TL}")),
            0);
  ASSERT_EQ(reg.CreateKey(clases + QStringLiteral("TypeLib\\{TL}\\1.0")), 0);
  EXPECT_EQ(reg.ClassCLSID(QStringLiteral("InterZR_20.clsPrincipal")), clsid);
  EXPECT_EQ(reg.ClassTypeLib(QStringLiteral("InterZR_20.clsPrincipal")), QStringLiteral("{TL}"));
  EXPECT_EQ(reg.ClassCLSID(QStringLiteral("Otra.Clase")), QString());
  EXPECT_EQ(reg.UnRegister(QStringLiteral("Otra.Clase")), EstadoReg::NoEncontrado);

  // Removes the class name, its CLSID key and its library with the 1.0 subkey, but leaves the
  // TypeLib key that holds the libraries.
  EXPECT_EQ(reg.UnRegister(QStringLiteral("InterZR_20.clsPrincipal")), 0);
  EXPECT_FALSE(reg.ExistKey(clases + QStringLiteral("InterZR_20.clsPrincipal")));
  EXPECT_FALSE(reg.ExistKey(clases + QStringLiteral("CLSID\\") + clsid));
  EXPECT_FALSE(reg.ExistKey(clases + QStringLiteral("TypeLib\\{TL}")));
  EXPECT_TRUE(reg.ExistKey(clases + QStringLiteral("TypeLib")));
}

TEST_F(Registro, StoreFileIsPrivateAndSurvivesAnotherInstance) {
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKCU\\A"), QStringLiteral("v"), QStringLiteral("x")), 0);
  struct stat st {};
  ASSERT_EQ(stat(Ruta().toLocal8Bit().constData(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(QFileInfo(Ruta()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  // A second object on the same path sees the value while the first is still alive, so the write
  // has already reached the file.
  cQueryReg otro(Ruta());
  EXPECT_EQ(otro.GetRegString(QStringLiteral("HKCU\\A"), QStringLiteral("v")), QStringLiteral("x"));
  EXPECT_FALSE(otro.UserName().trimmed().isEmpty());

  const QString copia = Ruta() + QStringLiteral(".copia");
  EXPECT_EQ(reg.RegSaveKey(QStringLiteral("A"), copia), 0);  // default root: current user
  EXPECT_EQ(QFileInfo(copia).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  EXPECT_EQ(reg.RegSaveKey(QStringLiteral("Nada"), copia), EstadoReg::NoEncontrado);
}

TEST_F(Registro, DamagedStoreIsNeverOverwritten) {
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKCU\\A"), QStringLiteral("v"), QStringLiteral("x")), 0);
  {
    // The inner block closes the file, which flushes the damaged text before `reg` looks at the
    // store again.
    QFile f(Ruta());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{ roto");
  }
  EXPECT_EQ(reg.SetReg(QStringLiteral("HKCU\\B"), QStringLiteral("v"), QStringLiteral("y")), EstadoReg::AccesoDenegado);
  // Reading reports no error for a damaged store: the value just looks missing. Only a write shows
  // the failure, as AccesoDenegado.
  EXPECT_FALSE(reg.GetReg(QStringLiteral("HKCU\\A"), QStringLiteral("v")).isValid());
  QFile f(Ruta());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("{ roto"));
}

}  // namespace

namespace {

TEST_F(Registro, OpenedKeysEnumerateWriteAndClose) {
  const QString k = QStringLiteral("HKLM\\Software\\Hab");
  ASSERT_EQ(reg.SetReg(k, QStringLiteral("Nombre"), QStringLiteral("abc")), 0);
  ASSERT_EQ(reg.SetReg(k, QStringLiteral("N"), 7, 0, TipoReg::Numero), 0);
  ASSERT_EQ(reg.CreateKey(k + QStringLiteral("\\Hija")), 0);
  ASSERT_EQ(reg.CreateKey(k + QStringLiteral("\\Otra\\Nieta")), 0);

  quint32 asa = 0;
  EXPECT_EQ(reg.OpenKeyEx(Raiz::LocalMachine, QStringLiteral("Software\\Nada"), 0, AccesoReg::Lectura, asa),
            EstadoReg::NoEncontrado);
  // 12345 is neither a root nor an open handle, which is told apart from a key that is not found.
  EXPECT_EQ(reg.OpenKeyEx(12345, QStringLiteral("Software"), 0, AccesoReg::Lectura, asa), EstadoReg::AsaNoValida);
  ASSERT_EQ(reg.OpenKeyEx(Raiz::LocalMachine, QStringLiteral("software\\HAB"), 0, AccesoReg::Lectura, asa), 0);

  quint32 maximo = 0;
  ASSERT_EQ(reg.QueryInfoKey(asa, maximo), 0);
  // The longest value name, "Nombre", without its terminating zero; the subkey names have only 4
  // characters.
  EXPECT_EQ(maximo, 6u);

  QString nombre;
  // Goes in as the room available, terminating zero included, and comes out as the length without
  // it. When the room is too small it comes out as the room needed: "Otra" needs 5, and the next
  // call can use that number as it is.
  quint32 largo = 255;
  ASSERT_EQ(reg.EnumKeyEx(asa, 0, nombre, largo), 0);
  EXPECT_EQ(nombre, QStringLiteral("Hija"));
  EXPECT_EQ(largo, 4u);
  largo = 4;  // no room for the terminating zero
  EXPECT_EQ(reg.EnumKeyEx(asa, 1, nombre, largo), EstadoReg::MasDatos);
  EXPECT_EQ(largo, 5u);
  EXPECT_EQ(reg.EnumKeyEx(asa, 1, nombre, largo), 0);
  EXPECT_EQ(nombre, QStringLiteral("Otra"));
  // The last call left 4 here, so the room must be set again before the variable is reused.
  largo = 255;
  // Only direct subkeys are counted: Hija is 0, Otra is 1, and Nieta, one level down, has no
  // index.
  EXPECT_EQ(reg.EnumKeyEx(asa, 2, nombre, largo), EstadoReg::NoHayMas);

  quint32 tipo = 0;
  QString texto;
  quint32 largoDatos = 255;
  largo = 255;
  ASSERT_EQ(reg.EnumValueString(asa, 0, nombre, largo, 0, tipo, texto, largoDatos), 0);
  EXPECT_EQ(nombre, QStringLiteral("Nombre"));
  EXPECT_EQ(tipo, TipoReg::Texto);
  // The data carry their terminating zero, and largoDatos counts it: three letters give 4.
  // EnumKeyEx, in contrast, leaves it out of the length of a name.
  EXPECT_EQ(texto, QStringLiteral("abc") + QChar(u'\0'));
  EXPECT_EQ(largoDatos, 4u);
  QByteArray bytes;
  largo = 255;
  // Two bytes are too few for a number, so the call fails and gives back 4, which the repeated
  // call then uses.
  largoDatos = 2;
  EXPECT_EQ(reg.EnumValue(asa, 1, nombre, largo, 0, tipo, bytes, largoDatos), EstadoReg::MasDatos);
  EXPECT_EQ(largoDatos, 4u);
  ASSERT_EQ(reg.EnumValue(asa, 1, nombre, largo, 0, tipo, bytes, largoDatos), 0);
  EXPECT_EQ(tipo, TipoReg::Numero);
  // Numbers are kept as four bytes with the lowest first, so 7 starts with 07.
  EXPECT_EQ(bytes, QByteArray("\x07\x00\x00\x00", 4));
  largo = 255;
  EXPECT_EQ(reg.EnumValue(asa, 2, nombre, largo, 0, tipo, bytes, largoDatos), EstadoReg::NoHayMas);

  // Writing needs a key opened for writing.
  EXPECT_EQ(reg.RegSetValue2(asa, QStringLiteral("Nuevo"), 0, QStringLiteral("x"), 0), EstadoReg::AccesoDenegado);
  quint32 escritura = 0;
  // An open handle serves as the root, and an empty subkey opens the same key again. The access
  // belongs to each handle: `asa` still only reads.
  ASSERT_EQ(reg.OpenKeyEx(asa, QString(), 0, AccesoReg::Escritura, escritura), 0);
  EXPECT_EQ(reg.RegSetValue2(escritura, QStringLiteral("Nuevo"), 0, QStringLiteral("x"), 0), 0);
  EXPECT_EQ(reg.GetRegString(k, QStringLiteral("Nuevo")), QStringLiteral("x"));

  // Only a key without subkeys is deleted.
  EXPECT_EQ(reg.DeleteKeyWin95(asa, QStringLiteral("Otra")), EstadoReg::AccesoDenegado);
  // Hija has no subkeys and goes; Otra was refused because it holds Nieta.
  EXPECT_EQ(reg.DeleteKeyWin95(asa, QStringLiteral("Hija")), 0);
  EXPECT_FALSE(reg.ExistKey(k + QStringLiteral("\\Hija")));
  EXPECT_EQ(reg.DeleteKeyWin95(asa, QStringLiteral("Hija")), EstadoReg::NoEncontrado);

  EXPECT_EQ(reg.CloseKey(asa), 0);
  // A closed handle is no longer valid, neither for closing again nor for other calls. `escritura`
  // is a handle of its own and stays open.
  EXPECT_EQ(reg.CloseKey(asa), EstadoReg::AsaNoValida);
  EXPECT_EQ(reg.EnumKeyEx(asa, 0, nombre, largo), EstadoReg::AsaNoValida);
  // A key deleted while open.
  ASSERT_EQ(reg.DeleteKey(k, QString()), 0);
  // The handle outlives its key: calls on it give ClaveBorrada, not AsaNoValida, and it still has
  // to be closed.
  EXPECT_EQ(reg.QueryInfoKey(escritura, maximo), EstadoReg::ClaveBorrada);
  EXPECT_EQ(reg.CloseKey(escritura), 0);
}

}  // namespace

namespace {

TEST_F(Registro, ClassesRootIsTheMachinesClassesKey) {
  // With no prefix and no root given, the key goes to the classes root, which the next line reads
  // through its place under HKLM.
  ASSERT_EQ(reg.SetReg(QStringLiteral(".hab"), QString(), QStringLiteral("Habitalis.Tarea")), 0);
  EXPECT_EQ(reg.GetRegString(QStringLiteral("HKLM\\Software\\Classes\\.hab"), QString()), QStringLiteral("Habitalis.Tarea"));
  QStringList claves;
  ASSERT_TRUE(reg.EnumKeys(claves, QStringLiteral("HKEY_CLASSES_ROOT")));
  EXPECT_EQ(claves, (QStringList{QString(), QStringLiteral(".hab")}));
  // Refused as a root, although it is an ordinary subkey of HKLM when named by its full path.
  EXPECT_EQ(reg.DeleteKey(QStringLiteral("HKEY_CLASSES_ROOT"), QString()), EstadoReg::AccesoDenegado);
}

TEST_F(Registro, FileAssociationsWriteVerbCommandAndIcon) {
  reg.AsociarExt(QStringLiteral(" quilta "), QStringLiteral("/opt/habitalis/Habitalis_IFC"), QStringLiteral("&Abrir con"),
                 true, QString(), QString());
  const QString clases = QStringLiteral("HKLM\\Software\\Classes\\");
  // The blanks around the extension are trimmed and the dot is added. With no class given, the
  // name is made from the extension: "quilta" gives "progID.quilta".
  EXPECT_EQ(reg.QueryRegBase(QStringLiteral(".quilta")), QStringLiteral("progID.quilta"));
  EXPECT_EQ(reg.QueryRegBase(QStringLiteral("progID.quilta")), QStringLiteral("Descripción de progID.quilta"));
  const QString shell = clases + QStringLiteral("progID.quilta\\shell");
  // The flag true makes this verb the default one, kept in the unnamed value of shell. The key's
  // name loses the "&", while the label below keeps it.
  EXPECT_EQ(reg.GetRegString(shell, QString()), QStringLiteral("Abrir con"));
  EXPECT_EQ(reg.GetRegString(shell + QStringLiteral("\\Abrir con"), QString()), QStringLiteral("&Abrir con"));
  // A program named without "." gets ".exe", as the class names the workstation's programs.
  EXPECT_EQ(reg.GetRegString(shell + QStringLiteral("\\Abrir con\\command"), QString()),
            QStringLiteral("/opt/habitalis/Habitalis_IFC.exe \"%1\""));

  // An extension that has its class already keeps it; "open" goes under open\command.
  reg.AsociarExt(QStringLiteral(".quilta"), QStringLiteral("visor.sh"), QStringLiteral("open"), false,
                 QStringLiteral("Otra.Clase"), QString());
  EXPECT_EQ(reg.QueryRegBase(QStringLiteral(".quilta")), QStringLiteral("progID.quilta"));
  // "visor.sh" already has a dot, so no ".exe" is added. The flag was false, so the default verb
  // checked next is still the first one.
  EXPECT_EQ(reg.GetRegString(shell + QStringLiteral("\\open\\command"), QString()), QStringLiteral("visor.sh \"%1\""));
  EXPECT_EQ(reg.GetRegString(shell, QString()), QStringLiteral("Abrir con"));
  // No program: no command line at all.
  reg.AsociarExt(QStringLiteral(".quilta"), QString(), QStringLiteral("Imprimir"), false, QString(), QString());
  EXPECT_TRUE(reg.ExistKey(shell + QStringLiteral("\\Imprimir")));
  EXPECT_FALSE(reg.ExistKey(shell + QStringLiteral("\\Imprimir\\command")));

  reg.AsociarIcono(QStringLiteral("quilta"), QStringLiteral("iconos.dll"), 3);
  // The icon is kept as the file and its index joined by a comma; an empty file name, as below,
  // removes the key.
  EXPECT_EQ(reg.GetRegString(clases + QStringLiteral("progID.quilta\\DefaultIcon"), QString()),
            QStringLiteral("iconos.dll,3"));
  reg.AsociarIcono(QStringLiteral("quilta"), QString(), 0);
  EXPECT_FALSE(reg.ExistKey(clases + QStringLiteral("progID.quilta\\DefaultIcon")));

  // Both keys must go: the extension's and that of the class it points to.
  reg.DesasociarExt(QStringLiteral("quilta"));
  EXPECT_FALSE(reg.ExistKey(clases + QStringLiteral(".quilta")));
  EXPECT_FALSE(reg.ExistKey(clases + QStringLiteral("progID.quilta")));
}

}  // namespace

namespace {

TEST_F(Registro, ShellFoldersOfTheUserAndTheMachine) {
  // The user's folders live under HKEY_USERS in a key with the user's name, so the test asks the
  // class for the name instead of fixing one.
  const QString usuario = reg.UserName();
  const QString shell = QStringLiteral("HKEY_USERS\\") + usuario +
                        QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
  ASSERT_EQ(reg.SetReg(shell, QStringLiteral("Desktop"), QStringLiteral("/home/recepcion/Escritorio")), 0);
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"), QStringLiteral("ProgramFilesDir"),
                       QStringLiteral("/opt")),
            0);
  // Planted to be left out: "6.1" is no path, unlike "/opt" beside it.
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"), QStringLiteral("Version"),
                       QStringLiteral("6.1")),
            0);

  cQueryReg::Coleccion c;
  // The first argument asks for names instead of paths, and the second includes the current user's
  // key. WindowsDir and SystemDir were not written by this test: the class adds them itself at the
  // end.
  ASSERT_EQ(reg.ShellFolders(false, true, c), 0);
  // The unnamed value of the user's key is listed too, as "(Default)"; a value that is no
  // path is not taken from the machine's key.
  EXPECT_EQ(c, (cQueryReg::Coleccion{{QStringLiteral("(Default)"), QString()},
                                     {QStringLiteral("Desktop"), QStringLiteral("/home/recepcion/Escritorio")},
                                     {QStringLiteral("ProgramFilesDir"), QStringLiteral("/opt")},
                                     {QStringLiteral("WindowsDir"), QStringLiteral("/etc")},
                                     {QStringLiteral("SystemDir"), QStringLiteral("/usr/lib")}}));
  ASSERT_EQ(reg.ShellFolders(true, true, c), 0);
  // Asked for names, the collection holds each folder's name in both halves of the pair.
  EXPECT_EQ(c[1], std::make_pair(QStringLiteral("Desktop"), QStringLiteral("Desktop")));
  // Without the current user: the default user's key, which is missing here.
  ASSERT_EQ(reg.ShellFolders(false, false, c), 0);
  // Three entries after a call that gave more: the collection is filled anew, here with
  // ProgramFilesDir and the two that the class adds.
  ASSERT_EQ(c.size(), 3);
  EXPECT_EQ(c.first().first, QStringLiteral("ProgramFilesDir"));

  cQueryReg otro(Ruta());
  // A new object needs no earlier ShellFolders call, and the folder name is matched without regard
  // to case.
  EXPECT_EQ(otro.GetFolder(QStringLiteral("desktop")), QStringLiteral("/home/recepcion/Escritorio"));
  EXPECT_EQ(otro.GetFolder(QStringLiteral("Nada")), QString());

  // A name in both keys cannot go into the collection twice.
  ASSERT_EQ(reg.SetReg(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"), QStringLiteral("desktop"),
                       QStringLiteral("/srv")),
            0);
  // "desktop" clashes with the user's "Desktop" because names compare without case. The call stops
  // there: the default entry, Desktop and ProgramFilesDir stay, and WindowsDir and SystemDir are
  // not reached. A caller that ignores the 457 would work with a partial collection.
  EXPECT_EQ(reg.ShellFolders(false, true, c), 457);
  ASSERT_EQ(c.size(), 3);
  EXPECT_EQ(c.last().first, QStringLiteral("ProgramFilesDir"));
}

}  // namespace
