#include "proxy/CKestrel.h"

#include "proxy/CSendLog.h"
#include "proxy/CVoraGrb.h"
#include "proxy/CifradoKestrel.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EscrituraFicheros.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"

#include <QTimer>

namespace {

DiarioKestrel::Ajustes AjustesDiario(const ConfigKestrel& c) {
  return {c.nivelPantalla, c.nivelFichero, RutaDesdePrograma(c.carpetaLog)};
}

}  // namespace

CKestrel::CKestrel(ConfigKestrel config, QObject* padre)
    : QObject(padre),
      config_(std::move(config)),
      diario_(std::make_shared<DiarioKestrel>(AjustesDiario(config_))),
      hilos_(std::make_shared<GrupoHilos>()),
      servidor_(std::make_unique<CSocketSrv>(diario_, hilos_)),
      cliente_(std::make_unique<CSocketCli>(diario_, hilos_)) {
  diario_->FijaAlAbrir([this](const QString& carpeta, const QString& base) { StartSendLog(carpeta, base); });
  connect(servidor_.get(), &CSocketSrv::Botones, this, &CKestrel::Botones);
  connect(cliente_.get(), &CSocketCli::Botones, this, &CKestrel::Botones);
}

CKestrel::~CKestrel() { Termina(); }

void CKestrel::LogConfig() {
  for (const QString& linea : LineasConfig(config_)) diario_->Log(0, CL_Config, linea);
}

void CKestrel::Inicia() {
  LogConfig();
  // Its settings, secrets and daily logs live there: whoever may write in them could plant links.
  AvisaCarpetaAbierta(CarpetaPrograma());
  if (diario_->Carpeta() != CarpetaPrograma()) AvisaCarpetaAbierta(diario_->Carpeta());
  // Its settings hold the scrambled FTP values, its secrets the keys that unscramble them.
  for (const QString& fichero : {config_.rutaConfig, RutaSecretos()}) AvisaSecretoAbierto(fichero);
  QTimer::singleShot(1000, this, [this] {
    if (terminado_) return;
    OpenLogFile();
    if (config_.autostart && !OnBnClickedStart()) {
      emit ArranqueFallido(QStringLiteral("cannot listen on the PMS port %1: %2")
                               .arg(config_.puertoPMS)
                               .arg(servidor_->UltimoError()));
      return;
    }
    emit Iniciado();
  });
}

void CKestrel::StartSendLog(const QString& carpeta, const QString& base) {
  std::shared_ptr<CSendLog> envio = CSendLog::GetInstance();
  if (!envio) return;
  CSendLog::Params p;
  p.log = diario_;
  p.carpeta = carpeta;
  p.base = base;
  try {
    const ClavesFTP claves = ClavesFTPKestrel();
    DecryptText(config_.ftpServidor, claves.servidor, p.servidor);
    DecryptText(config_.ftpUsuario, claves.usuario, p.usuario);
    DecryptText(config_.ftpPassword, claves.password, p.password);
  } catch (const std::exception&) {
    // Without the keys nothing can be deciphered: the run packs the files and the
    // upload fails with its own log line.
  }
  envio->SetParams(std::move(p));
  envio->Inicia();
}

bool CKestrel::OnBnClickedStart() {
  LinkSettings ajustes;
  ajustes.puertoPMS = config_.puertoPMS;
  ajustes.hostPMS = config_.servidorPMS;
  ajustes.kaP2 = config_.kaP2;
  ajustes.krP2 = config_.krP2;
  ajustes.tablaKC = config_.tablaKC;
  ajustes.wsDefecto = config_.wsDefecto;
  ajustes.rutaPorKC = config_.RutaPorKC();
  if (config_.ModoServidor()) return servidor_->StartServer(config_.puertoGrb, ajustes);
  cliente_->StartClient(config_.puertoGrb, ajustes);
  return true;
}

void CKestrel::OnBnClickedStop() {
  if (config_.ModoServidor())
    servidor_->StopServer();
  else
    cliente_->StopLink();
}

void CKestrel::OnBnClickedPing() {
  if (config_.ModoServidor())
    servidor_->Cliente().SendLinkAlive();
  else
    cliente_->SendLinkAlive();
}

void CKestrel::Termina() {
  if (terminado_) return;
  terminado_ = true;
  // A new day met on the way out changes the file but starts no shipping.
  diario_->FijaAlAbrir({});
  // The link first: whatever waits for the PMS is dropped, each record named, and each
  // forwarding thread hears that its answer cannot go.
  OnBnClickedStop();
  // Their last lines name the answers that did not reach the PMS and the requests their
  // workstations still hold (a card may have been made for each), so the daily file closes
  // only after them; a request whose thread does not end in time is named here instead.
  // Level 0: those lines reach the file at every level.
  if (!hilos_->Para(3000))
    for (const QString& peticion : hilos_->EnCurso()) diario_->Log(0, CL_GrbEr, TextoEnCursoAlSalir(peticion));
  CSendLog::DestroyInstance(3000);
  diario_->CloseLogFile();
  diario_->FijaPantalla({});
}
