#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The site's Mifare keys and card layout, shared by the card-issuing core and every
// encoder driver: the pair of keys the current write gives a card, the ordered list of
// keys that sector authentication tries, the record of the last login, and the sectors
// that hold lock, lift and area data. Keys are spaced hex (17 characters), key types
// "A" or "B". The reader key, OldPIN and the lock and lift sectors are site settings
// (Ajustes()). One instance per process; tests start from ReiniciaClaves().
struct EstadoClaves {
  struct EntradaClave {
    QString clave;
    QString tipo;
    bool operator==(const EntradaClave&) const = default;
  };

  std::vector<EntradaClave> ListaClaves{EntradaClave{}};
  QString ClaveNueva;     // the key written sectors receive; first entry of the list
  QString ClaveAnterior;  // the key the card held before; second entry
  QString ClaveHotel;
  QString ClaveAlternativa;
  unsigned char VarianteClave = 0;
  QString ClaveMAD1, ClaveMAD2;
  QString TrailerMAD1, TrailerMAD2;
  QString ClaveAutenticada, TipoClaveAutenticada;
  int SectorAutenticado = 9999;  // 9999: none
  // Sectors written for the current card: two digits and "," each.
  QString SectoresGrabados;
  QString SectoresAreas;  // comma list of two-digit sectors holding areas, lock sector first
  QStringList SectoresDeAreas;
  int NumSectoresAreas = 0;
};

EstadoClaves& Claves();
void ReiniciaClaves();

// Key list. An empty (or blank) key is never added; a key is added twice in a row, with
// the given type and with the other one.
void VaciaListaClaves();
void AnadeClave(const QString& clave, const QString& tipo);
// Builds the list from the key pair and the site's keys. Within a request (AmbitoPeticion)
// the same pair and keys give back the list already built.
void CargaListaClaves();
// How many lists this apartment has built.
quint64 ListasClavesConstruidas();

// Presets of the key pair; each rebuilds the list.
void ClavesTarjetaNueva();
void ClavesTarjetaInversa();
void ClavesTarjetaAlternativa();
void ClavesDiversificadasTarjeta(const QString& texto, int byteDiversificacion);
// Sets the key a sector gets: the present new key becomes the previous one; the list is
// rebuilt unless told not to.
void FijaClaveNueva(const QString& clave, bool recargaLista = true);

// Per-card key: UID bytes XOR the text's bytes, then bytes 4 and 5 from UID bytes 0 and 3
// XOR the byte. A UID shorter than 4 bytes or than the text is an error (run-time 9).
QString ClaveDiversificadaUID(const QString& uid, const QString& texto, int byteDiversificacion);

// The site key set from the key variant, cfg modclav and cfg CodigoH (CalculaClavesHotel
// in issuing/ClavesSitio.h reads them).
void CalculaClavesHotelCon(int variante, const QString& modclav, const QString& codigoHotel);

// The MAD key pair and the two stored sector trailers; the first pair for version 0.
void ClavesSegunVersionCon(bool versionCero);

// What the layout depends on besides the stored list.
struct ReglasSectores {
  int sectorCerradura = 0;
  int sectorAscensor = 0;
  bool quiltaAscensor = false;
  bool stowmax = false;
  bool brisk = false;  // BriskOnline or Brisk2Reles
  bool cilindros = false;
  bool taquillaCh = false;
  QString prohibidos{};  // comma list of SectoresAreasProhibidos
};
// The normalised list (lock sector first, the missing sectors 0-15 appended, the
// sectors that cannot hold areas removed).
QString NormalizaSectoresAreas(const QString& lista, const ReglasSectores& reglas);
// Fills SectoresAreas, SectoresDeAreas and NumSectoresAreas from a normalised list.
void FijaSectoresAreas(const QString& lista);

// The sector that holds an area (area / 32 indexes SectoresDeAreas); 255 past the layout.
int SectorDeArea(qint32 area);

