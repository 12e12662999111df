#pragma once

#include <QtGlobal>

// Start-up steps of the card-issuing core that the application initialisation calls and
// that are not in the tree yet: the check of the configured encoder, and the site's Mifare
// key set and card layout. Each is replaced by a direct call as soon as its owner's
// version lands; until then it does nothing, which leaves the in-memory card image (the
// demo site's encoder) and a site without keys as they are.
namespace pendiente {

inline qint32 CierraDispositivos() { return 0; }
inline void CalculaClavesHotel() {}
inline void ClavesTarjetaNueva() {}
inline void ClavesSegunVersion() {}
inline void CargaConfigSectores() {}

}  // namespace pendiente
