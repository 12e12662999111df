#pragma once

// The library's close-all, where the interface program would end itself: closes the lock
// database, then the translations database. The host process keeps running; the next
// start-up opens them again.
void CierraTodo();
