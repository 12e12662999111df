#pragma once

#include <QString>

#include <functional>

// The site's company in the encoder service: loads the company codes from cfg_quilta,
// draws the keys still missing, stores the row and, once per database, pushes the company
// into the service's company-key table (or sends it as a task to the oldest service
// generation), asks for the integrity value, stores it and marks the row as done.
// Where a program creates the encoder service's core tables and users, that runs first.
void Configura_Empresa_Quilta();

// What runs at the start of Configura_Empresa_Quilta: the card-encoding library installs
// its creation of the service's core tables and users; the interface program installs
// nothing (it creates no core tables). An error it raises ends the set-up, and with it
// the request that started the task. Kept per apartment (the library installs it before
// every call on the calling thread); an empty function removes it.
void FijaPreparaTablasCore(std::function<void()> prepara);
// 12 upper-case hex digits from the cryptographic generator, none of the deny-list.
QString Genera_ClaveAleatoria();
