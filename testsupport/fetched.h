#pragma once

#include <QTest>

// QFETCH as an expression, for a value used once.
// NOLINTNEXTLINE(bugprone-macro-parentheses): a type cannot stand in parentheses
#define FETCHED(type, name) (*static_cast<type *>(QTest::qData(#name, ::qMetaTypeId<type>())))
