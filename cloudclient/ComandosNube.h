#pragma once

#include <QString>

#include <span>

// The cloud platform's commands: which method, address and form-encoded parameters a
// command name stands for, the credentials they carry and the settings they come from.

enum class CredencialesComando { Ninguna, Usuario, Cliente, Proveedor };

struct FilaComandoNube {
  const char* comando;
  const char* metodo;
  const char* ruta;  // after the REST base, or after the vendor cloud's root when deVendedor
  CredencialesComando credenciales;
  bool deVendedor;
  bool soloPrograma;  // offered by the interface program's window only
};

// The table in its order; commands are compared exactly.
std::span<const FilaComandoNube> TablaComandosNube();

// Where the platform and the vendor cloud are, and who the system is to them. The client
// id and secret are held deciphered in memory only.
struct AjustesNube {
  QString raizPlataforma;  // scheme and host, no path
  QString raizVendedor;
  QString clientId;
  QString clientSecret;
  QString clientIdVendedor;
};

// The settings as the windows read them when they load: the two root addresses from cfg.xml
// (VynRaiz, VynRaizVendedor), the vendor client id from cfg.xml (VynClienteVendedor) and the
// platform's from cfg columns vynclientid and vynclientsecret, each kept scrambled and
// deciphered with the default key. A setting that cannot be read is logged and left empty.
AjustesNube LeeAjustesNube();

// A command turned into a request: method, endpoint (a path, or a complete vendor address)
// and parameters. A command missing from the table gives three empty texts.
struct ComandoPreparado {
  QString metodo;
  QString endpoint;
  QString parametros;
};
ComandoPreparado PreparaComandoNube(const QString& comando, const QString& ParmCadena, const AjustesNube& ajustes,
                                    bool conKeyRefresh);

// The complete address of an endpoint: the endpoint itself when it names the vendor
// cloud's host, else the base followed by the endpoint (both trimmed of blanks).
QString DireccionNube(const QString& base, const QString& endpoint, const AjustesNube& ajustes);

// The information label for a command: language text a, or "a: b" when b is not 0.
struct TextosComando {
  int a;
  int b;
  bool operator==(const TextosComando&) const = default;
};
TextosComando NumerosTextoComandoNube(const QString& comando, bool conKeyRefresh);
QString TextoComandoNube(const QString& comando, bool conKeyRefresh);

// The text with every clientId and clientSecret value replaced by "***": what a log line
// may show of an address or a body.
QString OcultaCredenciales(const QString& texto);
