/*
 * Packs the finished daily logs of one folder into zip archives and uploads them by FTP on a
 * detached thread, one run at a time in the whole program. A run goes GetInstance, SetParams,
 * Inicia; the thread then zips every text file except the current one and sends whatever archives
 * the folder holds, earlier leftovers included. All runs share one state, whose flag admits the
 * next run and whose stop request is polled between files and during transfers. A file that fails
 * is logged and stays in the folder, so a later run can take it up.
 */
#include "proxy/CSendLog.h"

#include "shared/EscrituraFicheros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <minizip/zip.h>

namespace {

// mutex guards enCurso and goes with fin, which announces the end of a run. parar is atomic
// because the worker and libcurl's progress callback read it without the lock.
struct Estado {
  std::mutex mutex;
  std::condition_variable fin;
  bool enCurso = false;
  std::atomic<bool> parar{false};
};

Estado& Unico() {
  static Estado e;
  return e;
}

// libcurl calls this repeatedly during a transfer, and a non-zero result aborts it, so a stop need
// not wait for a long upload to finish.
int AlProgreso(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return Unico().parar ? 1 : 0; }

// Failures that mean the server could not be reached or refused the login.
bool FalloDeConexion(CURLcode c) {
  return c == CURLE_COULDNT_RESOLVE_HOST || c == CURLE_COULDNT_CONNECT || c == CURLE_OPERATION_TIMEDOUT ||
         c == CURLE_LOGIN_DENIED || c == CURLE_WEIRD_SERVER_REPLY || c == CURLE_FTP_WEIRD_SERVER_REPLY;
}

// The daily files and archives of the log folder. A link there is neither packed nor sent:
// whoever may write in the folder could otherwise have any file the proxy can read (its
// secrets among them) shipped to the FTP server. Each link found is said and logged.
QStringList FicherosCon(const QString& carpeta, const QString& extension, const std::function<void(const QString&)>& log) {
  QStringList hallados;
  // System brings in broken links too, which Files alone leaves out; the special files it also
  // lists fail isFile below.
  const QFileInfoList todos = QDir(carpeta).entryInfoList(QDir::Files | QDir::System, QDir::Name);
  for (const QFileInfo& f : todos) {
    // The size test drops a name that is nothing but the extension: "a.txt" has 5 characters
    // against 4 and stays, ".txt" does not.
    if (!f.fileName().endsWith(extension, Qt::CaseInsensitive) || f.fileName().size() <= extension.size()) continue;
    // The link test must come first, since isFile follows a link and would accept one that points
    // to a plain file.
    if (f.isSymLink()) {
      AvisaEnlace(f.filePath());
      log(f.filePath());
    } else if (f.isFile()) {
      hallados << f.fileName();
    }
  }
  return hallados;
}

// A file of the log folder opened for reading, never through a link nor anything but a
// plain file put there since it was listed.
FILE* AbreSinEnlace(const QString& ruta) {
  // O_NONBLOCK keeps the open from waiting for a writer if the name has become a FIFO. The type is
  // then checked on the descriptor, so it holds for the very file that will be read.
  const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat datos {};
  if (::fstat(fd, &datos) != 0 || !S_ISREG(datos.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, "rb");
  // Once fdopen succeeds the stream owns the descriptor; only on failure must it be closed here.
  if (f == nullptr) ::close(fd);
  return f;
}

// The archive is a new file: made exclusively, so that nothing planted at its name since
// it was cleared (a link among them) is followed or written into.
voidpf ZCALLBACK AbreArchivoNuevo(voidpf, const void* nombre, int) {
  const int fd = ::open(static_cast<const char*>(nombre), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace

// Returns 0 on success, 1 when the text cannot be opened, 2 when the archive cannot be created and
// 3 on a read error; other values come from minizip. ZipOldLogs relies on 2 being distinct.
int ComprimeFichero(const QString& zip, const QString& fichero, const QString& entrada) {
  FILE* abierto = AbreSinEnlace(fichero);
  if (abierto == nullptr) return 1;
  QFile origen;
  // From here origen closes the stream on every return; if open fails, it is still ours to close.
  if (!origen.open(abierto, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    std::fclose(abierto);
    return 1;
  }
  zlib_filefunc64_def funciones;
  fill_fopen64_filefunc(&funciones);
  // Only the opening is replaced. The other default functions work on a FILE*, so the replacement
  // has to return one.
  funciones.zopen64_file = AbreArchivoNuevo;
  zipFile z = zipOpen2_64(QFile::encodeName(zip).constData(), APPEND_STATUS_CREATE, nullptr, &funciones);
  if (z == nullptr) return 2;
  zip_fileinfo info{};
  const QDateTime t = QFileInfo(fichero).lastModified();
  info.tmz_date.tm_sec = static_cast<uInt>(t.time().second());
  info.tmz_date.tm_min = static_cast<uInt>(t.time().minute());
  info.tmz_date.tm_hour = static_cast<uInt>(t.time().hour());
  info.tmz_date.tm_mday = static_cast<uInt>(t.date().day());
  // The zip structure counts months from 0 while QDate counts from 1: March, 3, is stored as 2.
  info.tmz_date.tm_mon = static_cast<uInt>(t.date().month() - 1);
  info.tmz_date.tm_year = static_cast<uInt>(t.date().year());
  int r = zipOpenNewFileInZip64(z, QFile::encodeName(entrada).constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1);
  // Reading in blocks keeps memory bounded whatever the log's size: 150 KiB goes through as 64, 64
  // and 22.
  while (r == ZIP_OK && !origen.atEnd()) {
    const QByteArray bloque = origen.read(64 * 1024);
    if (bloque.isEmpty() && origen.error() != QFileDevice::NoError) r = 3;
    else r = zipWriteInFileInZip(z, bloque.constData(), static_cast<unsigned>(bloque.size()));
  }
  if (r == ZIP_OK) r = zipCloseFileInZip(z);
  // The archive is closed even after an error, to release its handle; the earlier error is the one
  // reported.
  const int cierre = zipClose(z, nullptr);
  return r != ZIP_OK ? (r == 0 ? 4 : r) : cierre;
}

// Reserves the single run, or returns null while another holds it. The caller must go on to
// Inicia, because only the end of the thread or its failure to start frees the reservation.
std::shared_ptr<CSendLog> CSendLog::GetInstance() {
  static std::once_flag curl;
  std::call_once(curl, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Estado& e = Unico();
  std::lock_guard g(e.mutex);
  if (e.enCurso) return nullptr;
  e.enCurso = true;
  // Clears a stop left from an earlier run, which would otherwise end this one at its first check.
  e.parar = false;
  return std::shared_ptr<CSendLog>(new CSendLog());
}

bool CSendLog::EnCurso() {
  std::lock_guard g(Unico().mutex);
  return Unico().enCurso;
}

bool CSendLog::Inicia() {
  try {
    // The captured pointer keeps the object alive until the detached thread is done, even if the
    // caller has dropped its own.
    std::thread([self = shared_from_this()] {
      self->Run();
      Estado& e = Unico();
      std::lock_guard g(e.mutex);
      e.enCurso = false;
      e.fin.notify_all();
    }).detach();
    return true;
  } catch (const std::exception&) {
    // No thread could be started, so nobody else would release the reservation.
    std::lock_guard g(Unico().mutex);
    Unico().enCurso = false;
    return false;
  }
}

// Asks the run to stop and waits at most plazoMs. True means no run is left, at once if there was
// none; false means the detached thread is still working.
bool CSendLog::DestroyInstance(int plazoMs) {
  Estado& e = Unico();
  std::unique_lock g(e.mutex);
  e.parar = true;
  return e.fin.wait_for(g, std::chrono::milliseconds(plazoMs), [&e] { return !e.enCurso; });
}

void CSendLog::Log(int categoria, const QString& texto) {
  if (p_.log) p_.log->Log(5, categoria, texto);
}

void CSendLog::Run() {
  Log(CL_Log, QStringLiteral("Log process STR"));
  ZipOldLogs();
  Log(CL_Log, QStringLiteral("Log process MID"));
  SendZipsByFtp();
  Log(CL_Log, QStringLiteral("Log process END"));
}

void CSendLog::ZipOldLogs() {
  const auto enlace = [this](const QString& ruta) { Log(CL_LogEr, QStringLiteral("Zip: %1").arg(TextoEnlace(ruta))); };
  for (const QString& nombre : FicherosCon(p_.carpeta, QStringLiteral(".txt"), enlace)) {
    // A stop is noticed between files; one already being packed is finished first.
    if (Unico().parar) return;
    const QString titulo = nombre.left(nombre.size() - 4);
    // This is the daily file in use, named by the parameters, and it may still grow.
    if (titulo.compare(p_.base, Qt::CaseInsensitive) == 0) continue;
    const QString texto = p_.carpeta + u'/' + nombre;
    const QString zip = p_.carpeta + u'/' + titulo + QStringLiteral(".zip");
    const QString renombrado = p_.carpeta + u'/' + titulo + QStringLiteral(".log");
    if (QFileInfo(zip).isSymLink()) {
      AvisaEnlace(zip);
      Log(CL_LogEr, QStringLiteral("Zip: %1").arg(TextoEnlace(zip)));
      continue;
    }
    // AbreArchivoNuevo refuses an existing name, so an old archive has to go first. Its text file
    // is still here and is packed anew.
    QFile::remove(zip);
    const int r = ComprimeFichero(zip, texto, titulo + QStringLiteral(".txt"));
    if (r == 2) continue;  // the archive could not be created: the text file stays for the next run
    if (r != 0) {
      Log(CL_LogEr, QStringLiteral("Zip: %1").arg(texto));
      continue;
    }
    Log(CL_LogOk, QStringLiteral("Zip: %1").arg(texto));
    // A rename that fails (the .log name is taken or cannot be replaced) keeps the text
    // file; it is packed again by the next run.
    std::error_code error;
    // The new extension takes the packed text out of the next run's list. The error_code form
    // reports failure without throwing, as an exception leaving the thread would end the program.
    std::filesystem::rename(QFile::encodeName(texto).toStdString(), QFile::encodeName(renombrado).toStdString(),
                            error);
    if (error)
      Log(CL_LogEr, QStringLiteral("Rename: %1 (%2)").arg(texto, QString::fromLocal8Bit(error.message().c_str())));
  }
}

void CSendLog::SendZipsByFtp() {
  const QStringList zips = FicherosCon(p_.carpeta, QStringLiteral(".zip"), [this](const QString& ruta) {
    Log(CL_LogEr, QStringLiteral("File no send: %1").arg(TextoEnlace(ruta)));
  });
  if (zips.isEmpty() || Unico().parar) return;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    Log(CL_LogEr, QStringLiteral("FTP Error Connection (%1)").arg(static_cast<int>(CURLE_FAILED_INIT)));
    return;
  }
  // Keeps libcurl from using signals for its timeouts, which is unsuitable outside a
  // single-threaded program.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "FTPKestrel");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, 20L);
  // Together with the next line this gives up after 20 seconds below 1 byte per second, so a slow
  // but moving upload has no overall limit.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 20L);
  curl_easy_setopt(curl, CURLOPT_USERNAME, p_.usuario.constData());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, p_.password.constData());
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  // The progress callback is called only when progress is switched on.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AlProgreso);
  // Port 21 unless the server setting names one (host:port).
  const QByteArray servidor = p_.servidor.contains(':') ? p_.servidor : p_.servidor + ":21";
  bool algunoEnviado = false;
  for (const QString& nombre : zips) {
    if (Unico().parar) break;
    const QString ruta = p_.carpeta + u'/' + nombre;
    FILE* f = AbreSinEnlace(ruta);
    // Stands as the result when the file could not be opened, so that case is logged below like a
    // failed upload.
    CURLcode r = CURLE_READ_ERROR;
    if (f != nullptr) {
      // The name is encoded because it becomes part of a URL: "a b.zip" goes as "a%20b.zip".
      const QByteArray url = "ftp://" + servidor + "/" + QUrl::toPercentEncoding(nombre);
      curl_easy_setopt(curl, CURLOPT_URL, url.constData());
      curl_easy_setopt(curl, CURLOPT_READDATA, f);
      struct stat datos {};
      // -1 tells libcurl that the size is unknown.
      const curl_off_t tamano = ::fstat(::fileno(f), &datos) == 0 ? static_cast<curl_off_t>(datos.st_size) : -1;
      curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, tamano);
      r = curl_easy_perform(curl);
      std::fclose(f);
    }
    if (r == CURLE_OK) {
      algunoEnviado = true;
      Log(CL_LogOk, QStringLiteral("File send: %1").arg(nombre));
      // The archive is deleted only after a complete upload; after any other result it waits for a
      // later run.
      QFile::remove(ruta);
      continue;
    }
    // If the server fails before anything was sent, the rest would probably fail too, each after
    // its own timeout, so the run ends. With three archives, a refused first one leaves all three;
    // once the first is sent, a timeout on the second still lets the third be tried.
    if (!algunoEnviado && FalloDeConexion(r)) {
      Log(CL_LogEr, QStringLiteral("Error FTP (%1)").arg(static_cast<int>(r)));
      break;
    }
    Log(CL_LogEr, QStringLiteral("File no send: ( %1 ) %2").arg(static_cast<int>(r)).arg(nombre));
  }
  curl_easy_cleanup(curl);
}
