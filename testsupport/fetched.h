#pragma once

#include <QTest>

// QFETCH as an expression, for a value used once.
#define FETCHED(type, name) (*static_cast<type *>(QTest::qData(#name, ::qMetaTypeId<type>())))
