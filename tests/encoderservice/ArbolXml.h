#pragma once

#include <QString>

// A task text as an indented tree, one node a line ("name a=v b=v", comments as
// "<!--text-->"), attributes in document order, so that a test compares it with a tree
// worked out by hand and a difference shows the line it is on.
QString ArbolXml(const QString& xml);
