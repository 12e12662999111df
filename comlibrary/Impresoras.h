#pragma once

#include <QString>
#include <QStringList>

// The installed printers and the process's current printer, as the rental ticket needs them:
// a device name per printer, and which one later printing would go to. Reached through an
// interface so that tests can put a fake of their own in place of the system's printers.
class CatalogoImpresoras {
 public:
  virtual ~CatalogoImpresoras() = default;
  // The device names of the installed printers, in the system's order.
  virtual QStringList NombresDispositivo() = 0;
  // The device name of the current printer; empty while none has been chosen.
  virtual QString Actual() const = 0;
  virtual void FijaActual(const QString& nombre) = 0;
};

// The system's printers: the print destinations that CUPS lists (`lpstat -e`, started with
// an argument vector and waited for a few seconds at most). No lpstat, a scheduler that does
// not answer or a failed listing all give an empty list. Nothing is ever printed.
class ImpresorasCups final : public CatalogoImpresoras {
 public:
  QStringList NombresDispositivo() override;
  QString Actual() const override { return actual_; }
  void FijaActual(const QString& nombre) override { actual_ = nombre; }

 private:
  QString actual_;
};

// The catalogue of the apartment (the process, or in the library the calling host thread):
// the installed one, else the system's.
CatalogoImpresoras& Impresoras();
// Installs a catalogue for the apartment (not owned); nullptr returns to the system's.
void FijaImpresoras(CatalogoImpresoras* catalogo);
