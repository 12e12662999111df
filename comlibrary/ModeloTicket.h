#pragma once

#include <QString>
#include <QStringList>

class CatalogoImpresoras;

// What the rental ticket window shows and decides, kept apart from its widgets so that the
// silent ticket runs in a host without a GUI application and tests reach every rule without
// a window. The window copies these values into its boxes and calls back on each event.
class ModeloTicket final {
 public:
  // The printer box's entry for "no printer chosen".
  static QString SinImpresora() { return QStringLiteral("(Null)"); }

  explicit ModeloTicket(CatalogoImpresoras& impresoras) : impresoras_(impresoras) {}

  // The load sequence. Interactive (the request's show-message text is not "0"): the rooms of
  // the hotel, the printer entries with the stored printer selected (and made the current
  // one). Always: the three box texts from the card fields and the keypad instruction, which
  // also becomes the operation's result text.
  void Carga(bool interactivo);

  QStringList Habitaciones;
  QStringList EntradasImpresora;
  int ImpresoraElegida = -1;  // index into EntradasImpresora; -1 for no selection
  QString Habitacion, FechaSalida, HoraSalida;
  QString Instruccion;

  // The keypad instruction for the three box texts (also stored as the result text); empty,
  // with the reason logged, when no code can be made of them.
  QString CalculaInstruccion(const QString& habitacion, const QString& fecha, const QString& hora);

  // A printer entry chosen: a printer of that device name becomes the current one, and the
  // entry ("(Null)" too) is stored as the site's printer.
  void EligeImpresora(const QString& entrada);

  // The accept button: recomputes the instruction from the boxes; true (the ticket accepted)
  // when a code was made and the printer box does not show "(Null)". An empty printer box
  // counts as a printer.
  bool Acepta(const QString& habitacion, const QString& fecha, const QString& hora, const QString& impresora);

  enum class Fecha { Valida, NoEsFecha, NoPosterior };
  // The check-out date box: a date strictly after today is valid and its text is rewritten
  // in the date format of the card fields.
  static Fecha CompruebaFecha(QString& texto);
  // The room box: not empty and a room of table habitacion.
  static bool HabitacionValida(const QString& habitacion);

  // A caption: the interface text of that number in the site's language, or the design text
  // when the translations have none.
  static QString Rotulo(int numero, const QString& diseno);

 private:
  CatalogoImpresoras& impresoras_;
};
