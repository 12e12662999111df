#include "comlibrary/Impresoras.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kEsperaArranqueMs = 2000;
constexpr int kEsperaListaMs = 5000;

thread_local CatalogoImpresoras* t_instalado = nullptr;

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
  if (t_instalado) return *t_instalado;
  thread_local ImpresorasCups sistema;
  return sistema;
}

void FijaImpresoras(CatalogoImpresoras* catalogo) { t_instalado = catalogo; }
