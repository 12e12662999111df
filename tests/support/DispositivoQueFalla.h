#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <memory>

// How a device fails: its n-th write (counted from 1) lets the first bytesQuePasan bytes
// through and reports a short write (or -1 when none pass); every later write fails with
// nothing written, as a full disk or a dropped link does.
struct PlanFallo {
  int escritura = 1;
  qint64 bytesQuePasan = 0;
};

// The counting that the device and the file wrappers share.
class ContadorFallo {
 public:
  explicit ContadorFallo(PlanFallo plan) : plan_(plan) {}

  // Hands to `escribe` what the plan lets through and answers as the failing device would.
  template <typename F>
  qint64 Escribe(const char* datos, qint64 n, F&& escribe) {
    ++escrituras_;
    if (escrituras_ < plan_.escritura) return escribe(datos, n);
    if (escrituras_ > plan_.escritura) return -1;
    const qint64 pasan = std::min(n, plan_.bytesQuePasan);
    if (pasan <= 0) return -1;
    return escribe(datos, pasan);
  }
  int Escrituras() const { return escrituras_; }
  bool HaFallado() const { return escrituras_ >= plan_.escritura; }

 private:
  PlanFallo plan_;
  int escrituras_ = 0;
};

// A file whose writes fail as planned; everything else is the real file.
template <class Fichero>
class ConFallo final : public Fichero {
 public:
  ConFallo(const QString& ruta, PlanFallo plan) : Fichero(ruta), contador_(plan) {}
  const ContadorFallo& Contador() const { return contador_; }

 protected:
  qint64 writeData(const char* datos, qint64 n) override {
    const qint64 r = contador_.Escribe(datos, n, [this](const char* d, qint64 m) { return Fichero::writeData(d, m); });
    if (contador_.HaFallado()) this->setErrorString(QStringLiteral("No space left on device"));
    return r;
  }

 private:
  ContadorFallo contador_;
};
using FicheroQueFalla = ConFallo<QFile>;

// Any open device (a buffer, a socket, a file) behind one that fails as planned; reads
// pass through. For the writers that take a QIODevice (the ZIP and FTP code to come).
class DispositivoQueFalla final : public QIODevice {
 public:
  DispositivoQueFalla(QIODevice& destino, PlanFallo plan);
  const ContadorFallo& Contador() const { return contador_; }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* datos, qint64 n) override { return destino_.read(datos, n); }
  qint64 writeData(const char* datos, qint64 n) override;

 private:
  QIODevice& destino_;
  ContadorFallo contador_;
};

// While it lives, the logs and the settings files whose name is `nombre` (any folder) get
// a file that fails as planned; every other file is the real one.
class FicherosQueFallan {
 public:
  FicherosQueFallan(const QString& nombre, PlanFallo plan);
  ~FicherosQueFallan();
  FicherosQueFallan(const FicherosQueFallan&) = delete;
  FicherosQueFallan& operator=(const FicherosQueFallan&) = delete;

  // Files handed out so far.
  int Creados() const { return *creados_; }

 private:
  std::shared_ptr<int> creados_ = std::make_shared<int>(0);
};
