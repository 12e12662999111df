// Preloaded (LD_PRELOAD) into a program under test, it stands for a slow disk that the test
// holds and releases: each write() to a file whose path holds the text of HAB_RETEN_RUTA
// waits while the file named by HAB_RETEN_MIENTRAS exists. Other writes pass untouched.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Write = ssize_t (*)(int, const void*, size_t);

bool Retenida(int fd, const char* ruta) {
  char enlace[64];
  std::snprintf(enlace, sizeof enlace, "/proc/self/fd/%d", fd);
  char destino[4096];
  const ssize_t n = ::readlink(enlace, destino, sizeof destino - 1);
  if (n <= 0) return false;
  destino[n] = '\0';
  return std::strstr(destino, ruta) != nullptr;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* datos, size_t n) {
  static const Write real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  static const char* const ruta = std::getenv("HAB_RETEN_RUTA");
  static const char* const mientras = std::getenv("HAB_RETEN_MIENTRAS");
  if (ruta != nullptr && mientras != nullptr && fd > 2 && Retenida(fd, ruta)) {
    struct stat info {};
    const timespec paso{0, 5'000'000};
    while (::stat(mientras, &info) == 0) ::nanosleep(&paso, nullptr);
  }
  return real(fd, datos, n);
}
