/*
 * Builds a small XML document from the object's fields, one child of "channel" for each, and
 * writes it in a single atomic step, whose result goes back to the caller.
 */
#include "GenerateVersionFile.h"
#include "config.h"

#include "atomicfile.h"

#include <QDomDocument>

namespace quorvane {

platform::Result TGenerateXML::CreateFile(const QString &path) const
{
    QDomDocument doc;
    doc.appendChild(
        doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("channel"));
    doc.appendChild(root);
    // The pairs refer to the members without copying them; their order here is the order in the
    // file.
    const std::pair<const char *, const QString &> elements[] = {
        {"versionNum", versionNum},         {"url", url},
        {"alternativeUrl", alternativeUrl}, {"fileVersion", fileVersion},
        {"datePublished", datePublished},
    };
    for (const auto &[name, value] : elements) {
        QDomElement e = doc.createElement(QLatin1String(name));
        // A text node escapes markup, so an "&" in an address becomes "&amp;".
        e.appendChild(doc.createTextNode(value));
        root.appendChild(e);
    }
    return platform::writeFileAtomically(path, doc.toByteArray(2));
}

QString TGenerateXML::primaryVersionUrl() { return QStringLiteral(QUORVANE_PRIMARY_VERSION_URL); }
QString TGenerateXML::alternativeVersionUrl() { return QStringLiteral(QUORVANE_ALTERNATIVE_VERSION_URL); }

} // namespace quorvane
