/*
 * Replaces the card-encoding API with a scripted one: while an ApiGuionizada lives, the link's
 * factory creates Guionizada objects. Each operation lists its by-reference arguments in an
 * Argumentos; Llama records them as text, runs the script's hook, writes the texts back and
 * returns the scripted status. The objects share one script by reference, so its settings and
 * counts carry across calls and it must outlive them.
 */
#include "tests/pmslink/ApiGuionizada.h"

namespace {

// Every argument through a text view, so one table serves the three operations.
class Argumentos {
 public:
  void Texto(QString& t) { refs_.push_back({&t, nullptr, nullptr}); }
  void Entero(qint16& e) { refs_.push_back({nullptr, &e, nullptr}); }
  void Variante(QVariant& v) { refs_.push_back({nullptr, nullptr, &v}); }

  QStringList Lee() const {
    QStringList l;
    for (const Ref& r : refs_) {
      if (r.t) l << *r.t;
      if (r.e) l << QString::number(*r.e);
      if (r.v) l << r.v->toString();
    }
    return l;
  }
  void Escribe(const QStringList& l) {
    // The shorter length rules: if the hook shortens the list, the arguments past its end keep
    // their values.
    for (size_t i = 0; i < refs_.size() && i < static_cast<size_t>(l.size()); ++i) {
      const Ref& r = refs_[i];
      if (r.t) *r.t = l[static_cast<qsizetype>(i)];
      // Text that is not a number becomes 0.
      if (r.e) *r.e = static_cast<qint16>(l[static_cast<qsizetype>(i)].toInt());
      // A variant comes back holding a QString whatever type it held before, even when the hook
      // changed nothing.
      if (r.v) *r.v = l[static_cast<qsizetype>(i)];
    }
  }

 private:
  // Exactly one of the three pointers is set, and it tells the argument's type.
  struct Ref {
    QString* t;
    qint16* e;
    QVariant* v;
  };
  std::vector<Ref> refs_;
};

class Guionizada final : public clsPrincipal {
 public:
  explicit Guionizada(GuionApi& g) : g_(g) {}

  // The scripted site needs no settings read.
  ResultadoPeticion IniciaPeticion(const QString&) override {
    ResultadoPeticion r;
    r.estado = EstadoPeticion::Hecho;
    return r;
  }

  ResultadoPeticion GuestCard(DatosPeticionHuesped& p) override {
    Argumentos a;
    // The order here fixes the positions a hook sees: RoomNo is 0, CardQty 9, UIDCard 15 and
    // StringToWrite 16.
    a.Variante(p.RoomNo), a.Texto(p.DateIn), a.Texto(p.TimeIn), a.Texto(p.DateOut), a.Texto(p.TimeOut);
    a.Variante(p.RoomNo2), a.Variante(p.RoomNo3), a.Texto(p.SafeBox), a.Texto(p.CommonDoors), a.Entero(p.CardQty);
    a.Entero(p.ReaderNo), a.Texto(p.Track2), a.Texto(p.SeqMode), a.Texto(p.ShowMessage), a.Texto(p.UserHost);
    a.Texto(p.UIDCard), a.Texto(p.StringToWrite);
    ResultadoPeticion r;
    r.estado = Llama(QStringLiteral("GuestCard"), a);
    // As the real class does, the result carries the error logged during the call.
    r.error = UltimoErrorRegistrado();
    // Read after Llama, so the result carries what the hook left in the arguments.
    r.uid = p.UIDCard;
    r.imagen = p.StringToWrite;
    r.hechas = g_.hechas;
    return r;
  }

  qint16 InterZR2_ReadRoom(qint16& ReaderNo, QString& RoomNo, QString& DateIn, QString& TimeIn, QString& DateOut,
                           QString& TimeOut, QString& Track2, QString& UserHost, QString& UIDCard) override {
    Argumentos a;
    a.Entero(ReaderNo), a.Texto(RoomNo), a.Texto(DateIn), a.Texto(TimeIn), a.Texto(DateOut), a.Texto(TimeOut);
    a.Texto(Track2), a.Texto(UserHost), a.Texto(UIDCard);
    return Llama(QStringLiteral("ReadRoom"), a);
  }

  qint16 InterZR2_ReadCard(qint16& ReaderNo, qint16& CardType, qint16& CardNo, QString& RoomNo, QString& Valid,
                           QString& SeqNo, QString& DateIn, QString& TimeIn, QString& DateOut, QString& TimeOut,
                           QString& Track2, QString& UserHost, QString& StringToDecode, QString& UIDCard) override {
    Argumentos a;
    a.Entero(ReaderNo), a.Entero(CardType), a.Entero(CardNo), a.Texto(RoomNo), a.Texto(Valid), a.Texto(SeqNo);
    a.Texto(DateIn), a.Texto(TimeIn), a.Texto(DateOut), a.Texto(TimeOut), a.Texto(Track2), a.Texto(UserHost);
    a.Texto(StringToDecode), a.Texto(UIDCard);
    return Llama(QStringLiteral("ReadCard"), a);
  }

 private:
  qint16 Llama(const QString& operacion, Argumentos& a) {
    QStringList valores = a.Lee();
    // Recorded before the hook runs, so the script keeps the arguments as the caller passed them.
    g_.llamadas.push_back({operacion, valores});
    ++g_.enCurso;
    // A maximum above 1 means that a call began while another was still inside its hook.
    g_.maximoEnCurso = qMax(g_.maximoEnCurso, g_.enCurso);
    if (g_.durante) g_.durante(valores);
    --g_.enCurso;
    a.Escribe(valores);
    // Read after the hook, which may therefore choose the status of its own call.
    return g_.estado;
  }

  GuionApi& g_;
};

}  // namespace

ApiGuionizada::ApiGuionizada() {
  FijaFabricaPrincipal([this] { return std::make_unique<Guionizada>(guion); });
}

// The installed factory holds a pointer to this object, so it is replaced before the script goes
// away.
ApiGuionizada::~ApiGuionizada() { FijaFabricaPrincipal(nullptr); }
