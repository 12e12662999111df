#pragma once

#include <QtGlobal>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <utility>

// The registry of the workstation as a store of our own: one file (mode 0600) holding the
// seven roots, their keys (names compared without case, kept as written) and values of the
// types the programs use (1 text, 2 expandable text, 3 binary, 4 32-bit number, 7 list of
// texts), with the statuses of the registry functions: 0 success, 2 not found, 5 the store
// cannot be written, 87 a bad argument. Texts are stored through the ANSI code page, as the
// registry's ANSI functions store them.
//
// Every operation reads the store afresh and a change rewrites it whole under a lock file,
// so two programs on the machine see each other's changes.
namespace Raiz {
constexpr quint32 ClassesRoot = 0x80000000;
constexpr quint32 CurrentUser = 0x80000001;
constexpr quint32 LocalMachine = 0x80000002;
constexpr quint32 Users = 0x80000003;
constexpr quint32 PerformanceData = 0x80000004;
constexpr quint32 CurrentConfig = 0x80000005;
constexpr quint32 DynData = 0x80000006;
}  // namespace Raiz

namespace TipoReg {
constexpr quint32 Texto = 1;
constexpr quint32 TextoExpandible = 2;
constexpr quint32 Binario = 3;
constexpr quint32 Numero = 4;
constexpr quint32 ListaTextos = 7;
}  // namespace TipoReg

namespace EstadoReg {
constexpr int Correcto = 0;
constexpr int NoEncontrado = 2;
constexpr int AccesoDenegado = 5;
constexpr int ParametroIncorrecto = 87;
constexpr int AsaNoValida = 6;
constexpr int MasDatos = 234;
constexpr int NoHayMas = 259;
constexpr int ClaveBorrada = 1018;
}  // namespace EstadoReg

namespace AccesoReg {
constexpr quint32 Lectura = 0x20019;
constexpr quint32 Escritura = 0x20006;
constexpr quint32 Total = 0xF003F;
constexpr quint32 Consulta = 1;
}  // namespace AccesoReg

// A key text resolved to its root and the path below it.
struct ClaveResuelta {
  quint32 raiz = Raiz::ClassesRoot;
  QString subclave;
};

// Resolves a key text ("HKLM\Software\X", "HKEY_LOCAL_MACHINE\Software\X\", "Software\X")
// against a default root; see the class for the rules.
ClaveResuelta SeparaRaiz(const QString& clave, quint32 raizDefecto);

// The full name of a root handle ("HKEY_LOCAL_MACHINE"); "" for any other value.
QString NombreRaiz(quint32 raiz);

// Where the store lives by default: $XDG_CONFIG_HOME/Habitalis/registro (the user's
// configuration folder). Tests and installers point it elsewhere; "" returns to the default.
QString RutaAlmacenRegistro();
void FijaAlmacenRegistro(const QString& ruta);

// Access to the store with the operations of the programs' registry class. A value read
// back is a QVariant: a QString for texts, a quint32 for numbers, a QByteArray for bytes,
// and an invalid QVariant ("empty", which differs from the empty text) when the key or the
// value is missing. A byte array holds exactly its data bytes.
class cQueryReg final {
 public:
  cQueryReg();
  explicit cQueryReg(const QString& rutaAlmacen);

  int CreateKey(const QString& clave);
  bool ExistKey(const QString& clave, quint32 raiz = Raiz::LocalMachine);

  QString ClassCLSID(const QString& progId);
  QString ClassTypeLib(const QString& progId);

  QVariant GetRegDWord(const QString& clave, const QString& valor, quint32 raiz = Raiz::ClassesRoot,
                       bool comoTexto = false);
  QVariant GetReg(const QString& clave, const QString& valor, quint32 raiz = Raiz::ClassesRoot,
                  bool comoTexto = false);
  quint32 GetRegType(const QString& clave, const QString& valor, quint32 raiz = Raiz::ClassesRoot);
  QVariant GetRegBinary(const QString& clave, const QString& valor, quint32 raiz = Raiz::ClassesRoot,
                        bool comoTexto = false);
  QString GetRegString(const QString& clave, const QString& valor, quint32 raiz = Raiz::ClassesRoot);
  // The key's unnamed value; values of 300 characters or more read as "".
  QString QueryRegBase(const QString& clave, quint32 raiz = Raiz::ClassesRoot);

  // Writes a value: texts for types 1 and 2, a QByteArray for 3, a number for 4; other
  // types write nothing and return 0. A missing key is created only with crear.
  int SetReg(const QString& clave, const QString& nombreValor, const QVariant& valor,
             quint32 raiz = Raiz::ClassesRoot, quint32 tipo = TipoReg::Texto, bool crear = true);
  // With an empty value name the key and everything under it, else only that value.
  int DeleteKey(const QString& clave, const QString& nombreValor, quint32 raiz = Raiz::ClassesRoot);
  // Only the named value; an empty name deletes nothing and returns 0.
  int DeleteValue(const QString& clave, const QString& nombreValor, quint32 raiz = Raiz::ClassesRoot);

  // The subkey names at positions 1 to n (position 0 stays empty); false when the key is missing.
  bool EnumKeys(QStringList& lista, const QString& clave);
  // "(Default)" and the unnamed value at positions 1 and 2, then name and data text of each value.
  bool EnumValues(QStringList& lista, const QString& clave);
  // As EnumValues, only values of one type (type 1 also takes types 2 and 7).
  bool EnumValuesByType(QStringList& lista, const QString& clave, quint32 tipo);

  // File associations in the classes keys: the extension's class, its description, a verb
  // with its command line (the program and "%1" in double quotes), the default verb, the icon.
  void AsociarExt(const QString& extension, const QString& programa, const QString& verbo, bool porDefecto,
                  const QString& progId, const QString& descripcion);
  void AsociarIcono(const QString& extension, const QString& icono, int indice);
  void DesasociarExt(const QString& extension);

  // The shell folders: name and path pairs of the user's (or the default user's) "Shell
  // Folders" key, the machine's folder values of CurrentVersion (absolute paths only), then
  // "WindowsDir" (/etc, where the system keeps its settings) and "SystemDir" (/usr/lib, its
  // libraries). Each pair is (name, path), or (name, name) with soloNombres; the paths stay
  // with the instance for GetFolder. Names compare without case; a name found twice gives
  // 457 and leaves the pairs found before it.
  using Coleccion = QList<std::pair<QString, QString>>;
  int ShellFolders(bool soloNombres, bool usuarioActual, Coleccion& coleccion);
  // The path of a shell folder by name (collected for the current user on first use); "" when none.
  QString GetFolder(const QString& nombre);

  // Saves the key and everything under it into a file of the store's format (mode 0600).
  int RegSaveKey(const QString& clave, const QString& fichero);
  // Removes a class registration: its ProgID key, its CLSID key and its type library key.
  int UnRegister(const QString& progId);

  // Opened keys. A root's handle value is always open; others come from OpenKeyEx and
  // OpenKeyQuery and stay the caller's until CloseKey. Buffer lengths are counted as the
  // registry counts them: in, the room the caller has (a name's terminating zero included);
  // out, what was or would be written. Too little room gives 234 and the length needed.
  int OpenKeyEx(quint32 clave, const QString& subclave, quint32 opciones, quint32 acceso, quint32& resultado);
  int OpenKeyQuery(quint32 clave, const QString& subclave, quint32, quint32, quint32& resultado);
  int CloseKey(quint32 clave);
  int QueryInfoKey(quint32 clave, quint32& longitudMaximaNombreValor);
  // Subkey number indice; 259 past the last.
  int EnumKeyEx(quint32 clave, quint32 indice, QString& nombre, quint32& longitudNombre);
  // Value number indice with its raw data as text, one character a byte (zeros included).
  int EnumValueString(quint32 clave, quint32 indice, QString& nombre, quint32& longitudNombre, quint32 reservado,
                      quint32& tipo, QString& datos, quint32& longitudDatos);
  int EnumValue(quint32 clave, quint32 indice, QString& nombre, quint32& longitudNombre, quint32 reservado,
                quint32& tipo, QByteArray& datos, quint32& longitudDatos);
  // Writes a text value through a key opened with write access.
  int RegSetValue2(quint32 clave, const QString& nombreValor, quint32, const QString& texto, quint32);
  // Deletes a subkey of an opened key that has no subkeys of its own.
  int DeleteKeyWin95(quint32 clave, const QString& subclave);

  QString UserName() const { return usuario_; }

 private:
  struct Abierta {
    quint32 raiz;
    QString ruta;
    quint32 acceso;
  };
  // The root and path of a handle; false when the handle is not open.
  bool Resuelve(quint32 clave, Abierta& abierta) const;
  int EnumValorCrudo(quint32 clave, quint32 indice, QString& nombre, quint32& longitudNombre, quint32& tipo,
                     QByteArray& datos, quint32& longitudDatos);

  QString ruta_;
  QString usuario_;
  Coleccion carpetas_;
  std::map<quint32, Abierta> abiertas_;
  quint32 siguienteAsa_ = 0x1000;
};
