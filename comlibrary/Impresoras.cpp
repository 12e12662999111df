#include "comlibrary/Impresoras.h"

#include "shared/Apartamento.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kEsperaArranqueMs = 2000;
constexpr int kEsperaListaMs = 5000;

// The current printer belongs to the apartment, as the rest of the card code's state.
struct ImpresorasApartamento {
  CatalogoImpresoras* instalado = nullptr;
  ImpresorasCups sistema;
};

}  // namespace

QStringList ImpresorasCups::NombresDispositivo() {
  const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
  if (lpstat.isEmpty()) return {};
  QProcess p;
  // Only the list itself: a scheduler's complaint on standard error is not a printer.
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(lpstat, {QStringLiteral("-e")});
  if (!p.waitForStarted(kEsperaArranqueMs)) return {};
  if (!p.waitForFinished(kEsperaListaMs)) {
    p.kill();
    p.waitForFinished(kEsperaArranqueMs);
    return {};
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  QStringList nombres;
  for (const QString& linea : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n')) {
    const QString nombre = linea.trimmed();
    if (!nombre.isEmpty()) nombres << nombre;
  }
  return nombres;
}

CatalogoImpresoras& Impresoras() {
  ImpresorasApartamento& a = DeApartamento<ImpresorasApartamento>();
  return a.instalado ? *a.instalado : a.sistema;
}

void FijaImpresoras(CatalogoImpresoras* catalogo) { DeApartamento<ImpresorasApartamento>().instalado = catalogo; }
