/*
 * Turns a tree of values into indented JSON text. toText starts write at indent 0, and write calls
 * itself for each member or element with two more blanks, appending to the one buffer. Member
 * names and strings both pass through quoted, which escapes them.
 */
#include "jsonwriter.h"

namespace fetchwick {

namespace {

QByteArray quoted(const QString &s)
{
    QByteArray out = "\"";
    for (const char c : s.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 32)
                out += QByteArray("\\u") + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
            else out += c;
        }
    }
    return out + '"';
}

} // namespace

JsonValue JsonValue::string(const QString &s)
{
    JsonValue v(Kind::String);
    v.m_string = s;
    return v;
}

JsonValue JsonValue::number(qint64 n)
{
    JsonValue v(Kind::Number);
    v.m_number = n;
    return v;
}

bool JsonValue::add(const QString &name, const JsonValue &value)
{
    // The first value under a name stays; a later one is dropped, which the caller learns only
    // from the result. Names differ by case.
    for (const auto &member : std::as_const(m_members)) {
        if (member.first == name) return false;
    }
    m_members.append({name, value});
    return true;
}

void JsonValue::write(QByteArray &out, int indent) const
{
    const QByteArray inner(indent + 2, ' ');
    switch (m_kind) {
    case Kind::String: out += quoted(m_string); break;
    case Kind::Number: out += QByteArray::number(m_number); break;
    case Kind::Object:
        out += "{\r\n";
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            out += inner + quoted(m_members.at(i).first) + " : ";
            m_members.at(i).second.write(out, indent + 2);
            out += (i + 1 < m_members.size() ? ",\r\n" : "\r\n");
        }
        out += QByteArray(indent, ' ') + '}';
        break;
    case Kind::Array:
        out += "[\r\n";
        for (qsizetype i = 0; i < m_elements.size(); ++i) {
            out += inner;
            m_elements.at(i).write(out, indent + 2);
            out += (i + 1 < m_elements.size() ? ",\r\n" : "\r\n");
        }
        out += QByteArray(indent, ' ') + ']';
        break;
    }
}

QByteArray JsonValue::toText() const
{
    QByteArray out;
    write(out, 0);
    return out + "\r\n";
}

} // namespace fetchwick
