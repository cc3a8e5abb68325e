#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace fetchwick {

// A JSON value that keeps its members in the order they were added, for the files fetchwick writes.
class JsonValue
{
public:
    enum class Kind { String, Number, Object, Array };

    static JsonValue string(const QString &s);
    static JsonValue number(qint64 n);
    static JsonValue object() { return JsonValue(Kind::Object); }
    static JsonValue array() { return JsonValue(Kind::Array); }

    // False when the name is taken: a member name occurs once in an object.
    bool add(const QString &name, const JsonValue &value);
    void append(const JsonValue &value) { m_elements.append(value); }
    bool isEmptyArray() const { return m_kind == Kind::Array && m_elements.isEmpty(); }
    JsonValue &lastElement() { return m_elements.last(); }

    // CR LF lines, two blanks a level, "name" : value.
    QByteArray toText() const;

private:
    explicit JsonValue(Kind kind) : m_kind(kind) {}
    void write(QByteArray &out, int indent) const;

    Kind m_kind;
    QString m_string;
    qint64 m_number = 0;
    QList<std::pair<QString, JsonValue>> m_members;
    QList<JsonValue> m_elements;
};

} // namespace fetchwick
