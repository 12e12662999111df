#pragma once

#include <QSqlQuery>
#include <QString>
#include <QtGlobal>

// Every statement that the database layer hands to an engine to compile goes through
// these two helpers, which count it: a card operation on a warm connection compiles
// nothing, and tests hold it to that by comparing the count around one.

// How many statements this apartment's database code has had compiled so far.
quint64 SentenciasCompiladas();

// Prepares the statement on the query's connection.
bool PreparaSentencia(QSqlQuery& q, const QString& sql);
// Runs a statement from its text: SQLite compiles it on every run, a server takes it as
// text (no prepared statement) and is not counted.
bool CorreTextoSentencia(QSqlQuery& q, const QString& sql);
