#pragma once

#include <QString>

// Whether this user can mount a small file system of its own (a user and mount namespace,
// through unshare -rm): "" when it can, else why not, for the test's skip.
QString SinSistemaPropio();
