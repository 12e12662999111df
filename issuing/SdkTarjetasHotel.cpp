/*
 * Loads the lock vendor's library at run time and calls its card makers through typed function
 * pointers. SdkDelSitio uses the installed factory if there is one; otherwise it reads the path
 * from cfg.xml and builds an SdkCompartido on it. Each maker copies its texts into zero-terminated
 * buffers, looks its symbol up by name and returns the vendor's number unchanged. Configuration,
 * loading and lookup failures are raised as RtError, whereas a vendor refusal is only that
 * returned number, which the caller must check.
 */
#include "issuing/SdkTarjetasHotel.h"

#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"
#include "shared/RtError.h"
#include "shared/Xml.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <cstdint>

namespace {

const QString Origen = QStringLiteral("Genera_TarjetaRayo");

// A function-local static exists from its first use, so a factory can be installed whatever the
// order of static initialisation.
FabricaSdk& Fabrica() {
  static FabricaSdk f;
  return f;
}

RtError Falta(const QString& texto) { return RtError(Errores::LlamadaNoValida, texto, Origen); }

// A text in a zero-terminated buffer of its own, as the SDK takes it.
struct Buf {
  // The append detaches the copy, so a library that writes into its argument cannot change the
  // caller's text. The pointer from p() lasts only as long as the Buf, hence the named locals in
  // each maker.
  explicit Buf(const QByteArray& t) : datos(t) { datos.append('\0'); }
  char* p() { return datos.data(); }
  QByteArray datos;
};

using I = std::int32_t;
using C = char*;
using U = unsigned char*;

// The vendor library bound with dlopen. The card number of the setting and guest cards is
// passed by address to the newer library and by value to the older one.
class SdkCompartido final : public SdkTarjetasHotel {
 public:
  SdkCompartido(const QString& ruta, bool rayo) : rayo_(rayo) {
    // RTLD_NOW resolves the library's undefined functions at once, so a missing dependency fails
    // here and not in the middle of a card. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    mango_ = dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_LOCAL);
    if (mango_ == nullptr) throw Falta(QStringLiteral("The lock-vendor SDK library could not be loaded: ") + ruta);
  }
  ~SdkCompartido() override {
    // Function pointers taken from the library die with this handle, which is why none is stored.
    if (mango_ != nullptr) dlclose(mango_);
  }

  qint32 MakeSystemResetCard(const Texto& a, const Texto& o, qint32 n, quint8* b) override {
    Buf A(a), O(o);
    // The symbol is looked up at the call itself, here and in the other makers, so a library that
    // lacks one maker can still serve the rest.
    return F<I (*)(C, C, I, U)>("Rayo_MakeSystemResetCard")(A.p(), O.p(), n, b);
  }
  qint32 MakeSiteCard(const Texto& a, const Texto& o, qint32 cero, qint32 n, quint8* b) override {
    Buf A(a), O(o);
    return F<I (*)(C, C, I, I, U)>("Rayo_MakeSiteCard")(A.p(), O.p(), cero, n, b);
  }
  qint32 MakeClockCard(const Texto& a, const Texto& o, const Texto& fecha, qint32 n, quint8* b) override {
    Buf A(a), O(o), D(fecha);
    return F<I (*)(C, C, C, I, U)>("Rayo_MakeClockCard")(A.p(), O.p(), D.p(), n, b);
  }
  qint32 MakeSettingCard(const Texto& a, const Texto& o, const Texto& p, qint32 tipo, const Texto& q,
                         const Texto& fecha, qint32 ajuste, qint32& n, quint8* b) override {
    Buf A(a), O(o), P(p), Q(q), D(fecha);
    // Given the address, the newer library can change the caller's n; the older one gets a copy
    // and n stays as it was. rayo_ must match the loaded library, or an address would be taken for
    // a number.
    if (rayo_) return F<I (*)(C, C, C, I, C, C, I, I*, U)>("Rayo_MakeSettingCard")(A.p(), O.p(), P.p(), tipo, Q.p(), D.p(), ajuste, &n, b);
    return F<I (*)(C, C, C, I, C, C, I, I, U)>("Rayo_MakeSettingCard")(A.p(), O.p(), P.p(), tipo, Q.p(), D.p(), ajuste, n, b);
  }
  qint32 MakeGuestCard(const Texto& a, const Texto& o, const Texto& zona, const Texto& v1, qint32 s, const Texto& v2,
                       const Texto& v3, qint32 cero, const Texto& v4, const Texto& areas, const Texto& inicio,
                       const Texto& fin, qint32& n, quint8* b) override {
    Buf A(a), O(o), Z(zona), V1(v1), V2(v2), V3(v3), V4(v4), R(areas), S(inicio), E(fin);
    // The two signatures differ only in the thirteenth argument, the card number; a change to any
    // other argument has to be made in both.
    if (rayo_)
      return F<I (*)(C, C, C, C, I, C, C, I, C, C, C, C, I*, U)>("Rayo_MakeGuestCard")(
          A.p(), O.p(), Z.p(), V1.p(), s, V2.p(), V3.p(), cero, V4.p(), R.p(), S.p(), E.p(), &n, b);
    return F<I (*)(C, C, C, C, I, C, C, I, C, C, C, C, I, U)>("Rayo_MakeGuestCard")(
        A.p(), O.p(), Z.p(), V1.p(), s, V2.p(), V3.p(), cero, V4.p(), R.p(), S.p(), E.p(), n, b);
  }
  qint32 MakeEmergencyCard(const Texto& a, const Texto& o, qint32 n, const Texto& fin, quint8* b) override {
    Buf A(a), O(o), E(fin);
    return F<I (*)(C, C, I, C, U)>("Rayo_MakeEmergencyCard")(A.p(), O.p(), n, E.p(), b);
  }
  qint32 MakeMasterCard(const Texto& a, const Texto& o, qint32 n, const Texto& fin, quint8* b) override {
    Buf A(a), O(o), E(fin);
    return F<I (*)(C, C, I, C, U)>("Rayo_MakeMasterCard")(A.p(), O.p(), n, E.p(), b);
  }
  qint32 MakeEmployeeCard(const Texto& a, const Texto& o, const Texto& hab, const Texto& fin, const Texto& vacio,
                          const Texto& areas, qint32 n, quint8* b, quint8* e) override {
    Buf A(a), O(o), H(hab), E(fin), V(vacio), R(areas);
    // Two output buffers go out with no sizes, so b must hold BytesTarjeta and e BytesExtension
    // bytes before the call.
    return F<I (*)(C, C, C, C, C, C, I, U, U)>("Rayo_MakeEmployeeCard")(A.p(), O.p(), H.p(), E.p(), V.p(), R.p(), n, b, e);
  }
  qint32 MakeMultiBuildingCard(const Texto& a, const Texto& o, const Texto& areas, qint32 primero, qint32 ultimo,
                               qint32 n, const Texto& fin, quint8* b) override {
    Buf A(a), O(o), R(areas), E(fin);
    return F<I (*)(C, C, C, I, I, I, C, U)>("Rayo_MakeMultiBuildingCard")(A.p(), O.p(), R.p(), primero, ultimo, n, E.p(), b);
  }
  qint32 MakeMultiFloorCard(const Texto& a, const Texto& o, const Texto& fin, qint32 edificio, qint32 primerPiso,
                            qint32 ultimoPiso, const Texto& areas, qint32 n, quint8* b) override {
    Buf A(a), O(o), E(fin), R(areas);
    // Here the end date precedes the numbers and the areas follow them, the reverse of
    // MakeMultiBuildingCard. Neighbouring arguments often share a type, so the compiler would not
    // notice two swapped ones.
    return F<I (*)(C, C, C, I, I, I, C, I, U)>("Rayo_MakeMultiFloorCard")(A.p(), O.p(), E.p(), edificio, primerPiso,
                                                                          ultimoPiso, R.p(), n, b);
  }
  qint32 MakeRecordCard(const Texto& a, const Texto& o, qint32 tarjeta, qint32 n, quint8* b) override {
    Buf A(a), O(o);
    return F<I (*)(C, C, I, I, U)>("Rayo_MakeRecordCard")(A.p(), O.p(), tarjeta, n, b);
  }
  qint32 MakeServiceCard(const Texto& a, const Texto& o, const Texto& vacio, qint32 zona, qint32 piso, qint32 c1,
                         qint32 c2, const Texto& areas, qint32 n, quint8* b) override {
    Buf A(a), O(o), V(vacio), R(areas);
    // The four middle integers go as zone, floor and the two cylinder values; only their position
    // tells them apart.
    return F<I (*)(C, C, C, I, I, I, I, C, I, U)>("Rayo_MakeServiceCard")(A.p(), O.p(), V.p(), zona, piso, c1, c2, R.p(), n, b);
  }
  qint32 MakeReportLostCard(const Texto& a, const Texto& o, qint32 tarjeta, qint32 n, quint8* b) override {
    Buf A(a), O(o);
    return F<I (*)(C, C, I, I, U)>("Rayo_MakeReportLostCard")(A.p(), O.p(), tarjeta, n, b);
  }

 private:
  // T is the caller's word for the vendor's signature. dlsym returns a bare address, so nothing
  // checks that the argument types agree with the library.
  template <typename T>
  T F(const char* nombre) {
    void* f = dlsym(mango_, nombre);
    if (f == nullptr) throw Falta(QStringLiteral("The lock-vendor SDK library lacks ") + QLatin1String(nombre));
    return reinterpret_cast<T>(f);
  }

  void* mango_ = nullptr;
  bool rayo_;
};

// A missing file, one that does not load and a blank setting all give an empty path, which
// SdkDelSitio reports as no library configured.
QString RutaConfigurada(bool rayo) {
  const QString ruta = RutaPrograma(QStringLiteral("cfg.xml"));
  if (!QFile::exists(ruta)) return QString();
  DocumentoXml doc;
  if (!CfgXml_Cargar(doc, ruta)) return QString();
  return CfgXml_Leer(doc, rayo ? QStringLiteral("RayoHotelSDKPath") : QStringLiteral("HotelSDKPath")).trimmed();
}

}  // namespace

std::shared_ptr<SdkTarjetasHotel> SdkDelSitio(bool rayo) {
  // An installed factory is asked before cfg.xml is read, so it needs no configuration; whatever
  // it returns is passed on.
  if (Fabrica()) return Fabrica()(rayo);
  const QString ruta = RutaConfigurada(rayo);
  if (ruta.isEmpty())
    throw Falta(QStringLiteral("No lock-vendor SDK library is configured (") +
                (rayo ? QStringLiteral("RayoHotelSDKPath") : QStringLiteral("HotelSDKPath")) +
                QStringLiteral(" in cfg.xml)"));
  // dlopen searches the system's library folders for a name without a slash, so a bare file name
  // could bind a different library.
  if (QDir::isRelativePath(ruta))
    throw Falta(QStringLiteral("The lock-vendor SDK library must be given by an absolute path: ") + ruta);
  // Each call makes its own binding. dlopen counts its handles, so releasing one leaves the
  // library loaded for the others.
  return std::make_shared<SdkCompartido>(ruta, rayo);
}

void FijaFabricaSdk(FabricaSdk fabrica) { Fabrica() = std::move(fabrica); }
