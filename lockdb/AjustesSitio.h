#pragma once

#include <QString>
#include <QVariant>

class Recordset;

// The site's configuration as the whole program reads it: what the settings file gives
// (database location and the encoder-service addresses) and the single settings row of
// table cfg, with the values derived from them. The initialisation fills it at every
// run (start-up and each card operation); everything starts at zero, empty or false, but
// the card limit of a key request, which starts at its default.
// The database mode (ModoMySQL) and the locale's date and time separators live with the
// date helpers (AjustesFechas), which format SQL literals with them; the card key variant
// is a setting of the installation secrets ("VarianteClaves").
inline constexpr qint16 MaxTarjetasKRPorDefecto = 20;

struct AjustesSitio {
  // From cfg.xml.
  QString CarpetaBD;  // the database folder, ending in "/"
  QString FicheroBD;  // CarpetaBD + "hotel.mdb"
  QString ServidorMySQL;
  QString PuertoMySQL;
  QString BaseMySQL;
  QString UsuarioMySQL;
  QString PasswordMySQL;  // deciphered
  QString PasswordRoot;   // deciphered; for SQL scripts run as root
  QString TapwellEmuPath;
  // Absolute path of the ACR120 reader library built for this platform (cfg.xml "ACR120Library").
  QString BibliotecaACR120;
  // The ACM218 network reader: its library (cfg.xml "HFReaderLibrary", absolute path), its
  // network address and port (cfg.xml "ACM218IP", "ACM218Port").
  QString BibliotecaHFReader;
  QString IPACM218;
  qint32 PuertoACM218 = 0;
  // The MSR100 encoder's library (cfg.xml "RC500Library", absolute path).
  QString BibliotecaRC500;
  QString CoreOutPath;
  QString CoreGrabNom;
  QString CoreP2PNom;
  QString CoreGrabPort;
  QString CoreP2PPort;
  QString CoreGrabIP;
  QString CoreP2PIP;
  QString CoreCoorNom;
  QString CoreCoorIP;
  QString CoreCoorPort;
  QString CoreGrabPass;
  QString TeMotorRen;
  // The most cards one key request of the PMS may ask for (cfg.xml MaxTarjetasKR). A front
  // desk makes a few keys per room; a count far beyond that is a fault of the peer, and
  // would hold the program in the card loop for as long as it takes.
  qint16 MaxTarjetasKR = MaxTarjetasKRPorDefecto;

  // From the settings row, in the order the initialisation reads them.
  QString Idioma;
  qint32 TipoGrabador = 0;
  QString OrigenTipoGrabador;  // the setting it came from: "Encoder1 in <cfg.xml>" or the column
  qint16 PuertoComunica = 0;
  qint16 Dispositivo = 0;
  qint16 VersionCIL = 0;
  qint16 VersionASC = 0;
  bool VersionStowmax = false;
  bool Cilindros = false;
  bool ControlSecuencia = false;
  bool ControlSecServ = false;
  bool ControlSecEmer = false;
  QString OldPIN;
  quint8 HabitacionLong = 0;
  QString CodigoHotel;
  QString AppNombre;
  qint32 PuertoSocket = 0;
  bool QuiltaGrupos = false;
  quint8 SectorCerradura = 0;
  quint8 SectorAscensor = 0;
  bool SistemaQuilta = false;
  qint16 VersionQTL = 0;
  bool QuiltaCamas = false;

  // Derived and from other sources.
  QString MascaraHabitacion;  // HabitacionLong characters "0"
  quint8 BloqueCerradura = 0; // 1 when SectorCerradura is 0
  QString ClaveLector;        // the installation's reader key for this Dispositivo
  qint16 NumAreasComunesC = 0;
  qint16 NumAreasComunesL = 0;
  // Width in bits of a card's key-kind C area field: 32 for each area sector of the card
  // layout, set when the card layout settings are loaded (CargaConfigSectores).
  qint32 BitsAreasC = 0;
  QString FormatoFecha;
  qint16 EstadoInicio = 0;    // 0 ready, 27 the database did not open or a step failed
  QString MotivoInicio;       // with 27, why: the file or server, where, and what is wrong
  bool FalloFicheroAjustes = false;  // with 27: cfg.xml or secrets.xml could not be read
  bool FalloAperturaBD = false;      // with 27: the lock database did not open
  // With 27: a new start fails the same way until a person mends it (a settings file, the
  // translations, Qt's MySQL driver, an account the server refuses); else it may come back.
  bool FalloSinRemedio = false;
  bool BloqueoInicio = false;        // with 27: another program held the lock database past the waits
};

AjustesSitio& Ajustes();
void ReiniciaAjustes();

// The database mode of the settings file: true for the MySQL server, false for the file
// (kept with the date helpers, which write SQL literals by it).
bool ModoMySQL();
void FijaModoMySQL(bool mysql);

// Conversions of a settings-row value (a null QVariant is Null). Each failure raises
// RtError: 94 for a Null, 13 for a text that is not a number (or truth value), 6 for a
// value outside the setting's range.
namespace ConversionCfg {
// The stored text; Null fails.
QString Texto(const QVariant& valor);
// The number at the start of the value's text (blanks ignored; Null and a text without a
// number give 0), rounded half to even, within [minimo, maximo].
qint64 Numero(const QVariant& valor, qint64 minimo, qint64 maximo);
// The value as a whole number of the range, rounded half to even; Null, a text that is not
// a number and a value outside the range fail.
qint64 Entero(const QVariant& valor, qint64 minimo, qint64 maximo);
// The same without the rounding, for the whole-number columns of the settings row (a port,
// a sector, a length): a value with a fraction (24401.5) fails as a text does, since
// rounding it would quietly put the program somewhere nobody wrote.
qint64 EnteroExacto(const QVariant& valor, qint64 minimo, qint64 maximo);
// True for a stored true or any number but 0, false for false or 0; Null and other text fail.
bool Verdad(const QVariant& valor);
}  // namespace ConversionCfg

// Steps of the initialisation that take the settings row into the settings, callable one
// by one. Each reads its columns from the current row of the cfg result set; a missing
// column, a Null where it fails or a value out of range raises RtError, and the settings
// taken before the failing column keep their new values.
void AjustaIdioma(const Recordset& cfg);
// TipoGrabador: the settings file's encoder type when it is not -1, else column reader.
void AjustaTipoGrabador(const Recordset& cfg, qint16 encoderFichero);
// PuertoComunica: the settings file's encoder port when it is not -1, else column Comunica.
void AjustaPuertoComunica(const Recordset& cfg, qint16 puertoFichero);
// The rest of the row, dispositivo to QuiltaCamas, with
// MascaraHabitacion right after HabitacionLong.
void AjustaRestoCfg(const Recordset& cfg);
// ClaveLector: the installation's first reader key when Dispositivo is 5, else its second.
void AjustaClaveLector();
// BloqueCerradura: 1 when SectorCerradura is 0, else 0.
void AjustaBloqueCerradura();
