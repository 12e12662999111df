#include "encoders/ClavesTarjeta.h"

#include "encoders/ClavesFijas.h"
#include "encoders/EstadoGrabador.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "shared/AmbitoPeticion.h"
#include "shared/Ansi.h"
#include "shared/Apartamento.h"
#include "shared/CadenaHex.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

namespace {
// What a key list was built from: the same inputs in the same request give the same list.
struct OrigenLista {
  quint64 peticion = 0;
  QStringList claves;
  bool libreria = false;
  bool operator==(const OrigenLista&) const = default;
};

struct ListaConstruida {
  OrigenLista origen;
  std::vector<EstadoClaves::EntradaClave> lista;
};

// The lists of a request: a card's sections switch between a few key pairs.
constexpr size_t kListasPorPeticion = 8;

// The key state of the current apartment, the lists built in the request under way and
// how many lists it has built.
struct EstadoClavesApartamento {
  EstadoClaves estado;
  std::vector<ListaConstruida> construidas;
  quint64 listas = 0;
};

EstadoClavesApartamento& Modulo() { return DeApartamento<EstadoClavesApartamento>(); }

QString OtroTipo(const QString& tipo) { return tipo == u"A" ? QStringLiteral("B") : QStringLiteral("A"); }

QString Hex2(int valor) { return QString::asprintf("%02X", valor & 0xFF); }

QString CodigoSector(int sector) { return QStringLiteral("%1").arg(sector, 2, 10, QLatin1Char('0')); }

// The list-editing rules of the layout: codes are found by plain substring search.
void QuitaCodigo(QString& lista, const QString& codigo) {
  lista.remove(codigo);
  lista.replace(QStringLiteral(",,"), QStringLiteral(","));
  if (lista.startsWith(u',')) lista.remove(0, 1);
  if (lista.endsWith(u',')) lista.chop(1);
}
}  // namespace

EstadoClaves& Claves() { return Modulo().estado; }

void ReiniciaClaves() {
  Modulo().estado = EstadoClaves{};
}

void VaciaListaClaves() { Modulo().estado.ListaClaves.assign(1, EstadoClaves::EntradaClave{}); }

void AnadeClave(const QString& clave, const QString& tipo) {
  // A blank key (an OldPIN column holding " ") is as empty as an empty one.
  const QString k = clave.trimmed();
  if (k.isEmpty()) return;
  auto& lista = Modulo().estado.ListaClaves;
  if (lista.size() == 1 && lista.front().clave.isEmpty() && lista.front().tipo.isEmpty()) lista.clear();
  lista.push_back({k, tipo});
  lista.push_back({k, OtroTipo(tipo)});
}

void CargaListaClaves() {
  // The card write asks for the list at every section; within a request the keys it is
  // made of are read once, so the same pair and keys give the list already built.
  EstadoClaves& e = Modulo().estado;
  const OrigenLista origen{PeticionEnCurso(),
                           {e.ClaveNueva, e.ClaveAnterior, e.ClaveHotel, e.ClaveAlternativa, e.ClaveMAD1, e.ClaveMAD2,
                            Ajustes().ClaveLector, Ajustes().OldPIN},
                           ModoLibreria()};
  std::vector<ListaConstruida>& construidas = Modulo().construidas;
  if (origen.peticion == 0 || (!construidas.empty() && construidas.front().origen.peticion != origen.peticion))
    construidas.clear();
  for (const ListaConstruida& c : construidas) {
    if (c.origen == origen) {
      e.ListaClaves = c.lista;
      return;
    }
  }
  ++Modulo().listas;
  const QString transporte = ClaveFijaTexto(ClaveFija::Transporte);
  const QString fijaB = ClaveFijaTexto(ClaveFija::FijaB);
  const QString mad2v1 = ClaveFijaTexto(ClaveFija::MAD2Version1);
  const QString nueva = Modulo().estado.ClaveNueva;
  // The card-encoding library's list has no site key of its own (a site key on the card is
  // found as the new or previous key of the pair), and its fourth key that is tried as key
  // B first is the alternative preset's key instead of the first version's second MAD key.
  const bool libreria = ModoLibreria();
  const QString cuartaB = libreria ? ClaveFijaTexto(ClaveFija::AlternativaPreset) : mad2v1;
  VaciaListaClaves();
  const bool primeroB =
      nueva == Modulo().estado.ClaveMAD1 || nueva == Modulo().estado.ClaveMAD2 || nueva == fijaB || nueva == cuartaB;
  AnadeClave(nueva, primeroB ? QStringLiteral("B") : QStringLiteral("A"));
  AnadeClave(Modulo().estado.ClaveAnterior, QStringLiteral("A"));
  if (!libreria) AnadeClave(Modulo().estado.ClaveHotel, QStringLiteral("A"));
  if (Modulo().estado.ClaveAnterior != transporte && nueva != transporte) AnadeClave(transporte, QStringLiteral("A"));
  AnadeClave(transporte, QStringLiteral("B"));
  AnadeClave(Ajustes().ClaveLector, QStringLiteral("A"));
  AnadeClave(ClaveFijaTexto(ClaveFija::Taquilla), QStringLiteral("A"));
  AnadeClave(Modulo().estado.ClaveAlternativa, QStringLiteral("A"));
  AnadeClave(ClaveFijaTexto(ClaveFija::Especial), QStringLiteral("A"));
  AnadeClave(ClaveFijaTexto(ClaveFija::AscensorAS), QStringLiteral("A"));
  AnadeClave(fijaB, QStringLiteral("B"));
  AnadeClave(ClaveFijaTexto(ClaveFija::MAD1Version2), QStringLiteral("B"));
  AnadeClave(mad2v1, QStringLiteral("B"));
  AnadeClave(ClaveFijaTexto(ClaveFija::MAD1Version1), QStringLiteral("B"));
  AnadeClave(ClaveFijaTexto(ClaveFija::MAD), QStringLiteral("A"));
  AnadeClave(Ajustes().OldPIN, QStringLiteral("A"));
  if (origen.peticion != 0 && construidas.size() < kListasPorPeticion) construidas.push_back({origen, e.ListaClaves});
}

quint64 ListasClavesConstruidas() { return Modulo().listas; }

namespace {
void FijaPar(const QString& anterior, const QString& nueva) {
  Modulo().estado.ClaveAnterior = anterior;
  Modulo().estado.ClaveNueva = nueva;
  CargaListaClaves();
}
}  // namespace

void ClavesTarjetaNueva() { FijaPar(ClaveFijaTexto(ClaveFija::Transporte), Modulo().estado.ClaveHotel); }

void ClavesTarjetaInversa() { FijaPar(Modulo().estado.ClaveHotel, ClaveFijaTexto(ClaveFija::Transporte)); }

void ClavesTarjetaAlternativa() {
  FijaPar(ClaveFijaTexto(ClaveFija::Transporte), ClaveFijaTexto(ClaveFija::AlternativaPreset));
}

void ClavesDiversificadasTarjeta(const QString& texto, int byteDiversificacion) {
  FijaPar(Modulo().estado.ClaveHotel, ClaveDiversificadaUID(Grabador().UIDTarjeta, texto, byteDiversificacion));
}

void FijaClaveNueva(const QString& clave, bool recargaLista) {
  Modulo().estado.ClaveAnterior = Modulo().estado.ClaveNueva;
  Modulo().estado.ClaveNueva = clave;
  if (recargaLista) CargaListaClaves();
}

QString ClaveDiversificadaUID(const QString& uid, const QString& texto, int byteDiversificacion) {
  CadenaHex u;
  u.TipoHexSep(uid);
  const QByteArray ub = u.TabByte();
  const QByteArray tb = AnsiDeTexto(texto);
  if (ub.size() < 4 || ub.size() < tb.size() || tb.size() > 6)
    throw ErrorEstandar(Errores::FueraDeIntervalo, QStringLiteral("ClaveDiversificadaUID"));
  unsigned char k[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < tb.size(); ++i) k[i] = static_cast<unsigned char>(ub[i] ^ tb[i]);
  const auto b = static_cast<unsigned char>(byteDiversificacion);
  k[4] = static_cast<unsigned char>(ub[0]) ^ b;
  k[5] = static_cast<unsigned char>(ub[3]) ^ b;
  QStringList partes;
  for (unsigned char x : k) partes << Hex2(x);
  return partes.join(u' ');
}

void CalculaClavesHotelCon(int variante, const QString& modclav, const QString& codigoHotel) {
  // The card-encoding library carries the patterns of variants 0 to 6 only: a site on
  // variant 7 gets a clear error rather than cards keyed with a pattern it does not have.
  if (variante == 7 && ModoLibreria())
    throw RtError(Errores::FueraDeIntervalo,
                  QStringLiteral("Card key variant 7 is not offered by the card-encoding library"),
                  QStringLiteral("CalculaClavesHotel"));
  const QString patron = PatronVariante(variante);
  const bool comun = variante == 0 || variante == 5 || variante == 7;
  Modulo().estado.ClaveAlternativa =
      comun ? ClaveFijaTexto(ClaveFija::AlternativaVariantes) : patron + u' ' + SufijoClaveAlternativa();
  Modulo().estado.VarianteClave = static_cast<unsigned char>(HexANumero(PatronByteVariante(variante).left(2)));
  const QString primero = Hex2(HexANumero(codigoHotel.left(2)));
  const QString ultimo = Hex2(HexANumero(codigoHotel.right(2)));
  Modulo().estado.ClaveHotel = modclav == u"F" ? patron + u' ' + primero + u' ' + ultimo
                                      : primero + u' ' + ultimo + u' ' + patron;
}

void ClavesSegunVersionCon(bool versionCero) {
  Modulo().estado.ClaveMAD1 = ClaveFijaTexto(versionCero ? ClaveFija::MAD1Version1 : ClaveFija::MAD1Version2);
  Modulo().estado.ClaveMAD2 = ClaveFijaTexto(versionCero ? ClaveFija::MAD2Version1 : ClaveFija::FijaB);
  // MAD key A, the access bytes 78 77 88 C1 (data blocks read with key A or B, written
  // with key B; the trailer itself changed with key B), then the version's key B.
  const QString prefijo = ClaveFijaTexto(ClaveFija::MAD) + QStringLiteral(" 78 77 88 C1 ");
  Modulo().estado.TrailerMAD1 = prefijo + Modulo().estado.ClaveMAD1;
  Modulo().estado.TrailerMAD2 = prefijo + Modulo().estado.ClaveMAD2;
}

QString NormalizaSectoresAreas(const QString& listaDada, const ReglasSectores& reglas) {
  QString lista = listaDada;
  const QString cerradura = CodigoSector(reglas.sectorCerradura);
  if (!lista.startsWith(cerradura)) {
    QuitaCodigo(lista, cerradura);
    lista = cerradura + u',' + lista;
  }
  for (int s = 0; s <= 15; ++s) {
    const QString codigo = CodigoSector(s);
    if (!lista.contains(codigo)) lista += u',' + codigo;
  }
  if (reglas.quiltaAscensor) QuitaCodigo(lista, CodigoSector(reglas.sectorAscensor));
  if (reglas.stowmax) QuitaCodigo(lista, QStringLiteral("08"));
  if (reglas.brisk) QuitaCodigo(lista, QStringLiteral("09"));
  if (reglas.cilindros) QuitaCodigo(lista, QStringLiteral("11"));
  if (reglas.taquillaCh) QuitaCodigo(lista, QStringLiteral("14"));
  QuitaCodigo(lista, QStringLiteral("10"));
  QuitaCodigo(lista, QStringLiteral("15"));
  for (const QString& p : reglas.prohibidos.split(u',', Qt::SkipEmptyParts)) {
    // A sector given as "3" is the code "03": removed as written it would cut "13".
    bool numero = false;
    const int sector = p.trimmed().toInt(&numero);
    const QString codigo = numero ? CodigoSector(sector) : p.trimmed();
    if (!codigo.isEmpty()) QuitaCodigo(lista, codigo);
  }
  return lista;
}

void FijaSectoresAreas(const QString& lista) {
  Modulo().estado.SectoresAreas = lista;
  Modulo().estado.SectoresDeAreas = lista.split(u',', Qt::SkipEmptyParts);
  Modulo().estado.NumSectoresAreas = static_cast<int>(Modulo().estado.SectoresDeAreas.size()) * 32;
  // The width of the card's key-kind C area field, as the access-text builders read it.
  Ajustes().BitsAreasC = Modulo().estado.NumSectoresAreas;
}

int SectorDeArea(qint32 area) {
  if (area < 0) return 255;
  const qint64 indice = area / 32;
  if (indice >= Modulo().estado.SectoresDeAreas.size()) return 255;
  bool ok = false;
  const int sector = Modulo().estado.SectoresDeAreas.at(indice).trimmed().toInt(&ok);
  if (!ok) throw ErrorEstandar(Errores::TiposNoCoinciden, QStringLiteral("SectorDeArea"));
  return sector;
}
